#pragma once

#include "domain/enum_names.h"

namespace nivora {

// The screens of the shell.
enum class AppSection { home, reader, plans, surahs, settings };

// khatma: a whole reading divided into days and sessions; prayer: a reading
// divided into days and rakats; nivora: a plan with user-defined levels.
enum class PlanType { khatma, prayer, nivora };

enum class AppThemeMode { system, light, dark };

template <>
struct EnumNames<AppSection> {
    static constexpr std::array<std::string_view, 5> names{"home", "reader", "plans", "surahs", "settings"};
};

template <>
struct EnumNames<PlanType> {
    static constexpr std::array<std::string_view, 3> names{"khatma", "prayer", "nivora"};
};

template <>
struct EnumNames<AppThemeMode> {
    static constexpr std::array<std::string_view, 3> names{"system", "light", "dark"};
};

} // namespace nivora
