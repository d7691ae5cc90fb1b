#pragma once

#include <QString>

namespace nivora {

// Registers the interface fonts of the content package (Roboto, and Amiri
// for Arabic script) found under `root` + "/assets/fonts/": ":" for the
// resources compiled into the application, or a source folder. Returns how
// many were registered; a missing font is logged and skipped.
int registerInterfaceFonts(const QString &root);

} // namespace nivora
