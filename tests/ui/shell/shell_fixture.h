#pragma once

#include <memory>
#include <optional>

#include <QList>
#include <QString>
#include <QTemporaryDir>

#include "domain/app_session_state.h"
#include "state/controller/app_controller.h"

class QAbstractButton;
class QDialog;
class QWidget;

namespace nivora::test {

// A session that has finished onboarding, in `localeCode`.
AppSessionState launchedSession(const std::string &localeCode = "en");

// The real controller on the shipped content package with its store in a
// temporary folder, optionally with a stored session. Not yet started.
class ShellWorld {
public:
    explicit ShellWorld(const std::optional<AppSessionState> &session = launchedSession());

    AppController &controller() { return *m_controller; }
    // Runs the controller's start-up to its end.
    void start();
    QString storeDirectory() const { return m_directory.path(); }

private:
    QTemporaryDir m_directory;
    std::unique_ptr<AppController> m_controller;
};

// The visible modal dialogs of the application.
QList<QDialog *> visibleDialogs();
// The button under `root` whose text (without mnemonic) is `text`, or none.
QAbstractButton *buttonWithText(QWidget *root, const QString &text);
// Whether some visible label under `root` shows `text`.
bool showsText(QWidget *root, const QString &text);

} // namespace nivora::test
