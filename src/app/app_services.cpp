/*
 * Builds the application's services one after another, each step turning its own failure into a
 * logged line and an empty pointer. The version comes first, as the update and add-on services are
 * both constructed with it; these two fail independently of each other. The content service comes
 * last and is always made: it reaches the other two only through callbacks, which stay empty where
 * a service is absent. The step functions borrow the setup by reference, so it has to outlive
 * their tasks.
 */
#include "app/app_services.h"

#include <exception>
#include <utility>
#include <variant>

#include <QLoggingCategory>

#include "data/addons/io_riwaya_addon_storage.h"
#include "data/updates/io_update_storage.h"
#include "services/addons/installed_riwaya_addon_reader.h"
#include "services/transport/http_update_transport.h"
#include "state/controller/controller_log.h"
#include "ui/theme/application_font_loader.h"

namespace nivora {

namespace {

Q_LOGGING_CATEGORY(startupLog, "nivora.app")

void logUnavailable(const QString &context, const QString &reason)
{
    qCWarning(startupLog).noquote() << context + QStringLiteral(": ") + reason;
}

// Thrown inside a step when the build has no update server, so that the
// step's one failure path logs it.
struct NotConfigured : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Turns the error text that resolving can return into an exception, so a build without a server
// leaves the calling step by the same route as a storage that fails to open.
UpdateConfiguration requireConfiguration(const UpdateBuildSettings &build)
{
    auto resolved = resolveUpdateConfiguration(build);
    if (auto *reason = std::get_if<QString>(&resolved))
        throw NotConfigured(reason->toStdString());
    return std::get<UpdateConfiguration>(std::move(resolved));
}

// A plain function that hands on the opener's task. If the opener is a coroutine lambda, its
// captures live inside `setup`, which must therefore stay alive until the task is done.
QCoro::Task<std::unique_ptr<UpdateStorage>> openUpdateStorageFor(const AppServicesSetup &setup)
{
    if (setup.openUpdateStorage)
        return setup.openUpdateStorage();
    return openUpdateStorage();
}

QCoro::Task<std::unique_ptr<RiwayaAddonStorage>> openAddonStorageFor(const AppServicesSetup &setup)
{
    if (setup.openAddonStorage)
        return setup.openAddonStorage();
    return openRiwayaAddonStorage();
}

// Rethrows the stored exception to find its type: NotConfigured gives its bare message, anything
// else goes through failureText.
QString failureOf(const std::exception_ptr &failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const NotConfigured &error) {
        return QString::fromStdString(error.what());
    } catch (...) {
        return failureText(failure);
    }
}

// Takes the service by value so that the coroutine's frame keeps it alive while the read is
// suspended. Without an active release the result is empty.
QCoro::Task<std::optional<SemanticVersion>> activeReleaseVersion(std::shared_ptr<NivoraUpdateService> updates)
{
    const std::optional<StoredUpdateRelease> release = co_await updates->readEffectiveActiveRelease();
    if (!release)
        co_return std::nullopt;
    SemanticVersion version = release->manifest.releaseVersion();
    co_return version;
}

// Step 4: the update service, or none.
QCoro::Task<std::shared_ptr<NivoraUpdateService>> createUpdateService(const AppServicesSetup &setup,
                                                                       SemanticVersion appVersion)
{
    // Both are declared outside the try block because the cleanup below needs them: C++ forbids
    // co_await inside a catch handler, so the handler only keeps the exception, and logging and
    // closing follow after it.
    std::unique_ptr<UpdateStorage> storage;
    std::exception_ptr failure;
    try {
        const UpdateConfiguration configuration = requireConfiguration(setup.build);
        const SemanticVersion dataVersion = bundledNivoraDataVersion(setup.build);
        std::unique_ptr<UpdateStorage> opened = co_await openUpdateStorageFor(setup);
        storage = std::move(opened);
        // std::move is only a cast here, and the transport is built before make_shared runs. If
        // building the transport throws, `storage` still owns the opened storage and is closed
        // below.
        auto service = std::make_shared<NivoraUpdateService>(
            appVersion, dataVersion, configuration.publicKey, configuration.manifestUri, std::move(storage),
            std::make_unique<HttpUpdateTransport>(configuration.extraCaCertificates));
        co_return service;
    } catch (...) {
        failure = std::current_exception();
    }
    logUnavailable(QStringLiteral("Content updates are unavailable"), failureOf(failure));
    // Null when the failure came before the storage was open, for example with no server
    // configured; there is nothing to close then.
    if (storage) {
        try {
            co_await storage->close();
        } catch (...) {
        }
    }
    std::shared_ptr<NivoraUpdateService> none;
    co_return none;
}

// Step 5: the add-on service, or none.
QCoro::Task<std::shared_ptr<RiwayaAddonService>> createAddonService(const AppServicesSetup &setup,
                                                                     SemanticVersion appVersion)
{
    // Shared, unlike the update storage: the add-on service receives a copy, so this pointer still
    // holds the storage if constructing the service throws, and the cleanup can close it.
    std::shared_ptr<RiwayaAddonStorage> storage;
    std::exception_ptr failure;
    try {
        const UpdateConfiguration configuration = requireConfiguration(setup.build);
        std::unique_ptr<RiwayaAddonStorage> opened = co_await openAddonStorageFor(setup);
        storage = std::move(opened);
        RiwayaAddonServiceOptions options;
        options.transport = std::make_shared<HttpUpdateTransport>(configuration.extraCaCertificates);
        auto service = std::make_shared<RiwayaAddonService>(configuration.publicKey, appVersion, storage,
                                                            configuration.riwayaCatalogUri, std::move(options));
        co_return service;
    } catch (...) {
        failure = std::current_exception();
    }
    logUnavailable(QStringLiteral("Riwaya downloads are unavailable"), failureOf(failure));
    if (storage) {
        try {
            // An error while closing is dropped: the reason for the missing service is already
            // logged, and the result stays null either way.
            co_await storage->close();
        } catch (...) {
        }
    }
    std::shared_ptr<RiwayaAddonService> none;
    co_return none;
}

// The data version the add-ons of the build's own content belong to.
SemanticVersion builtInDataVersion(const AppServicesSetup &setup)
{
    // The fallback can matter: an unreadable data version makes the update step fail, but the
    // add-on step does not read it, so an add-on service may exist and its reader still needs a
    // version.
    try {
        return bundledNivoraDataVersion(setup.build);
    } catch (...) {
        return SemanticVersion::parse(QStringLiteral("1.0.0"));
    }
}

} // namespace

