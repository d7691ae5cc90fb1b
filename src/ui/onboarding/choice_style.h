#pragma once

#include <QString>

namespace nivora {

// The look of a choice among a few (a language chip, a segment): outlined,
// filled with the secondary container colour when chosen, a ring when
// focused; in the current theme's colours. `radius` rounds the corners.
QString choiceButtonStyle(int radius);

} // namespace nivora
