/*
 * Writes a small content package to a temporary folder, hashes its manifest and publishes a
 * narration catalog bound to that hash, then builds the update, add-on and content services over
 * the same folders and server. Releases are made by copying the bundled documents, changing them
 * and serving the files that came out different. Because state lives on disk and on the server,
 * renewServices() can replace the service objects while earlier installations stay in place. The
 * asynchronous calls are waited for here, so tests can use the world step by step. HeldTransport
 * and RefusableFiles let a test delay answers or make storage changes fail at a chosen moment.
 */
#include "state/controller/controller_release_fixture.h"

#include <stdexcept>
#include <utility>

#include <QSslCertificate>
#include <QStringList>
#include <QTimer>

#include "data/addons/io_riwaya_addon_storage.h"
#include "data/bytes/sha256.h"
#include "data/content/asset_bundle.h"
#include "data/content/package_ids.h"
#include "data/updates/io_update_storage.h"
#include "engine/errors.h"
#include "services/addons/installed_riwaya_addon_reader.h"
#include "services/addons/riwaya_catalog_publisher.h"
#include "services/addons/test_narrations.h"
#include "services/transport/http_update_transport.h"
#include "state/controller/controller_test_support.h"
#include "support/https_server/test_certificates.h"
#include "support/qt/wait_for_task.h"
#include "ui/theme/application_font_loader.h"

