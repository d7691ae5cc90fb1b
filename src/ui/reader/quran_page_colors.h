#pragma once

#include <QColor>

namespace nivora {

enum class Brightness { light, dark };

// The theme colours the reader's page draws with. The application's theme
// fills them from its colour scheme; light() and dark() are the schemes of
// the application's seed colour and serve where no theme is at hand.
struct QuranPageColors {
    Brightness brightness = Brightness::light;
    QColor primary;
    QColor secondary;
    QColor tertiary; // invalid when the scheme has none
    QColor surface;
    QColor card;
    QColor onSurface;
    QColor onSurfaceVariant;
    QColor outline;

    static QuranPageColors light();
    static QuranPageColors dark();
    static QuranPageColors forBrightness(Brightness brightness)
    {
        return brightness == Brightness::dark ? dark() : light();
    }

    // The colour of the surah banner's frame, medallions and ornaments: the
    // primary colour mixed 35 % towards the tertiary colour (the secondary
    // when there is no tertiary).
    QColor accent() const;
};

// `from` + (`to` - `from`) × t on every channel, t clamped to 0 .. 1.
QColor mixColors(const QColor &from, const QColor &to, double t);

} // namespace nivora
