#pragma once

#include <optional>

#include <QAccessible>

class QWidget;

namespace nivora {

// Gives a plain widget a role of its own for assistive technology (a
// heading, a group) together with its accessible name. The widget keeps the
// role for its lifetime.
void setAccessibleRole(QWidget *widget, QAccessible::Role role);

// The role set with setAccessibleRole, or none.
std::optional<QAccessible::Role> accessibleRoleOf(const QWidget *widget);

} // namespace nivora
