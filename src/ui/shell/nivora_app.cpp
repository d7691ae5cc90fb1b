/*
 * Builds the top-level window around an AppRoot and ties both to the controller. A change signal
 * leads to applySession, which picks the session to show and reapplies language or theme where it
 * differs from what was last applied. Leaving the active state starts a flush that nobody waits
 * for, while quitting or destruction goes through disposeController, which waits in a local event
 * loop. The m_disposed flag links the two: once disposal has begun, no further flush starts.
 */
#include "ui/shell/nivora_app.h"

#include <utility>

#include <QApplication>
#include <QEventLoop>
#include <QLibraryInfo>
#include <QLocale>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

#include "l10n/app_strings.h"
#include "state/controller/app_controller.h"
#include "ui/shell/app_root.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/theme_transition.h"
#include "ui/shell/shell_log.h"
#include "ui/widgets/accessible_roles.h"
#include "ui/widgets/input_policy.h"

namespace nivora {

namespace {

constexpr QSize defaultWindowSize(1200, 800);
constexpr QSize minimumWindowSize(360, 480);

// Nobody awaits this task, so an exception from the flush is caught and logged here; no caller
// would receive it.
QCoro::Task<> flushController(AppController *controller)
{
    try {
        co_await controller->flush();
    } catch (...) {
        logAppFailure(QStringLiteral("Failed to flush application state"), std::current_exception());
    }
}

// Shared by the shutdown and the wait for it, which may give up first.
struct Shutdown {
    bool done = false;
    // Becomes null when the waiting function returns and its local loop is destroyed, so a
    // shutdown that ends late has no loop to quit.
    QPointer<QEventLoop> loop;
};

QCoro::Task<> disposeAndSignal(AppController *controller, std::shared_ptr<Shutdown> shutdown)
{
    co_await controller->dispose();
    shutdown->done = true;
    if (shutdown->loop)
        shutdown->loop->quit();
}

} // namespace

NivoraApp::NivoraApp(AppController &controller, QObject *parent) : NivoraApp(controller, std::nullopt, parent) {}

NivoraApp::NivoraApp(AppController &controller, std::optional<AppSessionState> startupSession, QObject *parent)
    : QObject(parent), m_controller(controller), m_startupSession(std::move(startupSession)),
      m_window(std::make_unique<QWidget>())
{
    installInputPolicy();
    m_window->setObjectName(QStringLiteral("nivoraWindow"));
    setAccessibleRole(m_window.get(), QAccessible::Window);
    m_window->setMinimumSize(minimumWindowSize);
    m_window->resize(defaultWindowSize);
    auto *layout = new QVBoxLayout(m_window.get());
    layout->setContentsMargins(0, 0, 0, 0);

    // The session's language and theme apply before the root is built, so
    // that the first frame already has them.
    connect(&controller, &AppController::changed, this, [this] { applySession(); });
    applySession();
    m_root = new AppRoot(controller, m_window.get(), m_startupSession);
    layout->addWidget(m_root);

    connect(qApp, &QGuiApplication::applicationStateChanged, this, &NivoraApp::onApplicationStateChanged);
    connect(qApp, &QCoreApplication::aboutToQuit, this, [this] { disposeController(); });
}

NivoraApp::~NivoraApp()
{
    // Quit and state signals are cut off first. The root is a child of the window, so it goes
    // before the controller it was given is disposed.
    disconnect(qApp, nullptr, this, nullptr);
    m_window.reset();
    disposeController();
    if (m_translatorInstalled)
        QCoreApplication::removeTranslator(&m_qtTranslator);
}

void NivoraApp::show()
{
    m_window->show();
}

void NivoraApp::raiseWindow()
{
    // Clears just the minimised bit, so a window that was maximised before being minimised comes
    // back maximised.
    m_window->setWindowState(m_window->windowState() & ~Qt::WindowMinimized);
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
}

bool NivoraApp::disposeController(std::chrono::milliseconds limit)
{
    if (m_disposed)
        return true;
    // Set before the loop below runs: a call made from an event handled in that loop returns at
    // once instead of starting a second disposal.
    m_disposed = true;
    auto shutdown = std::make_shared<Shutdown>();
    QEventLoop loop;
    shutdown->loop = &loop;
    disposeAndSignal(&m_controller, shutdown);
    // The task runs at once up to its first suspension, so disposal may already be over here. Its
    // quit() would then have come before exec(), and entering the loop would mean waiting for the
    // whole limit.
    if (!shutdown->done) {
        QTimer::singleShot(limit, &loop, &QEventLoop::quit);
        loop.exec();
    }
    if (!shutdown->done)
        qCWarning(appLog).noquote() << QStringLiteral("The controller did not shut down within %1 ms")
                                           .arg(static_cast<qlonglong>(limit.count()));
    return shutdown->done;
}

void NivoraApp::onApplicationStateChanged(Qt::ApplicationState state)
{
    if (state != Qt::ApplicationInactive && state != Qt::ApplicationSuspended && state != Qt::ApplicationHidden)
        return;
    // Before start-up has loaded the stored session there is nothing of the
    // user's to write, and writing the default session would replace it.
    if (m_disposed || m_controller.isDisposed() || m_controller.isLoading())
        return;
    flushController(&m_controller);
}

const AppSessionState &NivoraApp::shownSession() const
{
    // The start-up session counts while the controller is loading or after its start-up failed.
    // Once loading succeeds, or when no such session was given, the controller's own session is
    // used.
    const bool loaded = !m_controller.isLoading() && !m_controller.startupError();
    return m_startupSession && !loaded ? *m_startupSession : m_controller.session();
}

void NivoraApp::applySession()
{
    const AppSessionState &session = shownSession();
    const QString localeCode = QString::fromStdString(session.localeCode);
    // Both applied values start empty, so the first call sets language and theme in any case.
    if (m_appliedLocale != localeCode) {
        m_appliedLocale = localeCode;
        applyLanguage(localeCode);
    }
    if (m_appliedTheme != session.themeMode) {
        m_appliedTheme = session.themeMode;
        const AppThemeMode mode = session.themeMode;
        ThemeTransition::run(m_window.get(), [mode] { AppTheme::apply(mode); });
    }
}

void NivoraApp::applyLanguage(const QString &localeCode)
{
    const AppStrings strings = AppStrings::forLocale(localeCode);
    const QLocale locale(strings.languageCode());
    QLocale::setDefault(locale);
    QGuiApplication::setLayoutDirection(strings.isArabic() ? Qt::RightToLeft : Qt::LeftToRight);

    // Qt's own texts (standard buttons and dialogs) in the same language.
    if (m_translatorInstalled) {
        QCoreApplication::removeTranslator(&m_qtTranslator);
        m_translatorInstalled = false;
    }
    // Qt's source texts are English and need no translation file. For Arabic this looks for a name
    // such as qtbase_ar; if loading fails, the flag stays false and Qt's texts remain in English.
    if (strings.languageCode() != QLatin1String("en")
        && m_qtTranslator.load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                               QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        m_translatorInstalled = QCoreApplication::installTranslator(&m_qtTranslator);

    m_window->setWindowTitle(strings.t(QStringLiteral("appTitle")));
    m_window->setLocale(locale);
}

} // namespace nivora
