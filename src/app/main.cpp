// The desktop application: creates the services and the controller, shows
// the window and starts the controller.

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include <csignal>
#include <cstdio>

#include <malloc.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QEvent>
#include <QSet>
#include <QGuiApplication>
#include <QLocale>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <QCoroTask>

#include "app/app_icon.h"
#include "app/first_frame_probe.h"
#include "app/app_services.h"
#include "app/app_version.h"
#include "app/single_instance.h"
#include "app/startup_session.h"
#include "services/updates/update_configuration.h"
#include "state/controller/app_controller.h"
#include "ui/licenses/nivora_licenses.h"
#include "ui/shell/interface_fonts.h"
#include "ui/shell/nivora_app.h"

namespace {

using namespace nivora;

// What the running application is made of, destroyed in reverse order: the
// window first, then the controller, then the services.
struct RunningApplication {
    AppServices services;
    std::unique_ptr<AppController> controller;
    std::unique_ptr<NivoraApp> app;
};

// Calls `start` once the window has painted its first frame (the loading
// card), so that reading the stored state and the content, the longest part
// of the start-up, happens behind that card rather than before any frame.
// A window that is not painted soon (not exposed) does not hold it back.
class AfterFirstFrame : public QObject {
public:
    AfterFirstFrame(QWidget &window, std::function<void()> start) : QObject(&window), m_start(std::move(start))
    {
        qApp->installEventFilter(this);
        QTimer::singleShot(std::chrono::milliseconds(500), this, &AfterFirstFrame::run);
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *widget = qobject_cast<QWidget *>(watched);
        auto *window = qobject_cast<QWidget *>(parent());
        if (event->type() == QEvent::Paint && widget && window && (widget == window || window->isAncestorOf(widget)))
            QTimer::singleShot(0, this, &AfterFirstFrame::run); // after this paint has finished
        return false;
    }

private:
    void run()
    {
        if (!m_start)
            return;
        qApp->removeEventFilter(this);
        const std::function<void()> start = std::move(m_start);
        m_start = nullptr;
        start();
    }

    std::function<void()> m_start;
};

// Ends the application as closing its window does when the system asks it
// to stop (SIGTERM at the end of a desktop session, SIGINT from a terminal),
// so that the last writes still happen and the profile is released. The
// handler only writes a byte; the event loop reads it and quits.
class QuitOnStopSignal : public QObject {
public:
    explicit QuitOnStopSignal(QObject *parent) : QObject(parent)
    {
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, s_channel) != 0)
            return;
        auto *notifier = new QSocketNotifier(s_channel[1], QSocketNotifier::Read, this);
        connect(notifier, &QSocketNotifier::activated, this, [] {
            char byte = 0;
            [[maybe_unused]] const ssize_t read = ::read(s_channel[1], &byte, 1);
            QCoreApplication::quit();
        });
        struct sigaction action {};
        action.sa_handler = &QuitOnStopSignal::onSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        ::sigaction(SIGTERM, &action, nullptr);
        ::sigaction(SIGINT, &action, nullptr);
    }

private:
    static void onSignal(int)
    {
        const char byte = 1;
        [[maybe_unused]] const ssize_t written = ::write(s_channel[0], &byte, 1);
    }

    static inline int s_channel[2] = {-1, -1};
};

void nameApplication()
{
    QCoreApplication::setApplicationName(QStringLiteral("nivora"));
    QCoreApplication::setApplicationVersion(QString::fromLatin1(nivora::build_config::applicationVersion));
}

