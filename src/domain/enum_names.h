#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

namespace nivora {

// The application's own enumerations are stored by their members' names,
// case-sensitive. Each enumeration specialises EnumNames with a `names` array
// listing the stored names in declaration order.
template <typename E>
struct EnumNames;

template <typename E>
constexpr std::string_view storedName(E value)
{
    return EnumNames<E>::names[static_cast<std::size_t>(value)];
}

// The member whose stored name equals `name` exactly; `fallback` when the
// name is missing or matches none.
template <typename E>
constexpr E enumByName(std::optional<std::string_view> name, E fallback)
{
    if (!name)
        return fallback;
    const auto &names = EnumNames<E>::names;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (names[i] == *name)
            return static_cast<E>(i);
    }
    return fallback;
}

} // namespace nivora
