#pragma once

#include <chrono>
#include <memory>
#include <optional>

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QUrl>
#include <QCoroTask>

#include "data/updates/semantic_version.h"
#include "data/updates/update_storage.h"
#include "services/transport/update_transport.h"
#include "services/updates/detached_ed25519_verifier.h"
#include "services/updates/nivora_package_verifier.h"
#include "services/updates/update_results.h"

namespace nivora {

// The byte and time limits of the update server's responses. The defaults
// are the production values; tests shorten them.
struct UpdateServiceLimits {
    qint64 manifestBytes = 512 * 1024;
    qint64 signatureBytes = 4096;
    std::chrono::milliseconds checkTimeout{5000};
    std::chrono::milliseconds packageTimeout{5000};
    qint64 uncompressedPackageBytes = NivoraPackageVerifier::defaultMaxUncompressedBytes;
};

// The client of the update server for content data: checks for a newer
// signed release, installs one atomically into the update storage, rolls
// back, and hands the content service the verified payload of each package
// of the active release.
//
// Every operation runs on the UI thread's event loop; the application
// controller runs at most one check, installation or rollback at a time. The
// service must outlive the operations it started.
class NivoraUpdateService {
public:
    // Fails with ArgumentError when the public key is not 32 bytes
    // ("publicKey") or the manifest URL is not an absolute https URL
    // ("manifestUri"). Without a transport, an HttpUpdateTransport that
    // trusts the system's authorities is made.
    NivoraUpdateService(SemanticVersion appVersion, SemanticVersion bundledDataVersion, QByteArrayView publicKey,
                        QUrl manifestUri, std::unique_ptr<UpdateStorage> storage,
                        std::unique_ptr<UpdateTransport> transport = nullptr, UpdateServiceLimits limits = {});
    ~NivoraUpdateService();
    NivoraUpdateService(const NivoraUpdateService &) = delete;
    NivoraUpdateService &operator=(const NivoraUpdateService &) = delete;

    const SemanticVersion &appVersion() const noexcept { return m_appVersion; }
    const SemanticVersion &bundledDataVersion() const noexcept { return m_bundledDataVersion; }
    const QUrl &manifestUri() const noexcept { return m_manifestUri; }

    // Fetches the manifest and its signature together, verifies the
    // signature over the bytes as received, then parses and compares. Never
    // fails: every outcome is a result.
    QCoro::Task<UpdateCheckResult> checkForUpdate();

    // Downloads and verifies every required package, one after the other,
    // then stores and activates the release and confirms it. Nothing is
    // written before every package is verified; a failed activation restores
    // the release that was active before. Never fails: every outcome is a
    // result.
    QCoro::Task<UpdateInstallResult> install(VerifiedNivoraUpdate update);

    // Swaps the active and the previous release; storage errors are raised.
    QCoro::Task<bool> rollback();
    // Whether a rollback has a release to restore (or the build's own data
    // to go back to).
    QCoro::Task<bool> canRollBack();

    // The active release, unless it is older than the build's own data.
    QCoro::Task<std::optional<StoredUpdateRelease>> readEffectiveActiveRelease();

    // The payload of one package of the effective release, verified again
    // (decompressed for gzip packages), or nothing when the build's own file
    // serves. Verification and storage errors are raised.
    QCoro::Task<std::optional<QByteArray>> readActivePackagePayload(QString packageId);

    // Closes the transport, then the storage; both are attempted and the
    // first failure is raised afterwards.
    QCoro::Task<> close();

private:
    QCoro::Task<UpdateCheckResult> check();
    QCoro::Task<UpdatePackagePayloads> downloadRequiredPackages(const VerifiedNivoraUpdate &update);
    QCoro::Task<StoredUpdateRelease> activateAndConfirm(const UpdateManifest &manifest,
                                                        const UpdatePackagePayloads &payloads);
    QCoro::Task<> restorePreviousAfterFailedActivation(std::optional<StoredUpdateRelease> previous,
                                                       const UpdateManifest &manifest);

    SemanticVersion m_appVersion;
    SemanticVersion m_bundledDataVersion;
    QUrl m_manifestUri;
    std::unique_ptr<UpdateStorage> m_storage;
    std::unique_ptr<UpdateTransport> m_transport;
    UpdateServiceLimits m_limits;
    NivoraPackageVerifier m_packageVerifier;
    DetachedEd25519Verifier m_signatureVerifier;
};

} // namespace nivora
