#pragma once

#include <QIcon>

namespace nivora {

// The window icon: the same open book on green as the installed SVG icon,
// painted here because Qt reads SVG only with its svg plugin.
QIcon nivoraWindowIcon();

} // namespace nivora
