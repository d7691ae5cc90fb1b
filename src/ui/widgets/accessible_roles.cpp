#include "ui/widgets/accessible_roles.h"

#include <QAbstractButton>
#include <QAction>
#include <QAccessibleWidget>
#include <QFrame>
#include <QLineEdit>
#include <QToolButton>
#include <QVariant>
#include <QWidget>

namespace nivora {

namespace {

constexpr const char *kRoleProperty = "nivoraAccessibleRole";
constexpr const char *kExpanderProperty = "nivoraAccessibleExpander";
constexpr const char *kCurrentProperty = "nivoraAccessibleCurrent";

// The role for a widget that says nothing of its own, from what the theme
// and the screens marked on it; none leaves it to Qt.
std::optional<QAccessible::Role> inferredRole(QWidget *widget, const QString &className)
{
    auto *button = qobject_cast<QAbstractButton *>(widget);
    if (button && button->isCheckable()
        && (widget->property("segment").toBool() || widget->property("chip").toBool()))
        return QAccessible::RadioButton;
    if (button)
        return std::nullopt;
    const QString themeRole = widget->property("nivoraRole").toString();
    if (themeRole == QLatin1String("card"))
        return QAccessible::Grouping;
    if (themeRole == QLatin1String("divider"))
        return QAccessible::Separator;
    if (auto *frame = qobject_cast<QFrame *>(widget); frame && className == QLatin1String("QFrame")) {
        // A line, or a frame with nothing in it, divides; any other holds a group.
        const bool line = frame->frameShape() == QFrame::HLine || frame->frameShape() == QFrame::VLine;
        return line || frame->findChildren<QWidget *>(Qt::FindDirectChildrenOnly).isEmpty() ? QAccessible::Separator
                                                                                            : QAccessible::Grouping;
    }
    if (widget->isWindow() && widget->windowType() == Qt::Window && className == QLatin1String("QWidget"))
        return QAccessible::Window;
    return std::nullopt;
}

// A widget of the application with the role it really has, read from what
// the screens marked on it whenever it is asked. Buttons keep what Qt's own
// interface for them offers a screen reader: their text as the name when
// none was set, the press action, and their check state.
class RoleAccessible final : public QAccessibleWidget {
public:
    RoleAccessible(QWidget *widget, QAccessible::Role role) : QAccessibleWidget(widget, role) {}

    QAccessible::Role role() const override
    {
        if (const std::optional<QAccessible::Role> set = accessibleRoleOf(widget()))
            return *set;
        if (isAccessibleExpander(widget()))
            return QAccessible::Button;
        return QAccessibleWidget::role();
    }

    QString text(QAccessible::Text kind) const override
    {
        QString value = QAccessibleWidget::text(kind);
        if (kind == QAccessible::Name && value.isEmpty()) {
            if (const QAbstractButton *button = this->button())
                value = button->text().remove(QLatin1Char('&'));
        }
        return value;
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        if (const QAbstractButton *button = this->button()) {
            if (button->isDown())
                state.pressed = true;
            if (isAccessibleExpander(widget())) {
                state.expandable = true;
                state.expanded = button->isChecked();
                state.collapsed = !button->isChecked();
            } else if (button->isCheckable()) {
                state.checkable = true;
                state.checked = button->isChecked();
                if (role() == QAccessible::PageTab) {
                    state.selectable = true;
                    state.selected = button->isChecked();
                }
            }
        }
        if (widget()->property(kCurrentProperty).toBool()) {
            state.selectable = true;
            state.selected = true;
        }
        return state;
    }

    QStringList actionNames() const override
    {
        QStringList names = QAccessibleWidget::actionNames();
        if (button())
            names.prepend(pressAction());
        return names;
    }

    void doAction(const QString &name) override
    {
        if (QAbstractButton *pressed = button(); pressed && name == pressAction()) {
            pressed->animateClick();
            return;
        }
        QAccessibleWidget::doAction(name);
    }

private:
    QAbstractButton *button() const { return qobject_cast<QAbstractButton *>(widget()); }
};

// Gives the widget the application's interface now. Qt's own interfaces
// for its buttons and frames would otherwise answer first; the one cached
// for the widget is what every later query returns.
void adopt(QWidget *widget)
{
    installAccessibleRoles();
    QAccessibleInterface *existing = QAccessible::queryAccessibleInterface(widget);
    if (dynamic_cast<RoleAccessible *>(existing))
        return;
    const QAccessible::Role role = existing ? existing->role() : QAccessible::Client;
    if (existing)
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(existing));
    QAccessible::registerAccessibleInterface(new RoleAccessible(widget, role));
}

QAccessibleInterface *roleFactory(const QString &className, QObject *object)
{
    auto *widget = qobject_cast<QWidget *>(object);
    // Asked once per class of the object's hierarchy: answer for the most
    // derived one, before Qt's interface for a base class would.
    if (!widget || className != QLatin1String(object->metaObject()->className()))
        return nullptr;
    std::optional<QAccessible::Role> role = accessibleRoleOf(widget);
    if (!role && isAccessibleExpander(widget))
        role = QAccessible::Button;
    if (!role)
        role = inferredRole(widget, className);
    if (!role)
        return nullptr;
    return new RoleAccessible(widget, *role);
}

} // namespace

void installAccessibleRoles()
{
    static const bool installed = [] {
        QAccessible::installFactory(roleFactory);
        return true;
    }();
    Q_UNUSED(installed);
}

void setAccessibleRole(QWidget *widget, QAccessible::Role role)
{
    widget->setProperty(kRoleProperty, static_cast<int>(role));
    adopt(widget);
}

std::optional<QAccessible::Role> accessibleRoleOf(const QWidget *widget)
{
    const QVariant value = widget->property(kRoleProperty);
    if (!value.isValid())
        return std::nullopt;
    return static_cast<QAccessible::Role>(value.toInt());
}

void setAccessibleExpander(QWidget *button)
{
    button->setProperty(kExpanderProperty, true);
    adopt(button);
}

bool isAccessibleExpander(const QWidget *widget)
{
    return widget->property(kExpanderProperty).toBool();
}

void setAccessibleCurrent(QWidget *widget, bool current)
{
    if (widget->property(kCurrentProperty).toBool() == current)
        return;
    widget->setProperty(kCurrentProperty, current);
    adopt(widget);
    if (QAccessible::isActive()) {
        QAccessible::State changed;
        changed.selected = true;
        QAccessibleStateChangeEvent event(widget, changed);
        QAccessible::updateAccessibility(&event);
    }
}

void nameLineEditButtons(QLineEdit *edit, const QString &clearName, const QString &actionName)
{
    for (QToolButton *button : edit->findChildren<QToolButton *>(Qt::FindDirectChildrenOnly)) {
        const QAction *action = button->defaultAction();
        const bool clears = action && action->objectName() == QLatin1String("_q_qlineeditclearaction");
        const QString name = clears ? clearName : actionName;
        button->setAccessibleName(name);
        button->setToolTip(name);
    }
}

QString joinedForSpeech(const QStringList &parts, const QString &languageCode)
{
    return parts.join(languageCode == QLatin1String("ar") ? QStringLiteral("، ") : QStringLiteral(", "));
}

} // namespace nivora
