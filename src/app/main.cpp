// The desktop application: creates the services and the controller, shows
// the window and starts the controller.

#include <memory>
#include <utility>

#include <QApplication>
#include <QCoreApplication>
#include <QGuiApplication>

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
    running->controller->initialize();
}

} // namespace

int main(int argc, char *argv[])
{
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
