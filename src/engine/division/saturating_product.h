#pragma once

#include <cstdint>
#include <limits>

namespace nivora {

// Products of level factors and verse counts saturate instead of wrapping: a
// product that large can never be divided and fails as such.
inline std::int64_t saturatingProduct(std::int64_t a, std::int64_t b)
{
    std::int64_t result = 0;
    if (__builtin_mul_overflow(a, b, &result))
        return std::numeric_limits<std::int64_t>::max();
    return result;
}

} // namespace nivora
