/*
 * Stores a widget's role as a dynamic property and has a Qt accessibility factory read it back
 * when an interface for that widget is requested.
 */
#include "ui/reader/accessible_role.h"

#include <optional>

#include <QAccessibleWidget>
#include <QVariant>
#include <QWidget>

namespace nivora {

namespace {

constexpr const char *kRoleProperty = "nivoraAccessibleRole";

QAccessibleInterface *roleFactory(const QString &, QObject *object)
{
    // Returning null for a non-widget or a widget without a role lets Qt go on to its other
    // factories.
    auto *widget = qobject_cast<QWidget *>(object);
    if (!widget)
        return nullptr;
    const std::optional<QAccessible::Role> role = accessibleRoleOf(widget);
    if (!role)
        return nullptr;
    return new QAccessibleWidget(widget, *role);
}

} // namespace

void setAccessibleRole(QWidget *widget, QAccessible::Role role)
{
    // The static initializer runs on the first call alone, so roleFactory is installed once
    // however many widgets get roles.
    static const bool installed = [] {
        QAccessible::installFactory(roleFactory);
        return true;
    }();
    Q_UNUSED(installed);
    widget->setProperty(kRoleProperty, static_cast<int>(role));
}

std::optional<QAccessible::Role> accessibleRoleOf(const QWidget *widget)
{
    const QVariant value = widget->property(kRoleProperty);
    if (!value.isValid())
        return std::nullopt;
    return static_cast<QAccessible::Role>(value.toInt());
}

} // namespace nivora
