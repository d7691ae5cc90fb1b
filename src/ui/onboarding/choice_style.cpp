#include "ui/onboarding/choice_style.h"

#include <algorithm>

#include "ui/theme/app_theme.h"

namespace nivora {

QString choiceButtonStyle(int radius)
{
    const AppColorScheme &c = AppTheme::current();
    return QStringLiteral("QPushButton { background-color: transparent; color: %1; border: 1px solid %2;"
                          " border-radius: %6px; padding: 7px 16px; min-height: %7px; font-weight: 500; }"
                          "QPushButton:focus { border: 2px solid %5; padding: 6px 15px; }"
                          "QPushButton:checked { background-color: %3; color: %4; border: 2px solid %5;"
                          " padding: 6px 15px; font-weight: 700; }"
                          "QPushButton:checked:focus { border: 3px solid %5; padding: 5px 14px; }")
        .arg(AppTheme::css(c.onSurface), AppTheme::css(c.outline), AppTheme::css(c.secondaryContainer),
             AppTheme::css(c.onSecondaryContainer), AppTheme::css(c.primary))
        .arg(radius)
        // A style sheet draws square corners when the radius exceeds half the
        // height: the button is at least twice the radius tall, so that it
        // is the same pill in every language (Latin text is lower than Arabic).
        .arg(std::max(20, 2 * radius - 2 * 7 - 2));
}

} // namespace nivora
