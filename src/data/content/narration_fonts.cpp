/*
 * Keeps one table of narration codes and font families, from which the code list, the drawing
 * family and the font file name are all read. The two lookups by code share find but treat an
 * unknown code differently: one falls back to the first row, the other throws.
 */
#include "data/content/narration_fonts.h"

#include <array>
#include <utility>

#include "engine/errors.h"

namespace nivora {

namespace {

struct NarrationFont {
    const char *code;
    const char *family;
};

// Row order matters: completeNarrationCodes returns it unchanged, and row 0 is the fallback
// family, so Hafs has to stay first.
constexpr std::array<NarrationFont, 8> kNarrationFonts{{
    {kHafsCode, "UthmanicHafs"},
    {"shuba", "UthmanicShuba"},
    {"qaloun", "UthmanicQaloun"},
    {"warsh", "UthmanicWarsh"},
    {"douri_abu_amr", "UthmanicDouri"},
    {"sousi", "UthmanicSousi"},
    {"bazzi", "UthmanicBazzi"},
    {"qunbul", "UthmanicQunbul"},
}};

const NarrationFont *find(const QString &code)
{
    for (const NarrationFont &font : kNarrationFonts) {
        if (code == QLatin1String(font.code))
            return &font;
    }
    return nullptr;
}

} // namespace

const QStringList &completeNarrationCodes()
{
    // Built on the first call and kept, so the returned reference stays valid.
    static const QStringList codes = [] {
        QStringList list;
        for (const NarrationFont &font : kNarrationFonts)
            list << QString::fromLatin1(font.code);
        return list;
    }();
    return codes;
}

QString quranFontFamily(const QString &code)
{
    const NarrationFont *font = find(code);
    return QString::fromLatin1(font ? font->family : kNarrationFonts[0].family);
}

QString riwayaFontFileName(const QString &code)
{
    const NarrationFont *font = find(code);
    if (!font)
        throw ArgumentError("Unknown riwaya", "code");
    return QString::fromLatin1(font->family) + QStringLiteral(".ttf");
}

} // namespace nivora
