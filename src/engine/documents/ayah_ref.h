#pragma once

#include <compare>
#include <cstddef>
#include <functional>
#include <string>

#include "engine/json_access.h"

namespace nivora {

// A verse: surah and ayah within it. Its text form is its key "<surah>:<ayah>".
struct AyahRef {
    int surah = 0;
    int ayah = 0;

    std::string key() const;

    // {"surah": n, "ayah": n}; "sura" and "aya" are read when the usual
    // members are missing or null. Fails with "Invalid ayah reference: ...".
    static AyahRef fromJson(const Json &object);
    Json toJson() const;

    friend bool operator==(const AyahRef &, const AyahRef &) = default;
    friend auto operator<=>(const AyahRef &, const AyahRef &) = default; // surah, then ayah
};

// An inclusive range of verses. Ordering of the two ends is not checked here.
struct QuranRange {
    AyahRef start;
    AyahRef end;

    bool isFullQuran() const;

    static QuranRange fromJson(const Json &object);
    Json toJson() const;

    friend bool operator==(const QuranRange &, const QuranRange &) = default;
};

inline constexpr AyahRef kFirstAyah{1, 1};
inline constexpr AyahRef kLastAyah{114, 6};

} // namespace nivora

template <>
struct std::hash<nivora::AyahRef> {
    std::size_t operator()(const nivora::AyahRef &ref) const noexcept
    {
        return std::hash<long long>()((static_cast<long long>(ref.surah) << 32) ^ static_cast<unsigned>(ref.ayah));
    }
};
