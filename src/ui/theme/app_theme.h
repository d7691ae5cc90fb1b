#pragma once

// The interface's colours, type and shapes. Both colour schemes come from the
// seed colour FF1F6B54 by the Material 3 tonal-spot algorithm; the figures
// are generated once by tools/theme (the reference implementation) into
// color_schemes.json, which is compiled in. On top of the generated light
// scheme come the fixed colours of the light theme: surface and page
// background FFFFFBF0, cards FFFFFEF8 with a border in the outline colour at
// 65 % opacity, filled input fields white at 72 % opacity. Cards are flat with
// corners of radius 20; input fields have outlined borders of radius 14.
//
// apply() puts a theme on the whole application: the Fusion style, a QPalette
// and one style sheet, and the font Roboto with Amiri as fallback for Arabic
// script.
//
// System mode. Qt 6.4 has no colour-scheme API, so "system" follows the
// lightness of the window colour of the desktop's palette: a dark window
// colour (HSL lightness below one half) means a dark theme. The desktop
// palette is the one the application had before the first apply() replaced
// it; a change of the desktop theme while Nivora runs is followed at the next
// start.
//
// Widgets take a styled look through a theme role (setThemeRole): a card, a
// filled or tonal button, a type style. Everything else follows the palette.

#include <QColor>
#include <QFont>
#include <QPalette>
#include <QString>

#include "domain/app_enums.h"

class QWidget;

namespace nivora {

struct AppColorScheme {
    QColor primary;
    QColor onPrimary;
    QColor primaryContainer;
    QColor onPrimaryContainer;
    QColor secondary;
    QColor onSecondary;
    QColor secondaryContainer;
    QColor onSecondaryContainer;
    QColor tertiary;
    QColor onTertiary;
    QColor tertiaryContainer;
    QColor onTertiaryContainer;
    QColor error;
    QColor onError;
    QColor errorContainer;
    QColor onErrorContainer;
    QColor background;
    QColor onBackground;
    QColor surface;
    QColor onSurface;
    QColor surfaceVariant;
    QColor onSurfaceVariant;
    QColor outline;
    QColor outlineVariant;
    QColor inverseSurface;
    QColor inverseOnSurface;
    QColor inversePrimary;
    // Tones of the generated scheme for layered surfaces (dialogs, menus,
    // bars); lowest is the lightest in the light scheme.
    QColor surfaceContainerLowest;
    QColor surfaceContainerLow;
    QColor surfaceContainer;
    QColor surfaceContainerHigh;
    QColor surfaceContainerHighest;
    // Cards: fill and border. Filled input fields.
    QColor card;
    QColor cardBorder;
    QColor field;
    bool dark = false;
};

// Styled looks a widget can ask for; see setThemeRole().
enum class AppThemeRole {
    card,          // a QFrame: card fill, thin border, radius 20, flat
    filledButton,  // a QPushButton: primary fill, for the main action
    tonalButton,   // a QPushButton: secondary container fill
    textButton,    // a QPushButton: no fill, primary text
    headline,      // a QLabel: large title (22 px)
    title,         // a QLabel: title (18 px, medium weight)
    titleSmall,    // a QLabel: small title (14 px, medium weight)
    bodySmall,     // a QLabel: small type (12 px) in the variant text colour
};

class AppTheme {
public:
    static constexpr int cardRadius = 20;
    static constexpr int fieldRadius = 14;
    static constexpr int dialogRadius = 28;

    // The two themes. The first call reads the compiled-in schemes; a
    // malformed scheme file fails with a FormatError.
    static const AppColorScheme &light();
    static const AppColorScheme &dark();

    // Whether the desktop's palette has a dark window colour.
    static bool systemPrefersDark();

    // Applies the theme of `mode` to the application (QApplication must
    // exist): Fusion style, palette, style sheet, fonts. Cheap to call again;
    // widgets restyle themselves.
    static void apply(AppThemeMode mode);
    static AppThemeMode mode();

    // The scheme applied last; the light one before any apply().
    static const AppColorScheme &current();
    static bool isDark();

    // The palette, style sheet and font that apply() sets.
    static QPalette palette(const AppColorScheme &scheme);
    static QString styleSheet(const AppColorScheme &scheme);
    static QFont font();
    // `font` enlarged by `factor`, whether its size is in pixels (as the
    // application's font is) or in points.
    static QFont scaled(QFont font, qreal factor);
    // "Roboto", then "Amiri" for Arabic script.
    static QStringList fontFamilies();

    // A colour as a style sheet text: "rgba(r, g, b, a)".
    static QString css(const QColor &color);
};

// Gives the widget a styled look of the theme (a dynamic property that the
// style sheet selects on) and restyles it.
void setThemeRole(QWidget *widget, AppThemeRole role);

} // namespace nivora
