#pragma once

// A small content package, the loopback update server that publishes content
// releases of it and the narration catalog for it, and the three services
// wired to one another as the application wires them.

#include <coroutine>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QString>
#include <QTemporaryDir>

#include "data/content/content_package_fixture.h"
#include "data/content/quran_asset_service.h"
#include "services/addons/addon_test_support.h"
#include "services/addons/riwaya_addon_service.h"
#include "services/transport/update_transport.h"
#include "services/updates/nivora_update_service.h"
#include "data/updates/storage_file_system.h"
#include "services/updates/signed_release_fixture.h"
#include "state/controller/app_controller.h"

namespace nivora::test {

// A transport that, once told to, keeps the answers to some requests until
// release(): a test then decides what happens before they arrive. The
// requests themselves are made at once, so the answers are what the server
// served at that moment.
class HeldTransport final : public UpdateTransport {
public:
    explicit HeldTransport(std::shared_ptr<UpdateTransport> inner);

    // Answers to requests made from now on whose path contains `pathPart`
    // wait for release().
    void hold(const QString &pathPart);
    // Lets the waiting answers through and holds nothing more.
    void release();
    // Closes the inner transport; answers still held fail as a closed
    // transport's requests do.
    // Answers that arrived and are waiting.
    int waitingAnswers() const { return static_cast<int>(m_state->waiting.size()); }

    QCoro::Task<UpdateHttpResponse> get(QUrl uri, qint64 maxBytes, std::chrono::milliseconds timeout) override;
    void close() override;

private:
    struct State {
        QString pathPart;
        bool released = false;
        bool closed = false;
        std::vector<std::coroutine_handle<>> waiting;
    };
    // Points at the state, which the waiting coroutine keeps alive.
    struct Wait {
        State *state;
        bool await_ready() const noexcept { return state->released; }
        void await_suspend(std::coroutine_handle<> handle) { state->waiting.push_back(handle); }
        void await_resume() const noexcept {}
    };

    std::shared_ptr<UpdateTransport> m_inner;
    std::shared_ptr<State> m_state;
};

// The local file system for the update storage, whose changes can be refused
// as a full disk refuses them (FileOperationError "No space left on device.").
class RefusableFiles final : public StorageFileSystem {
public:
    bool refuseChanges = false;

    bool exists(const QString &path) override { return m_files.exists(path); }
    void createDirectories(const QString &path) override;
    QByteArray readFile(const QString &path, qint64 maxBytes) override { return m_files.readFile(path, maxBytes); }
    void writeFile(const QString &path, const QByteArray &bytes) override;
    void rename(const QString &from, const QString &to) override;
    void removeFile(const QString &path) override;
    void removeRecursively(const QString &path) override;

private:
    void refuseIfAsked() const;
    LocalStorageFileSystem m_files;
};

class ControllerWorld {
public:
    static const QString bundledVersion; // "1.0.0"

    // The bundled content lists the add-on files of warsh and qaloun;
    // `adjust` may change it before it is written. The narration catalog for
    // it is published at once.
    explicit ControllerWorld(const std::function<void(ContentPackageFixture &)> &adjust = {});

    // What the first verse of Hafs reads in the bundled content ("bundled")
    // and in each release.
    static std::string firstVerseOf(const QString &release);

    // Publishes content release `version`: the bundled package with the first
    // verse of Hafs changed and then `change` applied. The release carries
    // the asset manifest and the files whose bytes differ from the bundled
    // ones.
    void publishRelease(const QString &version, const std::function<void(ContentPackageFixture &)> &change = {});
    // Checks and installs the published release through the update service
    // alone, as an earlier run of the application would have.
    void installPublishedRelease();
    // The version of the service's effective release, or "bundled".
    QString activeRelease() const;

    // Publishes the catalog of warsh and qaloun for the given content data.
    void publishCatalog(const QString &dataVersion, const QString &assetManifestSha256,
                        const QString &catalogVersion = QStringLiteral("2.0.0"));
    const QString &bundledManifestSha256() const { return m_bundledManifestSha256; }

    // Catalog fetches the server answered (each fetches the signature once).
    int catalogFetches() const { return m_server.requestsFor(QStringLiteral("/riwayat/latest.json.sig")); }
    // Every request the server answered.
    int requests() const { return m_server.requestsFor(QStringLiteral("/")); }
    // Package files of content releases the server answered.
    int releaseDownloads() const { return m_server.requestsFor(QStringLiteral("/nivora/releases/")); }

    // The folder of a narration installed for the bundled content.
    QString narrationDirectory(const QString &code) const;
    // Stores the narration's active installation once more as a new one, so
    // that the earlier one becomes its backup. The service downloads nothing
    // for a narration that is installed and verifies, so this stands for the
    // second installation an earlier run made.
    void installNarrationAgain(const QString &code);

    // New services over the same folders, server and keys, as the next start
    // of the application makes them: a run's controller closes the services
    // it was given.
    void renewServices();

    QString storeDirectory() const { return m_root.filePath(QStringLiteral("store")); }
    // The root of the content update storage.
    QString updatesDirectory() const { return m_root.filePath(QStringLiteral("updates")); }
    AppController::Options options() const;

    // A controller on these services (without the add-on service when
    // `withAddons` is false), started. Its store is `storeDirectory`.
    std::unique_ptr<AppController> startController(bool withAddons = true);

private:
    QTemporaryDir m_root;
    ContentPackageFixture m_bundled;
    QString m_bundledManifestSha256;
    AddonTestServer m_server;
    SignedReleaseWriter m_releases;

public:
    std::shared_ptr<RefusableFiles> updateFiles = std::make_shared<RefusableFiles>();
    std::shared_ptr<HeldTransport> addonTransport;
    std::shared_ptr<NivoraUpdateService> updates;
    std::shared_ptr<RiwayaAddonService> addons;
    std::shared_ptr<QuranAssetService> content;
};

// Runs the event loop until the work the controller started on its own is
// over: no update check or installation runs and the catalog request ended
// with a catalog or an error.
bool settle(const AppController &controller);

} // namespace nivora::test
