#pragma once

#include <QString>

#include "domain/app_enums.h"

class QWidget;

namespace nivora {

class AppController;
class AppStrings;

// The string key of a section's label: "home", "reader", "plans",
// "surahIndex", "settings".
QString sectionLabelKey(AppSection section);

// The one place where each section's screen is made. A section whose screen
// does not exist yet shows a placeholder with its title.
QWidget *createSectionScreen(AppSection section, AppController &controller, QWidget *parent);

} // namespace nivora
