/*
 * Prepares a controller on a temporary store for the shell tests and searches widget trees for
 * what a user would see. Construction writes the session and creates the controller, while start()
 * runs the initialisation, so a test can look at the state in between.
 */
#include "ui/shell/shell_fixture.h"

#include <stdexcept>

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QLabel>

#include "state/controller/controller_test_support.h"
#include "support/qt/wait_for_task.h"

namespace nivora::test {

AppSessionState launchedSession(const std::string &localeCode)
{
    AppSessionState session;
    session.hasLaunched = true;
    session.hasSelectedLocale = true;
    session.localeCode = localeCode;
    session.readyPlansSeedVersion = 1000; // no ready plans to seed: keeps start-up short
    return session;
}

// The session must be on disk before start() reads it. With no session the directory stays empty,
// as on a first launch.
ShellWorld::ShellWorld(const std::optional<AppSessionState> &session)
{
    if (!m_directory.isValid())
        throw std::runtime_error("no temporary directory");
    if (session)
        writeStore(m_directory.path(), session);
    m_controller = std::make_unique<AppController>(shippedContentService(), nullptr, nullptr,
                                                   controllerOptions(m_directory.path(), QLocale(QLocale::English)));
}

void ShellWorld::start()
{
    waitForTask(m_controller->initialize());
}

QList<QDialog *> visibleDialogs()
{
    QList<QDialog *> dialogs;
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (auto *dialog = qobject_cast<QDialog *>(widget); dialog && dialog->isVisible())
            dialogs.append(dialog);
    return dialogs;
}

// Mnemonic marks are removed before comparing, so "&Save" is found as "Save". Returns the first
// match, hidden buttons included, or null.
QAbstractButton *buttonWithText(QWidget *root, const QString &text)
{
    for (QAbstractButton *button : root->findChildren<QAbstractButton *>()) {
        QString shown = button->text();
        shown.remove(QLatin1Char('&'));
        if (shown == text)
            return button;
    }
    return nullptr;
}

// Matches part of a label's text. A label under a hidden parent does not count, so `root` must be
// shown first.
bool showsText(QWidget *root, const QString &text)
{
    for (QLabel *label : root->findChildren<QLabel *>())
        if (label->isVisible() && label->text().contains(text))
            return true;
    return false;
}

} // namespace nivora::test
