#pragma once

// A real controller on the shipped content in a temporary profile, and the
// small keyboard and lookup helpers the screen tests share.

#include <memory>

#include <QLineEdit>
#include <QString>
#include <QTemporaryDir>
#include <QWidget>

#include "state/controller/app_controller.h"

namespace nivora::test {

// Starts a controller whose platform locale is `language`.
std::unique_ptr<AppController> startController(const QTemporaryDir &profile, const QString &language);
void stopController(std::unique_ptr<AppController> &controller);

// The interface fonts of the application (Roboto, Amiri for Arabic).
void useInterfaceFonts();

// The child called `name`; fails the test when there is none.
template <typename T>
T *child(QWidget *root, const QString &name)
{
    T *found = root->findChild<T *>(name);
    if (!found)
        throw std::runtime_error("no widget " + name.toStdString());
    return found;
}

// Presses Tab until `target` has the focus; false after 80 presses.
bool tabTo(QWidget *target);
// Selects the text of a focused line edit and types `text` over it.
void typeOver(QLineEdit *edit, const QString &text);
// Saves a grab of `widget` as docs/screenshots/<name>.png in the source tree
// when NIVORA_SCREENSHOTS is set, else into the temporary folder.
QString saveScreenshot(QWidget *widget, const QString &name);

} // namespace nivora::test
