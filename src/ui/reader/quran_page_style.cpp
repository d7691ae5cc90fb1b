/*
 * Builds the fonts a reader page draws with. The two forRiwaya overloads fill the same three
 * fields from different sources, and font() and interfaceFont() then turn those families into a
 * new QFont on each call, keeping nothing between calls.
 */
#include "ui/reader/quran_page_style.h"

#include "data/content/quran_asset_service.h"
#include "state/controller/app_controller.h"

namespace nivora {

QuranPageFonts QuranPageFonts::forRiwaya(const QuranAssetService &content, const QString &riwayaCode,
                                         QStringList interfaceFamilies)
{
    QuranPageFonts fonts;
    fonts.text = content.drawingFamily(content.fontFamilyForRiwaya(riwayaCode));
    fonts.marker = content.drawingFamily(QStringLiteral("UthmanTN"));
    fonts.interface = std::move(interfaceFamilies);
    return fonts;
}

QuranPageFonts QuranPageFonts::forRiwaya(const AppController &controller, const QString &riwayaCode,
                                         QStringList interfaceFamilies)
{
    const NarrationFontFamilies families = controller.fontFamiliesFor(riwayaCode);
    QuranPageFonts fonts;
    fonts.text = families.text;
    fonts.marker = families.marker;
    fonts.interface = std::move(interfaceFamilies);
    return fonts;
}

QFont QuranPageFonts::font(const QString &family, qreal pixelSize, QFont::Weight weight) const
{
    // The order decides the fallback: Qt turns to the interface families for the glyphs that the
    // first family lacks.
    QStringList families{family};
    families += interface;
    QFont result;
    result.setFamilies(families);
    result.setPixelSize(qRound(pixelSize));
    result.setWeight(weight);
    return result;
}

QFont QuranPageFonts::interfaceFont(qreal pixelSize, QFont::Weight weight) const
{
    QFont result;
    // With no families given, the QFont keeps the application's default ones.
    if (!interface.isEmpty())
        result.setFamilies(interface);
    result.setPixelSize(qRound(pixelSize));
    result.setWeight(weight);
    return result;
}

} // namespace nivora
