#pragma once

#include "l10n/app_numerals.h"
#include "l10n/app_strings.h"

namespace nivora {

class AppController;

// The texts and numerals of the session's language and numeral system: what
// every screen writes with.
AppStrings stringsOf(const AppController &controller);
AppNumerals numeralsOf(const AppController &controller);

} // namespace nivora
