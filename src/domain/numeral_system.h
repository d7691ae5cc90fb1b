#pragma once

#include "domain/enum_names.h"

namespace nivora {

// The digits shown to the user: arabic (0-9) or indian (٠-٩).
enum class NumeralSystem { arabic, indian };

template <>
struct EnumNames<NumeralSystem> {
    static constexpr std::array<std::string_view, 2> names{"arabic", "indian"};
};

} // namespace nivora
