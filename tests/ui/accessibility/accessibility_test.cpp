// Every screen of the application as assistive technology reads it: each
// control reached by Tab has a name and a role that says what it is, the
// long-operation dialog is a live region, and controls side by side are
// reached from right to left in Arabic and from left to right in English.

#include <algorithm>

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QToolButton>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include "journeys/journey_fixture.h"
#include "l10n/app_strings.h"
#include "support/qt/qt_printers.h"
#include "support/qt/type_text.h"
#include "ui/shell/app_root.h"
#include "ui/shell/app_shell.h"
#include "ui/widgets/accessible_roles.h"
#include "ui/widgets/long_operation.h"
#include "ui/widgets/notice_area.h"

namespace nivora {
namespace {

using namespace test;
using namespace std::chrono_literals;

QString describe(QAccessibleInterface *face)
{
    QObject *object = face->object();
    return QStringLiteral("%1 %2 \"%3\"")
        .arg(object ? QString::fromLatin1(object->metaObject()->className()) : QStringLiteral("?"),
             object ? object->objectName() : QString(), face->text(QAccessible::Name));
}

// Roles that tell a person what a control does.
bool sensibleControlRole(QAccessible::Role role)
{
    switch (role) {
    case QAccessible::PushButton:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
    case QAccessible::ComboBox:
    case QAccessible::EditableText:
    case QAccessible::SpinBox:
    case QAccessible::Slider:
    case QAccessible::PageTab:
    case QAccessible::PageTabList:
    case QAccessible::List:
    case QAccessible::ListItem:
    case QAccessible::Tree:
    case QAccessible::TreeItem:
    case QAccessible::Table:
    case QAccessible::ButtonMenu:
    case QAccessible::ButtonDropDown:
    case QAccessible::MenuItem:
    case QAccessible::Link:
    case QAccessible::Document:
    case QAccessible::ScrollBar:
    case QAccessible::ProgressBar:
        return true;
    default:
        return false;
    }
}

// A text a screen reader would read out as a symbol ("✓", "●").
bool onlySymbols(const QString &text)
{
    const QString trimmed = text.trimmed();
    return !trimmed.isEmpty()
           && std::none_of(trimmed.begin(), trimmed.end(), [](QChar c) { return c.isLetterOrNumber(); });
}

// What the widget is as its role, states and texts tell it: a check box
// only when it is one, a window a frame, theme cards groups, dividers
// separators, segments radio buttons, expanders by their states, notices
// alerts, and texts made of words (in English without the Arabic comma).
void checkWhatItIs(QAccessibleInterface *face, QWidget *widget, bool english, QStringList &faults)
{
    const QAccessible::Role role = face->role();
    const QAccessible::State state = face->state();
    const QString name = face->text(QAccessible::Name);
    const QString description = face->text(QAccessible::Description);
    const QString what = describe(face);
    if (role == QAccessible::CheckBox && !qobject_cast<QCheckBox *>(widget))
        faults.append(QStringLiteral("a check box that is none: ") + what);
    if (role == QAccessible::Border)
        faults.append(QStringLiteral("a frame read as content: ") + what);
    if (widget->isWindow() && !qobject_cast<QDialog *>(widget) && widget->windowType() == Qt::Window
        && role != QAccessible::Window)
        faults.append(QStringLiteral("window role %1: ").arg(role) + what);
    const QString themeRole = widget->property("nivoraRole").toString();
    if (themeRole == QLatin1String("card") && !qobject_cast<QAbstractButton *>(widget) && role != QAccessible::Grouping)
        faults.append(QStringLiteral("card role %1: ").arg(role) + what);
    if (themeRole == QLatin1String("divider") && role != QAccessible::Separator)
        faults.append(QStringLiteral("divider role %1: ").arg(role) + what);
    if (widget->property("segment").toBool() && role != QAccessible::RadioButton)
        faults.append(QStringLiteral("segment role %1: ").arg(role) + what);
    if (qobject_cast<NoticeArea *>(widget) && role != QAccessible::AlertMessage)
        faults.append(QStringLiteral("notice role %1: ").arg(role) + what);
    if (auto *button = qobject_cast<QAbstractButton *>(widget); button && isAccessibleExpander(widget)) {
        if (!state.expandable || state.expanded != button->isChecked() || state.collapsed == button->isChecked())
            faults.append(QStringLiteral("expander states: ") + what);
    }
    for (const QString &text : {name, description}) {
        if (text == QLatin1String("expanded") || text == QLatin1String("collapsed"))
            faults.append(QStringLiteral("state told as text: ") + what);
        // (A label's own text is content, read as it stands.)
        if (onlySymbols(text) && !(qobject_cast<QLabel *>(widget) && widget->accessibleName().isEmpty()))
            faults.append(QStringLiteral("a symbol for a text \"%1\": ").arg(text) + what);
        if (english && text.contains(QChar(0x060C)))
            faults.append(QStringLiteral("Arabic comma in English: ") + what);
    }
}

// The faults of the tree under `face`: controls that Tab reaches without a
// name or with a role that says nothing, and anything shown whose role,
// states or texts misstate what it is.
void walk(QAccessibleInterface *face, QStringList &faults, bool english, int depth = 0)
{
    if (!face || !face->isValid() || depth > 60)
        return;
    const QAccessible::State state = face->state();
    if (state.invisible || state.offscreen)
        return;
    auto *widget = qobject_cast<QWidget *>(face->object());
    if (widget)
        checkWhatItIs(face, widget, english, faults);
    const bool byTab = widget ? (widget->focusPolicy() & Qt::TabFocus) != 0 : state.focusable;
    if (byTab && !state.disabled) {
        if (face->text(QAccessible::Name).trimmed().isEmpty())
            faults.append(QStringLiteral("no name: ") + describe(face));
        if (!sensibleControlRole(face->role()))
            faults.append(QStringLiteral("role %1: ").arg(face->role()) + describe(face));
    }
    for (int i = 0; i < face->childCount(); ++i)
        walk(face->child(i), faults, english, depth + 1);
}

// The controls Tab reaches in `window`, in their order.
QList<QWidget *> tabOrder(QWidget *window)
{
    QList<QWidget *> order;
    QWidget *widget = window;
    for (int guard = 0; guard < 2000; ++guard) {
        widget = widget->nextInFocusChain();
        if (widget == window)
            break;
        if (widget->isVisible() && widget->isEnabled() && (widget->focusPolicy() & Qt::TabFocus)
            && widget->window() == window)
            order.append(widget);
    }
    return order;
}

// Neighbours in the tab order that sit on one row but are reached against
// the reading direction.
QStringList againstReadingOrder(QWidget *window, Qt::LayoutDirection direction)
{
    QStringList faults;
    const QList<QWidget *> order = tabOrder(window);
    for (qsizetype i = 1; i < order.size(); ++i) {
        const QRect a(order[i - 1]->mapToGlobal(QPoint(0, 0)), order[i - 1]->size());
        const QRect b(order[i]->mapToGlobal(QPoint(0, 0)), order[i]->size());
        const int overlap = std::min(a.bottom(), b.bottom()) - std::max(a.top(), b.top());
        if (overlap < std::min(a.height(), b.height()) / 2 || a.intersects(b))
            continue;
        const bool rightToLeft = b.center().x() < a.center().x();
        if (rightToLeft != (direction == Qt::RightToLeft))
            faults.append(order[i - 1]->objectName() + QStringLiteral(" -> ") + order[i]->objectName() + u' '
                          + accessibleNameOf(order[i - 1]) + QStringLiteral(" -> ") + accessibleNameOf(order[i]));
    }
    return faults;
}

class AccessibilityTest : public testing::TestWithParam<const char *> {
protected:
    QString t(const char *key) const
    {
        return AppStrings::forLocale(QString::fromLatin1(GetParam())).t(QString::fromLatin1(key));
    }
    Qt::LayoutDirection direction() const
    {
        return QLatin1String(GetParam()) == QLatin1String("ar") ? Qt::RightToLeft : Qt::LeftToRight;
    }
    QLocale locale() const
    {
        return direction() == Qt::RightToLeft ? QLocale(QLocale::Arabic) : QLocale(QLocale::English);
    }