// `setup` is taken by value so that it lives in this coroutine's frame across every co_await,
// which the helpers' references rely on.
QCoro::Task<AppServices> createAppServices(AppServicesSetup setup)
{
    AppServices services;

    // Step 3: the application's version.
    try {
        services.appVersion = SemanticVersion::parse(setup.versionText);
    } catch (...) {
        logUnavailable(QStringLiteral("Application version is unavailable"), failureText(std::current_exception()));
    }

    // Steps 4 and 5 need the version; without it neither service exists.
    if (services.appVersion) {
        std::shared_ptr<NivoraUpdateService> updates = co_await createUpdateService(setup, *services.appVersion);
        services.updates = std::move(updates);
        std::shared_ptr<RiwayaAddonService> addons = co_await createAddonService(setup, *services.appVersion);
        services.addons = std::move(addons);
    }

    // Step 6: the content service, reading the active content update through
    // the update service and installed narrations through the add-on service.
    std::shared_ptr<AssetBundle> assets =
        setup.assets ? setup.assets : std::make_shared<FolderAssetBundle>(QStringLiteral(":"));
    // Both stay empty without an update service.
    QuranAssetService::ActivePayloadReader activePayload;
    InstalledRiwayaAddonReader::ActiveReleaseVersion releaseVersion;
    if (const std::shared_ptr<NivoraUpdateService> updates = services.updates) {
        // The callbacks capture the shared pointer, so the update service lives at least as long
        // as whoever holds them.
        activePayload = [updates](QString packageId) { return updates->readActivePackagePayload(std::move(packageId)); };
        releaseVersion = [updates] { return activeReleaseVersion(updates); };
    }
    std::shared_ptr<InstalledRiwayaAddonReader> addonReader;
    if (services.addons)
        addonReader = std::make_shared<InstalledRiwayaAddonReader>(services.addons, std::move(releaseVersion),
                                                                   builtInDataVersion(setup));
    // The content service and the add-on reader need each other. The reader is made first and its
    // callback passed in here; attach() then gives it the finished content service as a raw
    // pointer, which carries no ownership.
    services.content = std::make_shared<QuranAssetService>(std::move(assets), std::make_shared<ApplicationFontLoader>(),
                                                           std::move(activePayload),
                                                           addonReader ? addonReader->callback()
                                                                       : QuranAssetService::AddonReader{});
    if (addonReader)
        addonReader->attach(services.content.get());
    co_return services;
}

} // namespace nivora
