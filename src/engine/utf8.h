#pragma once

#include <cstddef>

namespace nivora {

// The length (2 to 4) of the well-formed multi-byte UTF-8 sequence that
// starts at `bytes`, or 0 when none starts there: overlong forms, surrogates
// and code points above U+10FFFF are not well formed (Unicode's table 3-7).
// Reads at most `available` bytes.
inline int utf8SequenceLength(const unsigned char *bytes, std::size_t available)
{
    const unsigned char lead = bytes[0];
    int length = 0;
    // Bounds of the first continuation byte.
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0)
            low = 0xA0;
        else if (lead == 0xED)
            high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0)
            low = 0x90;
        else if (lead == 0xF4)
            high = 0x8F;
    } else {
        return 0;
    }
    if (available < static_cast<std::size_t>(length) || bytes[1] < low || bytes[1] > high)
        return 0;
    for (int k = 2; k < length; ++k) {
        if (bytes[k] < 0x80 || bytes[k] > 0xBF)
            return 0;
    }
    return length;
}

} // namespace nivora
