/*
 * Reads the locale code or numeral system from the controller's session on every call; neither
 * result is cached here.
 */
#include "ui/widgets/session_text.h"

#include "state/controller/app_controller.h"

namespace nivora {

AppStrings stringsOf(const AppController &controller)
{
    return AppStrings::forLocale(QString::fromStdString(controller.session().localeCode));
}

AppNumerals numeralsOf(const AppController &controller)
{
    return AppNumerals(controller.session().numeralSystem);
}

} // namespace nivora
