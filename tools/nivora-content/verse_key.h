#pragma once

#include <cstdint>
#include <string>

namespace nivora::content {

// "surah:ayah", the key the builder's tables and messages name a verse by.
inline std::string keyOf(std::int64_t surah, std::int64_t ayah)
{
    return std::to_string(surah) + ":" + std::to_string(ayah);
}

} // namespace nivora::content
