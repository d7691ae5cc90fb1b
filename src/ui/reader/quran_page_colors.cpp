/*
 * Supplies the fixed light and dark palettes of the page and derives an accent colour from
 * whichever palette is in use by mixing two of its colours.
 */
#include "ui/reader/quran_page_colors.h"

#include <algorithm>
#include <cmath>

namespace nivora {

QuranPageColors QuranPageColors::light()
{
    QuranPageColors colors;
    colors.brightness = Brightness::light;
    // This QColor constructor ignores the top byte and makes the colour opaque, so a translucent
    // value written this way would lose its alpha.
    colors.primary = QColor(0xFF1B6B51u);
    colors.secondary = QColor(0xFF4C6358u);
    colors.tertiary = QColor(0xFF3E6374u);
    colors.surface = QColor(0xFFFFFBF0u);
    colors.card = QColor(0xFFFFFEF8u);
    colors.onSurface = QColor(0xFF191C1Au);
    colors.onSurfaceVariant = QColor(0xFF404944u);
    colors.outline = QColor(0xFF707974u);
    return colors;
}

QuranPageColors QuranPageColors::dark()
{
    QuranPageColors colors;
    colors.brightness = Brightness::dark;
    colors.primary = QColor(0xFF8AD6B5u);
    colors.secondary = QColor(0xFFB3CCBFu);
    colors.tertiary = QColor(0xFFA6CCE0u);
    colors.surface = QColor(0xFF0F1512u);
    colors.card = QColor(0xFF171D1Au);
    colors.onSurface = QColor(0xFFDEE4DFu);
    colors.onSurfaceVariant = QColor(0xFFBFC9C2u);
    colors.outline = QColor(0xFF89938Du);
    return colors;
}

// Moves primary 35 % of the way to tertiary, or to secondary when tertiary was left unset. In the
// light palette (27, 107, 81) and (62, 99, 116) give (39, 104, 93).
QColor QuranPageColors::accent() const
{
    return mixColors(primary, tertiary.isValid() ? tertiary : secondary, 0.35);
}

QColor mixColors(const QColor &from, const QColor &to, double t)
{
    // Keeps each result between its two inputs, and so within 0 to 255.
    t = std::clamp(t, 0.0, 1.0);
    const auto channel = [t](int a, int b) { return static_cast<int>(std::lround(a + (b - a) * t)); };
    return QColor(channel(from.red(), to.red()), channel(from.green(), to.green()), channel(from.blue(), to.blue()),
                  channel(from.alpha(), to.alpha()));
}

} // namespace nivora
