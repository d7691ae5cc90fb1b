/*
 * Gathers the session's settings and the application's font and palette into the style a reader
 * page is built with. Each call reads them afresh, so a style made earlier does not follow a later
 * change of session or theme.
 */
#include "ui/reader/reader_page_setup.h"

#include <QApplication>
#include <QPalette>

#include "state/controller/app_controller.h"

namespace nivora {

QuranPageFonts readerPageFonts(const AppController &controller, const QString &riwayaCode)
{
    return QuranPageFonts::forRiwaya(controller, riwayaCode, QApplication::font().families());
}

Brightness applicationBrightness()
{
    // Lightness runs from 0 to 255: 127 still counts as dark, 128 as light.
    return QApplication::palette().color(QPalette::Window).lightness() < 128 ? Brightness::dark : Brightness::light;
}

QuranPageStyle readerPageStyle(const AppController &controller)
{
    const AppSessionState &session = controller.session();
    QuranPageStyle style;
    style.fonts = readerPageFonts(controller, QString::fromStdString(session.riwayaCode));
    style.colors = QuranPageColors::forBrightness(applicationBrightness());
    style.numerals = AppNumerals(session.numeralSystem);
    style.strings = AppStrings::forLocale(QString::fromStdString(session.localeCode));
    style.colorAyahMarkers = session.colorAyahMarkers;
    return style;
}

} // namespace nivora