// The command line's information options, answered by a core application so
// that they need no display: the help, and the version with the Quran data
// and the profile folder. None when the command line asks for neither (all
// its other arguments go to the running application).
std::optional<int> answerInformationOptions(int argc, char *argv[])
{
    const QSet<QByteArray> information{"-h", "--help", "--help-all", "-v", "--version"};
    bool asked = false;
    for (int i = 1; i < argc && !asked; ++i)
        asked = information.contains(QByteArray(argv[i]));
    if (!asked)
        return std::nullopt;
    QCoreApplication core(argc, argv);
    nameApplication();
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Read the Quran and plan its reading."));
    parser.addHelpOption();
    const QCommandLineOption version({QStringLiteral("v"), QStringLiteral("version")},
                                     QStringLiteral("Show the version, the Quran data and the profile folder."));
    parser.addOption(version);
    parser.addPositionalArgument(QStringLiteral("arguments"),
                                 QStringLiteral("Handed to Nivora when it is already running."), QStringLiteral("[arguments...]"));
    parser.process(core);  // --help prints and ends here
    std::printf("nivora %s\nQuran data (bundled): %s\nProfile: %s\n", qPrintable(QCoreApplication::applicationVersion()),
                qPrintable(nivora::bundledNivoraDataVersion().toString()),
                qPrintable(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)));
    return 0;
}

// Steps 3 to 8 of the start-up; the first two ran in main().
QCoro::Task<> start(RunningApplication *running, AppSessionState startupSession)
{
    AppServicesSetup setup;
    setup.versionText = QCoreApplication::applicationVersion();
    AppServices services = co_await createAppServices(std::move(setup));
    running->services = std::move(services);

    running->controller = std::make_unique<AppController>(running->services.content, running->services.addons,
                                                          running->services.updates);
    running->app = std::make_unique<NivoraApp>(*running->controller, std::move(startupSession));
    FirstFrameProbe::startIfRequested(*running->app);
    running->app->show();
    AppController *controller = running->controller.get();
    new AfterFirstFrame(*running->app->window(), [controller] { controller->initialize(); });
}

} // namespace

int main(int argc, char *argv[])
{
    // Start-up reads about 4 MB of content JSON into documents and frees
    // most of them again. By default glibc hands large buffers back to the
    // system as soon as they are freed and trims the heap, so each following
    // document faults its pages in afresh. Keeping them in the heap takes
    // a sixth of the page faults and 5 to 10 % of the CPU time off the way
    // to the first frame.
    ::mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
    ::mallopt(M_TRIM_THRESHOLD, 64 * 1024 * 1024);
    ::mallopt(M_TOP_PAD, 16 * 1024 * 1024);
    // --help and --version answer without a display and end.
    if (const std::optional<int> answered = answerInformationOptions(argc, argv))
        return *answered;

    // Step 1: the toolkit.
    QApplication application(argc, argv);
    nameApplication();
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Nivora"));
    QGuiApplication::setDesktopFileName(QStringLiteral("org.nivora.Nivora"));
    QApplication::setWindowIcon(nivora::nivoraWindowIcon());

    const QString profile = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);

    // One application per profile: a later start hands its arguments to the
    // running one, which comes to the front, and ends before anything of the
    // profile is read. The lock outlives everything below.
    nivora::SingleInstance instance(profile);
    switch (instance.claim(QCoreApplication::arguments().mid(1))) {
    case nivora::SingleInstance::Outcome::handedOver:
        return 0;
    case nivora::SingleInstance::Outcome::unanswered:
        return 1;
    case nivora::SingleInstance::Outcome::first:
    case nivora::SingleInstance::Outcome::unguarded:
        break;
    }

    // Step 2: the licences; and the interface fonts of the content package,
    // before the first window.
    nivora::registerNivoraLicenses();
    nivora::registerInterfaceFonts(QStringLiteral(":"));

    RunningApplication running;
    new QuitOnStopSignal(&application);
    // No argument means anything yet: another start only brings the window
    // forward (once there is one).
    QObject::connect(&instance, &nivora::SingleInstance::activationRequested, &application, [&running] {
        if (running.app)
            running.app->raiseWindow();
    });
    // The stored session's language and theme for the first frame.
    nivora::AppSessionState startupSession = nivora::readStartupSession(profile, QLocale::system());
    QCoro::Task<> startup = start(&running, std::move(startupSession));
    return application.exec();
}