namespace nivora::test {

namespace {

const QString kManifestPath = QStringLiteral("quran/manifest.json");

// The files of the package that a content release may replace.
const QStringList kReplaceableFiles = {
    kManifestPath,
    QStringLiteral("quran/common.json.gz"),
    QStringLiteral("quran/riwaya_hafs.json.gz"),
    QStringLiteral("quran/reader_divisions.json"),
    QStringLiteral("quran/ready_plans.json"),
    QStringLiteral("quran/ready_plan_khatma_7_days.json.gz"),
    QStringLiteral("quran/default_plan_hafs.json.gz"),
    QStringLiteral("quran/baseline_hafs.json.gz"),
};

// The order of the checks matters, since whatever matches neither of the first two groups counts
// as a plan. So quran/riwaya_hafs.json.gz gives "riwaya", quran/common.json.gz gives "common", and
// quran/baseline_hafs.json.gz falls through to "plan".
QString roleOf(const QString &path)
{
    if (path.startsWith(QLatin1String("quran/riwaya_")))
        return QStringLiteral("riwaya");
    if (path == kManifestPath || path == QLatin1String("quran/common.json.gz")
        || path == QLatin1String("quran/reader_divisions.json"))
        return QStringLiteral("common");
    return QStringLiteral("plan");
}

SemanticVersion version(const QString &text)
{
    return SemanticVersion::parse(text);
}

QString serverRootOf(const AddonTestServer &server)
{
    // chop() removes as many characters as the suffix has and does not compare them, so this
    // relies on the catalog directory ending in exactly this path.
    QString root = server.catalogDirectory();
    root.chop(QStringLiteral("/v1/apps/nivora/riwayat").size());
    return root;
}

// Copies the documents but not the folder, so writing `to` leaves the files of `from` alone. A
// document field missing from this list would keep the value `to` already had, and the release
// could then differ from the bundled package by accident.
void copyDocuments(const ContentPackageFixture &from, ContentPackageFixture &to)
{
    to.common = from.common;
    to.hafs = from.hafs;
    to.readerDivisions = from.readerDivisions;
    to.readyPlans = from.readyPlans;
    to.readyPlan = from.readyPlan;
    to.defaultPlan = from.defaultPlan;
    to.baseline = from.baseline;
    to.manifestCounts = from.manifestCounts;
    to.extraManifestEntries = from.extraManifestEntries;
}

// Gives nullopt when no release is in effect, which means the bundled content is in use. The
// service is taken by value so that the coroutine's own copy keeps it alive across the co_await.
QCoro::Task<std::optional<SemanticVersion>> effectiveReleaseVersion(std::shared_ptr<NivoraUpdateService> updates)
{
    const std::optional<StoredUpdateRelease> release = co_await updates->readEffectiveActiveRelease();
    if (!release)
        co_return std::nullopt;
    SemanticVersion active = release->manifest.releaseVersion();
    co_return active;
}

} // namespace

HeldTransport::HeldTransport(std::shared_ptr<UpdateTransport> inner)
    : m_inner(std::move(inner)), m_state(std::make_shared<State>())
{
}

void HeldTransport::hold(const QString &pathPart)
{
    // The path part is replaced, not added to, so one pattern is in force at a time. Requests
    // already under way keep the decision made when they started.
    m_state->pathPart = pathPart;
    m_state->released = false;
}

void HeldTransport::release()
{
    // Set before the waiting list is emptied: an answer still on its way then finds await_ready()
    // true and passes without suspending, instead of joining a list that nobody would resume.
    m_state->released = true;
    m_state->pathPart.clear();
    // The list is swapped for an empty one first, so each handle is resumed once. Resuming goes
    // through the event loop, so the waiting requests continue after the caller of release() has
    // returned to it and not inside this call.
    for (std::coroutine_handle<> handle : std::exchange(m_state->waiting, {}))
        QTimer::singleShot(0, [handle] { handle.resume(); });
}

QCoro::Task<UpdateHttpResponse> HeldTransport::get(QUrl uri, qint64 maxBytes, std::chrono::milliseconds timeout)
{
    // Local copies live in the coroutine frame, so the state and the inner transport outlive this
    // object if it is destroyed while the request is suspended.
    const std::shared_ptr<State> state = m_state;
    const std::shared_ptr<UpdateTransport> inner = m_inner;
    // Decided before the first co_await, so a hold() made later does not catch this request. An
    // empty path part must be ruled out because contains() is true for an empty string, which
    // would hold all requests.
    const bool held = !state->released && !state->pathPart.isEmpty() && uri.path().contains(state->pathPart);
    UpdateHttpResponse response = co_await inner->get(std::move(uri), maxBytes, timeout);
    if (held) {
        Wait wait{state.get()};
        co_await wait;
        // Looked at after the wait, because close() also wakes the held answers; the response that
        // did arrive is then dropped in favour of the error.
        if (state->closed)
            throw StateError("The update transport is closed.");
    }
    co_return response;
}

void HeldTransport::close()
{
    // Marked closed before the release, so the coroutines that release() wakes see the flag and
    // throw instead of delivering their answers.
    m_state->closed = true;
    release();
    m_inner->close();
}

// Called by each changing operation before it reaches the real file system, so a refused change
// leaves the disk as it was. Reading and exists() do not ask, so stored data stays readable while
// changes are refused.
void RefusableFiles::refuseIfAsked() const
{
    if (refuseChanges)
        throw FileOperationError("No space left on device.");
}

void RefusableFiles::createDirectories(const QString &path)
{
    refuseIfAsked();
    m_files.createDirectories(path);
}

void RefusableFiles::writeFile(const QString &path, const QByteArray &bytes)
{
    refuseIfAsked();
    m_files.writeFile(path, bytes);
}

void RefusableFiles::rename(const QString &from, const QString &to)
{
    refuseIfAsked();
    m_files.rename(from, to);
}

void RefusableFiles::removeFile(const QString &path)
{
    refuseIfAsked();
    m_files.removeFile(path);
}

void RefusableFiles::removeRecursively(const QString &path)
{
    refuseIfAsked();
    m_files.removeRecursively(path);
}

const QString ControllerWorld::bundledVersion = QStringLiteral("1.0.0");

// The initialisers depend on the order of the members in the class: m_root comes before m_bundled,
// which needs its path, and m_server before m_releases, which writes under the server's root.
ControllerWorld::ControllerWorld(const std::function<void(ContentPackageFixture &)> &adjust)
    : m_bundled(m_root.filePath(QStringLiteral("content"))), m_releases(serverRootOf(m_server))
{
    if (!m_root.isValid())
        throw std::runtime_error("no temporary directory");

    for (const QString &code : {QStringLiteral("warsh"), QStringLiteral("qaloun")}) {
        const RiwayaAddonSource addon{code, testNarrationPackage(code), testNarrationFont(code)};
        // The manifest entries come from the same test package and font that the code stands for,
        // so they have to be in the bundled manifest before it is written and hashed.
        for (const Json &entry : riwayaAddonAssetManifestEntries(addon))
            m_bundled.extraManifestEntries.push_back(entry);
    }
    m_bundled.hafs["ayahs"][0][9] = firstVerseOf(QStringLiteral("bundled"));
    // The rukus start and end on verses that the small Hafs text has.
    m_bundled.readerDivisions["divisions"][0]["ranges"] = Json::parse("[[1, 1, 1, 6], [2, 7, 114, 6]]");
    // Runs after the defaults, so it can override them, and before write(), so its changes are
    // covered by the manifest hash.
    if (adjust)
        adjust(m_bundled);
    m_bundled.write();
    // The hash is taken from the written file, and the catalog is published with it. Changing the
    // bundled package after this point would leave the catalog tied to the old manifest.
    m_bundledManifestSha256 = sha256Hex(m_bundled.read(kManifestPath));
    publishCatalog(bundledVersion, m_bundledManifestSha256);
    renewServices();
}

// The update service is made first because the reader and the content service both call it.
// Assigning the members drops this object's hold on the previous services, but a controller that
// was given them keeps its own.
void ControllerWorld::renewServices()
{
    addonTransport = std::make_shared<HeldTransport>(testTransport());
    updates = std::make_shared<NivoraUpdateService>(
        version(QStringLiteral("1.0.0")), version(bundledVersion), m_releases.publicKey(),
        m_server.https().url(SignedReleaseWriter::manifestPath),
        std::make_unique<IoUpdateStorage>(m_root.filePath(QStringLiteral("updates")), updateFiles),
        std::make_unique<HttpUpdateTransport>(QList<QSslCertificate>{TestCertificates::instance().authority()}));
    addons = std::make_shared<RiwayaAddonService>(
        m_server.key().publicKey, version(QStringLiteral("1.0.0")),
        std::make_shared<IoRiwayaAddonStorage>(m_root.filePath(QStringLiteral("addons"))), m_server.catalogUri(),
        RiwayaAddonServiceOptions{addonTransport, std::chrono::milliseconds(5)});

    // As the application wires them: the content service reads the files of
    // the active release through the update service, and the add-ons
    // installed for the content and data version in use.
    const std::shared_ptr<NivoraUpdateService> service = updates;
    // The lambdas hold `service`, not this object, so a content service from before a renewal goes
    // on asking the update service it was built with.
    auto reader = std::make_shared<InstalledRiwayaAddonReader>(
        addons, [service] { return effectiveReleaseVersion(service); }, version(bundledVersion));
    content = std::make_shared<QuranAssetService>(
        std::make_shared<FolderAssetBundle>(m_bundled.root()), std::make_shared<ApplicationFontLoader>(),
        [service](QString packageId) { return service->readActivePackagePayload(std::move(packageId)); },
        reader->callback());
    // The two need each other: the content service takes the reader's callback when it is built,
    // so the reader can be given the content service only afterwards.
    reader->attach(content.get());
}

// For "warsh" this is addons/versions/1.0.0/warsh under the temporary folder.
QString ControllerWorld::narrationDirectory(const QString &code) const
{
    return m_root.filePath(QStringLiteral("addons/versions/") + bundledVersion + u'/' + code);
}

void ControllerWorld::installNarrationAgain(const QString &code)
{
    // A separate storage object over the folder the add-on service uses, so the installation is
    // repeated on disk without going through the service.
    IoRiwayaAddonStorage storage(m_root.filePath(QStringLiteral("addons")));
    const std::optional<StoredRiwayaAddon> installed = waitForTask(storage.readAddon(version(bundledVersion), code));
    if (!installed)
        throw std::runtime_error("no installed narration to install again: " + code.toStdString());
    waitForTask(storage.installAtomically(version(bundledVersion), code, *installed));
}

// Gives each release a text of its own, so a test can tell from the first verse which content was
// loaded: "1.1.0" gives "verse of release 1.1.0".
std::string ControllerWorld::firstVerseOf(const QString &release)
{
    return release == QLatin1String("bundled") ? std::string("verse of the bundled content")
                                               : "verse of release " + release.toStdString();
}

void ControllerWorld::publishRelease(const QString &releaseVersion,
                                     const std::function<void(ContentPackageFixture &)> &change)
{
    // Each release version has its own folder, so the bundled files stay unchanged and can serve
    // as the reference for the comparison below.
    ContentPackageFixture release(m_root.filePath(QStringLiteral("release-") + releaseVersion));
    copyDocuments(m_bundled, release);
    release.hafs["ayahs"][0][9] = firstVerseOf(releaseVersion);
    // Applied after the first verse is set, so a test can replace that text too.
    if (change)
        change(release);
    release.write();

    QList<ReleaseFile> files;
    for (const QString &path : kReplaceableFiles) {
        const QByteArray bytes = release.read(path);
        // The manifest is sent even when it is identical; other files are left out when their
        // bytes match. With no further change, the new first verse is what makes
        // quran/riwaya_hafs.json.gz differ.
        if (path != kManifestPath && bytes == m_bundled.read(path))
            continue;
        ReleaseFile file;
        // Dereferenced without a check, so a path added to kReplaceableFiles must have a package
        // id.
        file.id = *packageIdForAssetPath(path);
        file.role = roleOf(path);
        // The version is part of the path, for example releases/1.1.0/quran/riwaya_hafs.json.gz,
        // so files of different releases do not overwrite one another on the server.
        file.path = QStringLiteral("releases/") + releaseVersion + u'/' + path;
        file.served = bytes;
        file.gzip = path.endsWith(QLatin1String(".gz"));
        if (file.role == QLatin1String("riwaya"))
            file.riwayaCode = QStringLiteral("hafs");
        files.append(file);
    }
    m_releases.publish(releaseVersion, files);
}

void ControllerWorld::installPublishedRelease()
{
    const UpdateCheckResult checked = waitForTask(updates->checkForUpdate());
    // The status is tested before update() is dereferenced. Throwing here stops a test whose setup
    // failed, instead of letting it go on with the bundled content.
    if (checked.status() != UpdateCheckStatus::updateAvailable)
        throw std::runtime_error("no release to install: " + updateCheckStatusName(checked.status()).toStdString());
    const UpdateInstallResult installed = waitForTask(updates->install(*checked.update()));
    if (installed.status() != UpdateInstallStatus::installed)
        throw std::runtime_error("the release was not installed: " + installed.failure()->toString().toStdString());
}

QString ControllerWorld::activeRelease() const
{
    const std::optional<StoredUpdateRelease> release = waitForTask(updates->readEffectiveActiveRelease());
    return release ? release->manifest.releaseVersion().toString() : QStringLiteral("bundled");
}

// The version and hash are parameters so that a test can also publish a catalog for a content
// release, not just for the bundled package as the constructor does.
void ControllerWorld::publishCatalog(const QString &dataVersion, const QString &assetManifestSha256,
                                     const QString &catalogVersion)
{
    m_server.publish(testCatalogRelease({QStringLiteral("warsh"), QStringLiteral("qaloun")}, dataVersion,
                                        assetManifestSha256, catalogVersion));
}

// The store folder is the same on each call, so a controller started later reads what an earlier
// one saved.
AppController::Options ControllerWorld::options() const
{
    return controllerOptions(storeDirectory());
}

std::unique_ptr<AppController> ControllerWorld::startController(bool withAddons)
{
    auto controller = std::make_unique<AppController>(content, withAddons ? addons : nullptr, updates, options());
    waitForTask(controller->initialize());
    // initialize() can return while the update check and the catalog request still run, so these
    // are waited for as well. A start-up that failed counts as settled: the controller is returned
    // and the test can look at its startupError().
    if (!settle(*controller))
        throw std::runtime_error("the controller's own update check or catalog request did not end");
    return controller;
}

bool settle(const AppController &controller)
{
    // The result is that of waitUntil(), so a caller has to check it; false means the work was not
    // seen to end.
    return waitUntil([&controller] {
        if (controller.isLoading())
            return false;
        // Checked before the rest because after a failed start the catalog may never get a value
        // or an error, and waiting for one would not end.
        if (controller.startupError())
            return true;
        const bool updatesIdle = !controller.isCheckingForUpdate() && !controller.isInstallingUpdate();
        const bool catalogEnded =
            !controller.hasAddonService() || controller.riwayaCatalog().has_value() || controller.riwayaError();
        return updatesIdle && catalogEnded && !controller.installingRiwayaCode();
    });
}

} // namespace nivora::test
