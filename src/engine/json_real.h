#pragma once

#include <cmath>

namespace nivora {

// Reals in plan documents are written with six decimals, rounded half away
// from zero; NaN and infinities pass unchanged.
inline double roundToSixDecimals(double value)
{
    if (!std::isfinite(value))
        return value;
    return std::round(value * 1'000'000.0) / 1'000'000.0;
}

} // namespace nivora
