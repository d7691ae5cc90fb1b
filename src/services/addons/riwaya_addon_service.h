#pragma once

#include <chrono>
#include <map>
#include <memory>
#include <optional>

#include <QByteArray>
#include <QByteArrayView>
#include <QSet>
#include <QString>
#include <QUrl>
#include <QCoroTask>

#include "data/addons/riwaya_addon_storage.h"
#include "data/addons/riwaya_catalog.h"
#include "data/async/shared_flight.h"
#include "data/updates/semantic_version.h"
#include "services/addons/riwaya_addon_package_verifier.h"
#include "services/transport/update_transport.h"
#include "services/updates/detached_ed25519_verifier.h"

namespace nivora {

// A catalog whose signature was verified, with the exact bytes that were.
struct VerifiedRiwayaCatalog {
    RiwayaCatalogManifest manifest;
    QByteArray catalogBytes;
    QByteArray signatureBytes;
};

// An installed add-on that passed every check on this read.
struct InstalledRiwayaAddon {
    // The entry of the verified catalog stored beside the packages.
    RiwayaAddonCatalogEntry entry;
    // The text package exactly as stored, still gzip-compressed.
    QByteArray textBytes;
    QByteArray fontBytes;
};

// The narration catalog's path on the update server.
inline const QString kRiwayaCatalogPath = QStringLiteral("/v1/apps/nivora/riwayat/latest.json");

// The catalog's URL on the same server (scheme, host and port) as another
// URL of it, such as the update manifest's.
QUrl riwayaCatalogUriOn(const QUrl &serverUri);

struct RiwayaAddonServiceOptions {
    // The HTTP client; an HttpUpdateTransport of the service's own when empty.
    std::shared_ptr<UpdateTransport> transport;
    // The pause before the one retry of a failed catalog fetch.
    std::chrono::milliseconds catalogRetryDelay{350};
};

// Client of the update server for narration add-ons: fetches the signed
// catalog, installs an add-on's text and font into the add-on storage, and
// reads installed add-ons back, verifying them completely on every read. An
// add-on is usable only with the exact content data it was published for: the
// data release version and the asset manifest's digest must both match.
//
// All operations run on one thread's event loop. One catalog fetch serves
// every caller that asks while it runs, and installations of the same add-on
// from the same catalog are joined. The service must outlive its operations.
class RiwayaAddonService {
public:
    static constexpr qint64 catalogByteLimit = 262'144;
    static constexpr qint64 signatureByteLimit = 4'096;
    static constexpr std::chrono::seconds catalogTimeLimit{8};
    static constexpr std::chrono::seconds packageTimeLimit{120};

    // Fails with ArgumentError when the key is not 32 bytes ("publicKey")
    // or the catalog URL is not an absolute https URL ("catalogUri").
    RiwayaAddonService(QByteArrayView publicKey, SemanticVersion appVersion, std::shared_ptr<RiwayaAddonStorage> storage,
                       QUrl catalogUri, RiwayaAddonServiceOptions options = {});

    const SemanticVersion &appVersion() const noexcept { return m_appVersion; }
    const QUrl &catalogUri() const noexcept { return m_catalogUri; }

    // The signed catalog, compatible with the given content data; raises
    // otherwise. A failed fetch is retried once. A response that runs out of
    // time is an UpdateException with the code timeout.
    QCoro::Task<VerifiedRiwayaCatalog> fetchVerifiedCatalog(QString assetManifestSha256,
                                                           SemanticVersion dataReleaseVersion);
    // Downloads, verifies and stores the narration's add-on from the given
    // catalog (verified again first), then reads it back. An add-on already
    // installed that verifies is returned without a download.
    QCoro::Task<InstalledRiwayaAddon> install(QString code, QString assetManifestSha256,
                                              SemanticVersion dataReleaseVersion, VerifiedRiwayaCatalog catalog);
    // The installed add-on, or nothing. Falls back to the backup installation
    // (and makes it active) when the active one fails verification; raises
    // RiwayaAddonException when stored data exist but none can be used.
    QCoro::Task<std::optional<InstalledRiwayaAddon>> readInstalled(QString code, QString assetManifestSha256,
                                                                   SemanticVersion dataReleaseVersion);
    // Narrations whose installed add-on verifies; a bad add-on is left out.
    QCoro::Task<QSet<QString>> installedCodes(QString assetManifestSha256, SemanticVersion dataReleaseVersion);
    // Closes the transport, then the storage; both are attempted and the
    // first failure is raised.
    QCoro::Task<> close();

private:
    struct CatalogFlight {
        quint64 id;
        SharedFlight<VerifiedRiwayaCatalog> flight;
    };
    struct Installation {
        quint64 id;
        SharedFlight<InstalledRiwayaAddon> flight;
    };

    void requireCompatible(const RiwayaCatalogManifest &manifest, const SemanticVersion &dataReleaseVersion,
                           const QString &assetManifestSha256) const;
    static const RiwayaAddonCatalogEntry &entryOrThrow(const RiwayaCatalogManifest &manifest, const QString &code);

    QCoro::Task<VerifiedRiwayaCatalog> fetchCatalogWithRetry();
    QCoro::Task<VerifiedRiwayaCatalog> fetchCatalogOnce();
    QCoro::Task<VerifiedRiwayaCatalog> verifyCatalogDocuments(QByteArray catalogBytes, QByteArray signatureBytes);
    QCoro::Task<RiwayaCatalogManifest> reverifyPinnedCatalog(VerifiedRiwayaCatalog catalog,
                                                             SemanticVersion dataReleaseVersion,
                                                             QString assetManifestSha256);
    QCoro::Task<InstalledRiwayaAddon> installNow(QString code, QString assetManifestSha256,
                                                 SemanticVersion dataReleaseVersion, VerifiedRiwayaCatalog catalog);
    QCoro::Task<QByteArray> download(RiwayaAddonPackage package);
    void requireSafePackageUri(const QUrl &uri) const;
    QCoro::Task<InstalledRiwayaAddon> verifyStored(QString code, StoredRiwayaAddon stored,
                                                   QString assetManifestSha256, SemanticVersion dataReleaseVersion);

    SemanticVersion m_appVersion;
    std::shared_ptr<RiwayaAddonStorage> m_storage;
    RiwayaAddonPackageVerifier m_packages;
    QUrl m_catalogUri;
    DetachedEd25519Verifier m_signatures;
    std::shared_ptr<UpdateTransport> m_transport;
    std::chrono::milliseconds m_retryDelay;

    std::optional<CatalogFlight> m_catalogFetch;
    std::map<QString, Installation> m_installations;
    quint64 m_lastFlightId = 0;
};

} // namespace nivora
