#pragma once

#include <chrono>
#include <memory>
#include <optional>

#include <QObject>
#include <QString>
#include <QTranslator>

#include "domain/app_enums.h"
#include "domain/app_session_state.h"

class QWidget;

namespace nivora {

class AppController;
class AppRoot;

// The application object: owns the window with its root, applies the
// session's language (with right-to-left layout for Arabic and Qt's own
// translations for standard dialogs), title and theme whenever the
// controller changes, flushes the controller when the application stops
// being active, and on quit disposes it, waiting a bounded time for its last
// writes.
class NivoraApp : public QObject {
    Q_OBJECT

public:
    // How long quitting waits for the controller's shutdown writes.
    static constexpr std::chrono::milliseconds shutdownLimit{std::chrono::seconds(5)};

    explicit NivoraApp(AppController &controller, QObject *parent = nullptr);
    // `startupSession`, the stored session read ahead of the controller,
    // gives the language and theme of the window until the controller has
    // loaded its own (and of the start-up failure screen).
    NivoraApp(AppController &controller, std::optional<AppSessionState> startupSession, QObject *parent = nullptr);
    // Stops observing and disposes the controller, if quitting did not.
    ~NivoraApp() override;

    QWidget *window() const { return m_window.get(); }
    AppRoot *root() const { return m_root; }
    void show();
    // Brings the window to the front and gives it the keyboard, restoring it
    // when minimised: another start of the application asked for it.
    void raiseWindow();

    // Disposes the controller and runs the event loop until its shutdown is
    // done or `limit` has passed. Returns whether it finished in time.
    bool disposeController(std::chrono::milliseconds limit = shutdownLimit);

private:
    void applySession();
    const AppSessionState &shownSession() const;
    void applyLanguage(const QString &localeCode);
    void onApplicationStateChanged(Qt::ApplicationState state);

    AppController &m_controller;
    std::optional<AppSessionState> m_startupSession;
    std::unique_ptr<QWidget> m_window;
    AppRoot *m_root = nullptr;
    QTranslator m_qtTranslator;
    bool m_translatorInstalled = false;
    std::optional<QString> m_appliedLocale;
    std::optional<AppThemeMode> m_appliedTheme;
    bool m_disposed = false;
};

} // namespace nivora
