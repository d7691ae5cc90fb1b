// The desktop application: creates the services and the controller, shows
// the window and starts the controller.

#include <chrono>
#include <functional>
#include <memory>
#include <utility>

#include <malloc.h>

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QTimer>
#include <QWidget>

#include <QCoroTask>

#include "app/app_icon.h"
#include "app/first_frame_probe.h"
#include "app/app_services.h"
#include "app/app_version.h"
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

// Steps 3 to 8 of the start-up; the first two ran in main().
QCoro::Task<> start(RunningApplication *running)
{
    AppServicesSetup setup;
    setup.versionText = QCoreApplication::applicationVersion();
    AppServices services = co_await createAppServices(std::move(setup));
    running->services = std::move(services);

    running->controller = std::make_unique<AppController>(running->services.content, running->services.addons,
                                                          running->services.updates);
    running->app = std::make_unique<NivoraApp>(*running->controller);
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
    // Step 1: the toolkit.
    QApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("nivora"));
    QCoreApplication::setApplicationVersion(QString::fromLatin1(nivora::build_config::applicationVersion));
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Nivora"));
    QGuiApplication::setDesktopFileName(QStringLiteral("org.nivora.Nivora"));
    QApplication::setWindowIcon(nivora::nivoraWindowIcon());

    // Step 2: the licences; and the interface fonts of the content package,
    // before the first window.
    nivora::registerNivoraLicenses();
    nivora::registerInterfaceFonts(QStringLiteral(":"));

    RunningApplication running;
    QCoro::Task<> startup = start(&running);
    return application.exec();
}
