#include "ui/shell/interface_fonts.h"

#include <QFontDatabase>
#include <QLoggingCategory>

namespace nivora {

namespace {

Q_LOGGING_CATEGORY(fontLog, "nivora.app")

// The Quran fonts are registered by the content service under families of
// its own, when a narration is prepared.
const char *const interfaceFonts[] = {
    "Roboto-Regular.ttf",
    "Roboto-Medium.ttf",
    "Roboto-Bold.ttf",
    "Amiri-Regular.ttf",
};

} // namespace

int registerInterfaceFonts(const QString &root)
{
    int registered = 0;
    for (const char *file : interfaceFonts) {
        const QString path = root + QStringLiteral("/assets/fonts/") + QLatin1String(file);
        if (QFontDatabase::addApplicationFont(path) < 0)
            qCWarning(fontLog).noquote() << QStringLiteral("Interface font is unavailable: ") + path;
        else
            ++registered;
    }
    return registered;
}

} // namespace nivora
