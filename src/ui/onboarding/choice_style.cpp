/*
 * Builds the style sheet of a choice button from the current theme's colours. The text holds fixed
 * colours, so callers ask for it again and reapply it when the theme may have changed.
 */
#include "ui/onboarding/choice_style.h"

#include "ui/theme/app_theme.h"

namespace nivora {

QString choiceButtonStyle(int radius)
{
    const AppColorScheme &c = AppTheme::current();
    // The focus ring is 1 pixel wider than the normal border, and its padding 1 pixel smaller: 1 +
    // 7 and 2 + 6 both give 8 vertically, 1 + 16 and 2 + 15 both give 17 horizontally. Focus
    // therefore does not resize the button. The first arg() fills %1 to %5 together, which leaves
    // %6 for the radius.
    return QStringLiteral("QPushButton { background-color: transparent; color: %1; border: 1px solid %2;"
                          " border-radius: %6px; padding: 7px 16px; min-height: 20px; font-weight: 500; }"
                          "QPushButton:checked { background-color: %3; color: %4; border-color: %3; }"
                          "QPushButton:focus { border: 2px solid %5; padding: 6px 15px; }")
        .arg(AppTheme::css(c.onSurface), AppTheme::css(c.outline), AppTheme::css(c.secondaryContainer),
             AppTheme::css(c.onSecondaryContainer), AppTheme::css(c.primary))
        .arg(radius);
}

} // namespace nivora
