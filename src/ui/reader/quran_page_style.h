#pragma once

#include <QFont>
#include <QString>
#include <QStringList>

#include "l10n/app_numerals.h"
#include "l10n/app_strings.h"
#include "ui/reader/quran_page_colors.h"

namespace nivora {

class AppController;
class QuranAssetService;

// The font families the page draws with, as Qt knows them (the content
// service's drawingFamily of each). The Quran fonts have no Latin letters:
// anything they lack falls back to the interface families.
struct QuranPageFonts {
    QString text;              // the narration's family ("UthmanicHafs")
    QString marker;            // "UthmanTN": markers and Arabic surah titles
    QStringList interface;     // the application's families, with their fallbacks

    // The families of a narration's text and of the markers as the content
    // service registered them.
    static QuranPageFonts forRiwaya(const QuranAssetService &content, const QString &riwayaCode,
                                    QStringList interfaceFamilies);
    // The same, as the controller reports them for the narration.
    static QuranPageFonts forRiwaya(const AppController &controller, const QString &riwayaCode,
                                    QStringList interfaceFamilies);

    // `family` first, then the interface families, at a pixel size.
    QFont font(const QString &family, qreal pixelSize, QFont::Weight weight = QFont::Normal) const;
    QFont interfaceFont(qreal pixelSize, QFont::Weight weight = QFont::Normal) const;
};

// Everything about the user's preferences that changes how a page looks.
struct QuranPageStyle {
    QuranPageFonts fonts;
    QuranPageColors colors = QuranPageColors::light();
    AppNumerals numerals;
    AppStrings strings = AppStrings::forLocale(u"ar");
    bool colorAyahMarkers = true;

    bool isArabic() const { return strings.isArabic(); }
    Qt::LayoutDirection direction() const { return isArabic() ? Qt::RightToLeft : Qt::LeftToRight; }
};

} // namespace nivora
