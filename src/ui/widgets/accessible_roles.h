#pragma once

// What assistive technology is told about the application's own controls.
// Qt names a checkable button a check box and a plain widget a filler; the
// application's buttons are page tabs (the sections, the builder's steps),
// radio buttons (segments, chips), expanders, and its frames cards or
// dividers. One accessibility factory, installed with the first use of any
// function here (and at the application's start), reads what the screens
// set on their widgets:
//
// - setAccessibleRole: the widget's role, kept for its lifetime. A button
//   with a role keeps its press action, and its check state as `checked`
//   (and, as a page tab, as `selected`).
// - setAccessibleExpander: a button that shows and hides a section; it says
//   so through the states expandable and expanded or collapsed.
// - setAccessibleCurrent: the current one of a row of page tabs that are
//   not checkable (`selected`).
// - Without any of these, a plain top-level widget is a frame, a theme card
//   a grouping and a divider a separator.

#include <optional>

#include <QAccessible>
#include <QString>
#include <QStringList>

class QLineEdit;
class QWidget;

namespace nivora {

// Installs the factory; later calls do nothing.
void installAccessibleRoles();

void setAccessibleRole(QWidget *widget, QAccessible::Role role);
// The role set with setAccessibleRole, or none.
std::optional<QAccessible::Role> accessibleRoleOf(const QWidget *widget);

void setAccessibleExpander(QWidget *button);
bool isAccessibleExpander(const QWidget *widget);

void setAccessibleCurrent(QWidget *widget, bool current);

// Names the buttons Qt adds inside a line edit (its clear button, an icon
// action): `clearName` for the clear button, `actionName` for the others.
void nameLineEditButtons(QLineEdit *edit, const QString &clearName, const QString &actionName);

// Parts of one accessible name or description, joined as the interface
// language lists them ("، " in Arabic, ", " otherwise).
QString joinedForSpeech(const QStringList &parts, const QString &languageCode);

} // namespace nivora
