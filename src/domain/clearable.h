#pragma once

#include <concepts>
#include <optional>
#include <utility>

namespace nivora {

// A copyWith argument for a field that may hold none. Left out, it keeps the
// current value; given, it replaces the value, even when given as none:
//   session.copyWith({.readerPlanId = std::nullopt})   // clears the field
//   session.copyWith({})                               // keeps it
template <typename T>
class Clearable {
public:
    Clearable() = default;
    Clearable(std::nullopt_t) : m_given(true) {}
    Clearable(std::optional<T> value) : m_given(true), m_value(std::move(value)) {}
    template <typename U>
        requires std::constructible_from<T, U &&> && (!std::same_as<std::remove_cvref_t<U>, std::optional<T>>)
                 && (!std::same_as<std::remove_cvref_t<U>, std::nullopt_t>)
                 && (!std::same_as<std::remove_cvref_t<U>, Clearable>)
    Clearable(U &&value) : m_given(true), m_value(T(std::forward<U>(value)))
    {
    }

    bool given() const { return m_given; }

    std::optional<T> applyTo(const std::optional<T> &current) const { return m_given ? m_value : current; }

private:
    bool m_given = false;
    std::optional<T> m_value;
};

} // namespace nivora
