#pragma once

#include "domain/enum_names.h"

namespace nivora {

// The Tattawi maqari reader division groups its units 16 to a juz.
inline constexpr int kMaqariPerJuz = 16;

// What the reader's units are made of; the reader units define what each
// member shows. The session stores them by name.
enum class ReaderDisplayMode {
    mushafPages,
    tadabbur,
    traditional,
    companions,
    surah,
    tajRukus,
    tattawiMaqari,
    bukharaRukus,
};

enum class ReaderGranularity { page, juz, hizb, halfHizb, quarterHizb, eighthHizb, ruku, maqra, surah };

template <>
struct EnumNames<ReaderDisplayMode> {
    static constexpr std::array<std::string_view, 8> names{
        "mushafPages", "tadabbur", "traditional", "companions", "surah", "tajRukus", "tattawiMaqari", "bukharaRukus"};
};

template <>
struct EnumNames<ReaderGranularity> {
    static constexpr std::array<std::string_view, 9> names{
        "page", "juz", "hizb", "halfHizb", "quarterHizb", "eighthHizb", "ruku", "maqra", "surah"};
};

} // namespace nivora