    // Records what every top-level window of the application shows.
    void check(const QString &where)
    {
        for (QWidget *window : QApplication::topLevelWidgets()) {
            if (!window->isVisible())
                continue;
            QStringList faults;
            walk(QAccessible::queryAccessibleInterface(window), faults, direction() == Qt::LeftToRight);
            for (const QString &fault : faults)
                m_faults.insert(where + QStringLiteral(": ") + fault);
            for (const QString &fault : againstReadingOrder(window, direction()))
                m_faults.insert(where + QStringLiteral(": reading order: ") + fault);
        }
    }

    QSet<QString> m_faults;
};

TEST_P(AccessibilityTest, EveryScreenNamesItsControlsAndReadsInTheLanguagesDirection)
{
    JourneyProfile profile;
    RunningNivora nivora(profile, {.systemLocale = locale()});
    ASSERT_EQ(nivora.root()->page(), AppRoot::Page::onboarding);
    check(QStringLiteral("onboarding"));

    click(named(nivora.window(), t("continue")));
    ASSERT_TRUE(eventually([&] { return nivora.root()->page() == AppRoot::Page::shell; }));
    for (const char *section : {"home", "reader", "plans", "surahIndex", "settings"}) {
        click(named(nivora.shell()->navigationRail(), t(section)));
        check(QString::fromLatin1(section));
        // The sections are page tabs; the one shown is the selected one.
        for (auto *item : nivora.shell()->navigationRail()->findChildren<QToolButton *>()) {
            QAccessibleInterface *face = QAccessible::queryAccessibleInterface(item);
            if (!item->isVisible() || !face || face->text(QAccessible::Name).isEmpty())
                continue;
            EXPECT_EQ(face->role(), QAccessible::PageTab) << describe(face).toStdString();
            EXPECT_EQ(face->state().selected, face->text(QAccessible::Name) == t(section))
                << section << ": " << describe(face).toStdString();
        }
    }
    EXPECT_EQ(QAccessible::queryAccessibleInterface(nivora.window())->role(), QAccessible::Window);

    // Named for what they are.
    click(named(nivora.shell()->navigationRail(), t("plans")));
    for (auto *menu : nivora.window()->findChildren<QToolButton *>(QStringLiteral("plan-menu")))
        EXPECT_EQ(menu->accessibleName(), t("planActions"));
    click(named(nivora.shell()->navigationRail(), t("surahIndex")));
    QWidget *search = object(nivora.window(), QStringLiteral("surah-search"));
    for (auto *button : search->findChildren<QToolButton *>())
        EXPECT_FALSE(QAccessible::queryAccessibleInterface(button)->text(QAccessible::Name).isEmpty());
    click(named(nivora.shell()->navigationRail(), t("settings")));
    click(object(nivora.window(), QStringLiteral("licenses-and-attributions")));
    QWidget *licences = object(nullptr, QStringLiteral("licenseDialog"));
    check(QStringLiteral("licences"));
    EXPECT_EQ(licences->findChild<QWidget *>(QStringLiteral("licenseBack"))->accessibleName(), t("back"));
    qobject_cast<QDialog *>(licences)->reject();
    ASSERT_TRUE(eventually([&] { return QApplication::activeModalWidget() == nullptr; }));

    // A notice is an alert (its announcement needs a screen reader's bridge,
    // which the offscreen platform has not).
    showNotice(nivora.window(), t("updateInstalled"));
    check(QStringLiteral("notice"));
    EXPECT_EQ(QAccessible::queryAccessibleInterface(nivora.notices())->role(), QAccessible::AlertMessage);

    // The narration dialog from home.
    click(named(nivora.shell()->navigationRail(), t("home")));
    click(object(nivora.window(), QStringLiteral("home-riwaya-button")));
    QWidget *dialog = object(nullptr, QStringLiteral("riwaya-dialog"));
    check(QStringLiteral("narration dialog"));
    click(object(dialog, QStringLiteral("riwaya-dialog-cancel")));
    ASSERT_TRUE(eventually([&] { return !dialog->isVisible(); }));

    // The builder's four steps.
    click(named(nivora.shell()->navigationRail(), t("plans")));
    click(object(nivora.window(), QStringLiteral("plans-add")));
    QWidget *builder = object(nivora.window(), QStringLiteral("plan-builder"));
    for (int step = 0; step < 4; ++step) {
        click(object(builder, QStringLiteral("step-%1").arg(step)));
        check(QStringLiteral("builder step %1").arg(step));
    }
    // While the plan is made, the long-operation dialog's indicator is a
    // live region: a progress bar named by the dialog's title whose value
    // and status are read from it.
    click(object(builder, QStringLiteral("step-primary")));
    bool sawIndicator = false;
    ASSERT_TRUE(eventually(
        [&] {
            for (QWidget *window : QApplication::topLevelWidgets()) {
                auto *dialog = qobject_cast<LongOperationDialog *>(window);
                if (!dialog || !dialog->isVisible() || sawIndicator)
                    continue;
                sawIndicator = true;
                QAccessibleInterface *face = QAccessible::queryAccessibleInterface(dialog->indicator());
                EXPECT_NE(face, nullptr);
                if (!face)
                    continue;
                EXPECT_EQ(face->role(), QAccessible::ProgressBar);
                EXPECT_FALSE(face->text(QAccessible::Name).isEmpty());
                EXPECT_NE(face->valueInterface(), nullptr);
                EXPECT_FALSE(face->text(QAccessible::Description).isEmpty());
                check(QStringLiteral("long operation"));
            }
            return nivora.controller().session().section == AppSection::reader;
        },
        120s));
    EXPECT_TRUE(sawIndicator);
    check(QStringLiteral("reader with a plan"));
    // A completed section's mark says what it means.
    nivora.controller().completeCurrentPlanSegment();
    QWidget *mark = nullptr;
    ASSERT_TRUE(eventually([&] {
        mark = nivora.window()->findChild<QWidget *>(QStringLiteral("reader-unit-completed"));
        return mark && mark->isVisible();
    }));
    check(QStringLiteral("reader with a completed section"));
    EXPECT_EQ(mark->accessibleName(), t("completed"));

    QStringList faults = m_faults.values();
    faults.sort();
    EXPECT_EQ(faults, QStringList());
}

INSTANTIATE_TEST_SUITE_P(Languages, AccessibilityTest, testing::Values("ar", "en"),
                         [](const testing::TestParamInfo<const char *> &info) { return std::string(info.param); });

} // namespace
} // namespace nivora
