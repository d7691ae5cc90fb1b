/*
 * Moves content data from the update server into local storage and back out to readers, with each
 * step resting on the one before. A check proves the manifest's signature and returns the manifest
 * with its URL; installation takes that pair, proves each required package against the manifest's
 * entries, and only then lets the storage switch releases. Reading a payload repeats the package
 * proof with the stored manifest. The storage holds the state these operations share, so the
 * active release is read from it afresh each time. Check and install turn exceptions into results,
 * while rollback, reads and close let them reach the caller.
 */
#include "services/updates/nivora_update_service.h"

#include <algorithm>
#include <coroutine>
#include <exception>
#include <utility>
#include <vector>

#include <QStringList>

#include "data/updates/update_manifest_exception.h"
#include "engine/errors.h"
#include "services/transport/close_transport_then_storage.h"
#include "services/transport/http_update_transport.h"

namespace nivora {

namespace {

// Two requests in flight at the same time. Awaiting settled() resumes as
// soon as one of them fails or both have answered; take() then rethrows the
// first failure or hands over both responses. A request that is still
// running when the pair goes away finishes on its own.
class ConcurrentRequests {
public:
    // QCoro tasks start running when they are created, so both requests are already under way here
    // and neither waits for the other.
    ConcurrentRequests(QCoro::Task<UpdateHttpResponse> first, QCoro::Task<UpdateHttpResponse> second)
        : m_state(std::make_shared<State>())
    {
        // Each collector runs inside this constructor up to its first real suspension, so the
        // state must exist before this line and may already be settled after it.
        m_collectors.push_back(collect(m_state, std::move(first), 0));
        m_collectors.push_back(collect(m_state, std::move(second), 1));
    }

private:
    struct State {
        std::optional<UpdateHttpResponse> responses[2];
        std::exception_ptr failure;
        int pending = 2;
        // Holds one coroutine at most: a second await before settling would overwrite the first
        // handle, which would then never be resumed.
        std::coroutine_handle<> waiting;

        // A failure settles the pair even while pending is still 1, so one failed request does not
        // have to wait for the other's answer or timeout.
        bool settled() const { return failure || pending == 0; }
    };

public:
    struct Awaiter {
        std::shared_ptr<State> state;
        // Skips the suspension when the pair has settled already. Without this the awaiting
        // coroutine could sleep forever, because no collector would be left to resume it.
        bool await_ready() const noexcept { return state->settled(); }
        void await_suspend(std::coroutine_handle<> awaiting) noexcept { state->waiting = awaiting; }
        void await_resume() const noexcept {}
    };

    Awaiter settled() const { return Awaiter{m_state}; }

    // Call it once, and only after settled() has been awaited, since the responses are moved out.
    std::pair<UpdateHttpResponse, UpdateHttpResponse> take()
    {
        // The failure has to be looked at first: after one, a response slot can be empty, and
        // dereferencing it would be undefined.
        if (m_state->failure)
            std::rethrow_exception(m_state->failure);
        return {std::move(*m_state->responses[0]), std::move(*m_state->responses[1])};
    }

private:
    // The state comes in by value so that the coroutine frame shares its ownership. A request that
    // answers after the pair is gone still writes into live memory, and being static the function
    // has no pointer to the pair itself.
    static QCoro::Task<> collect(std::shared_ptr<State> state, QCoro::Task<UpdateHttpResponse> request, int slot)
    {
        try {
            UpdateHttpResponse response = co_await request;
            state->responses[slot] = std::move(response);
        } catch (...) {
            // The first failure wins. A later one is dropped, as the waiting coroutine has been
            // told of the first by then.
            if (!state->failure)
                state->failure = std::current_exception();
        }
        // The count drops on success and failure alike, and before the test below. If the first
        // request fails, pending is 1 and the waiter resumes; when the second ends, pending is 0
        // but the handle is already null, so nothing is resumed twice.
        --state->pending;
        if (state->waiting && state->settled())
            std::exchange(state->waiting, nullptr).resume();
    }

    std::shared_ptr<State> m_state;
    std::vector<QCoro::Task<>> m_collectors;
};

// The manifest URL with ".sig" appended to its path; all else stays.
QUrl signatureUriOf(const QUrl &manifestUri)
{
    QUrl uri = manifestUri;
    // The path is read encoded and set in tolerant mode so that existing escapes survive:
    // "/a%20b.json" becomes "/a%20b.json.sig". The default decoded mode would take the percent
    // sign literally and give "%2520".
    uri.setPath(manifestUri.path(QUrl::FullyEncoded) + QStringLiteral(".sig"), QUrl::TolerantMode);
    return uri;
}

// The display form leaves out any password of the URL.
void requireOk(const UpdateHttpResponse &response, const QUrl &uri)
{
    // Only 200 passes; other success codes such as 204 or 206 are refused too, since a whole body
    // is needed.
    if (response.statusCode != 200) {
        throw UpdateException(UpdateFailureCode::httpStatus, QStringLiteral("Update server returned HTTP %1 for %2.")
                                                                 .arg(response.statusCode)
                                                                 .arg(uri.toDisplayString()));
    }
}

UpdateManifest decodeManifest(const QByteArray &bytes)
{
    try {
        return UpdateManifest::decode(bytes);
    } catch (const UpdateManifestException &error) {
        // An unsupported schema keeps a code of its own, apart from a manifest that is simply
        // malformed. The decoder's exception travels along as the cause.
        const UpdateFailureCode code = error.code() == UpdateManifestErrorCode::unsupportedSchema
                                           ? UpdateFailureCode::unsupportedManifestSchema
                                           : UpdateFailureCode::invalidManifest;
        throw UpdateException(code, error.message(), std::current_exception());
    }
}

// A package path resolved against the manifest's URL (RFC 3986). It must stay
// on the manifest's scheme, host and port, without user information.
QUrl resolvePackageUri(const QUrl &manifestUri, const QString &path)
{
    const QUrl resolved = manifestUri.resolved(QUrl(path, QUrl::StrictMode));
    // Ports are compared as written: port() gives -1 when none is stated, so an explicit ":443"
    // does not match a manifest URL without a port.
    const bool sameOrigin = resolved.isValid() && resolved.scheme() == manifestUri.scheme()
                            && resolved.host() == manifestUri.host() && resolved.port() == manifestUri.port();
    if (!sameOrigin || !resolved.userInfo().isEmpty() || !manifestUri.userInfo().isEmpty()) {
        throw UpdateException(UpdateFailureCode::unsafePackageUri,
                              QStringLiteral("Package URL is outside the signed Nivora data origin."));
    }
    return resolved;
}

// The result points into the manifest's own list, so the manifest must outlive it. Null means that
// no package has this id; with duplicates the first one counts.
const UpdatePackage *findPackage(const UpdateManifest &manifest, const QString &id)
{
    for (const UpdatePackage &package : manifest.packages()) {
        if (package.id() == id)
            return &package;
    }
    return nullptr;
}

} // namespace

// The member verifiers are built before the body runs, so a bad public key is reported ahead of a
// bad URL or a missing storage.
NivoraUpdateService::NivoraUpdateService(SemanticVersion appVersion, SemanticVersion bundledDataVersion,
                                         QByteArrayView publicKey, QUrl manifestUri,
                                         std::unique_ptr<UpdateStorage> storage,
                                         std::unique_ptr<UpdateTransport> transport, UpdateServiceLimits limits)
    : m_appVersion(std::move(appVersion)),
      m_bundledDataVersion(std::move(bundledDataVersion)),
      m_manifestUri(std::move(manifestUri)),
      m_storage(std::move(storage)),
      m_transport(std::move(transport)),
      m_limits(limits),
      m_packageVerifier(limits.uncompressedPackageBytes),
      m_signatureVerifier(publicKey)
{
    // The checks read the members because the parameters of the same meaning have been moved from
    // and no longer hold their values.
    if (!m_manifestUri.isValid() || m_manifestUri.scheme() != u"https" || m_manifestUri.host().isEmpty())
        throw ArgumentError("Expected an absolute https URL", "manifestUri");
    if (!m_storage)
        throw ArgumentError("Expected an update storage", "storage");
    if (!m_transport)
        m_transport = std::make_unique<HttpUpdateTransport>();
}

NivoraUpdateService::~NivoraUpdateService() = default;

QCoro::Task<UpdateCheckResult> NivoraUpdateService::checkForUpdate()
{
    try {
        UpdateCheckResult result = co_await check();
        co_return result;
    } catch (const TimeoutError &) {
        // A timeout gets its own status here, whereas the general handler at the end would report
        // it as a storage failure.
        co_return UpdateCheckResult::status(
            UpdateCheckStatus::timedOut,
            UpdateException(UpdateFailureCode::timeout, QStringLiteral("The update check timed out."),
                            std::current_exception()));
    } catch (const UpdateException &error) {
        co_return UpdateCheckResult::status(
            error.code() == UpdateFailureCode::offline ? UpdateCheckStatus::offline : UpdateCheckStatus::failed, error);
    } catch (...) {
        co_return UpdateCheckResult::status(
            UpdateCheckStatus::failed,
            UpdateException(UpdateFailureCode::storageFailure, QStringLiteral("The local update state could not be read."),
                            std::current_exception()));
    }
}

QCoro::Task<UpdateCheckResult> NivoraUpdateService::check()
{
    const std::optional<StoredUpdateRelease> effective = co_await readEffectiveActiveRelease();
    // Starts from the build's data and rises only for a newer stored release. With 1.2.0 bundled
    // and 1.3.0 stored, a manifest must be above 1.3.0 to count as an update.
    SemanticVersion dataVersion = m_bundledDataVersion;
    if (effective && effective->manifest.releaseVersion() > dataVersion)
        dataVersion = effective->manifest.releaseVersion();

    const QUrl signatureUri = signatureUriOf(m_manifestUri);
    ConcurrentRequests requests(m_transport->get(m_manifestUri, m_limits.manifestBytes, m_limits.checkTimeout),
                                m_transport->get(signatureUri, m_limits.signatureBytes, m_limits.checkTimeout));
    co_await requests.settled();
    // Statuses are examined only once both answers are in; a request that failed outright throws
    // here instead.
    const auto [manifestResponse, signatureResponse] = requests.take();
    requireOk(manifestResponse, m_manifestUri);
    requireOk(signatureResponse, signatureUri);

    // Nothing reads the manifest before its signature has been verified over
    // the bytes exactly as received.
    co_await m_signatureVerifier.verify(manifestResponse.bodyBytes, signatureResponse.bodyBytes);
    const UpdateManifest manifest = decodeManifest(manifestResponse.bodyBytes);
    // The signature shows who published the manifest, not which application it is meant for, so
    // the id is compared separately.
    if (manifest.appId() != u"nivora") {
        throw UpdateException(UpdateFailureCode::wrongApplication,
                              QStringLiteral("Expected a Nivora manifest, received %1.").arg(manifest.appId()));
    }
    // A correctly signed but older manifest also ends here, so a check never offers a step
    // backwards. Testing this before the application version keeps users with current data from
    // being asked to update the application.
    if (manifest.releaseVersion() <= dataVersion)
        co_return UpdateCheckResult::status(UpdateCheckStatus::upToDate);
    if (m_appVersion < manifest.minimumAppVersion())
        co_return UpdateCheckResult::status(UpdateCheckStatus::applicationUpdateRequired);
    co_return UpdateCheckResult::available(VerifiedNivoraUpdate{manifest, QUrl(m_manifestUri)});
}

QCoro::Task<UpdateInstallResult> NivoraUpdateService::install(VerifiedNivoraUpdate update)
{
    // Nothing is written until every required package has been verified.
    std::optional<StoredUpdateRelease> previous;
    UpdatePackagePayloads payloads;
    try {
        // Reads the stored release without the age filter, because the restore step must compare
        // with what the storage really had active. It has to happen before activation changes
        // that.
        std::optional<StoredUpdateRelease> active = co_await m_storage->readActiveRelease();
        previous = std::move(active);
        UpdatePackagePayloads downloaded = co_await downloadRequiredPackages(update);
        payloads = std::move(downloaded);
    } catch (const TimeoutError &) {
        co_return UpdateInstallResult::failed(UpdateException(
            UpdateFailureCode::timeout, QStringLiteral("The package download timed out."), std::current_exception()));
    } catch (const UpdateException &error) {
        co_return UpdateInstallResult::failed(error);
    } catch (...) {
        co_return UpdateInstallResult::failed(UpdateException(UpdateFailureCode::storageFailure,
                                                              QStringLiteral("The update could not be installed."),
                                                              std::current_exception()));
    }

    // A coroutine cannot await inside a catch handler, so the exception is parked here and the
    // restore runs after the handler has ended.
    std::exception_ptr failure;
    try {
        StoredUpdateRelease release = co_await activateAndConfirm(update.manifest, payloads);
        co_return UpdateInstallResult::installed(std::move(release));
    } catch (...) {
        failure = std::current_exception();
    }

    co_await restorePreviousAfterFailedActivation(previous, update.manifest);
    // Rethrown only to sort it by type: an UpdateException keeps its own code, and anything else,
    // a timeout included, becomes activationFailed with the original as cause.
    try {
        std::rethrow_exception(failure);
    } catch (const UpdateException &error) {
        co_return UpdateInstallResult::failed(error);
    } catch (...) {
        co_return UpdateInstallResult::failed(UpdateException(UpdateFailureCode::activationFailed,
                                                              QStringLiteral("The verified release could not be activated."),
                                                              failure));
    }
}

QCoro::Task<UpdatePackagePayloads> NivoraUpdateService::downloadRequiredPackages(const VerifiedNivoraUpdate &update)
{
    UpdatePackagePayloads kept;
    for (const UpdatePackage &package : update.manifest.packages()) {
        if (!package.required())
            continue;
        const QUrl uri = resolvePackageUri(update.manifestUri, package.path());
        // The announced size doubles as the response limit; the verifier then checks that the
        // length matches it.
        const UpdateHttpResponse response = co_await m_transport->get(uri, package.bytes(), m_limits.packageTimeout);
        // Checked before the package, so that a server's error page is reported as an HTTP status
        // and not as a size or hash mismatch.
        requireOk(response, uri);
        // Only the check matters here; the bytes are kept as downloaded.
        m_packageVerifier.verify(package, response.bodyBytes);
        // Length and hash are checked on the bytes before decompression, so storing this form is
        // what lets readActivePackagePayload repeat the same verification later.
        kept.append({package.id(), response.bodyBytes});
    }

    QStringList missing;
    for (const UpdatePackage &package : update.manifest.packages()) {
        const bool isKept = std::any_of(kept.cbegin(), kept.cend(),
                                        [&](const auto &payload) { return payload.first == package.id(); });
        if (package.required() && !isKept)
            missing.append(package.id());
    }
    if (!missing.isEmpty()) {
        throw UpdateException(UpdateFailureCode::missingRequiredPackage,
                              QStringLiteral("Missing required packages: %1.").arg(missing.join(QStringLiteral(", "))));
    }
    co_return kept;
}

QCoro::Task<StoredUpdateRelease> NivoraUpdateService::activateAndConfirm(const UpdateManifest &manifest,
                                                                         const UpdatePackagePayloads &payloads)
{
    // A normal return is not taken as proof; the release is read back and must show the new
    // version and each package id just handed over.
    co_await m_storage->activateRelease(manifest, payloads);

    const std::optional<StoredUpdateRelease> active = co_await m_storage->readActiveRelease();
    bool confirmed = active && active->manifest.releaseVersion() == manifest.releaseVersion();
    for (const auto &payload : payloads)
        confirmed = confirmed && active->installedPackageIds.contains(payload.first);
    if (!confirmed) {
        throw UpdateException(UpdateFailureCode::activationFailed,
                              QStringLiteral("Atomic update activation could not be confirmed."));
    }
    co_return StoredUpdateRelease(*active);
}

QCoro::Task<> NivoraUpdateService::restorePreviousAfterFailedActivation(std::optional<StoredUpdateRelease> previous,
                                                                        const UpdateManifest &manifest)
{
    // Only a release that this installation made active is rolled back; the
    // installation reports its failure whatever happens here.
    try {
        const std::optional<StoredUpdateRelease> active = co_await m_storage->readActiveRelease();
        // If activation failed before the switch, the old release is still active and a rollback
        // would swap it away. Going from 1.1.0 to 1.2.0, only an active 1.2.0 is rolled back.
        const bool newReleaseActive = active && active->manifest.releaseVersion() == manifest.releaseVersion();
        // Reinstalling the version that was already active must not roll back, as that would leave
        // the user on some other release. Having had no release before counts as different.
        const bool previousDiffers = !previous || previous->manifest.releaseVersion() != manifest.releaseVersion();
        if (newReleaseActive && previousDiffers)
            co_await m_storage->rollback();
    } catch (...) {
    }
}

// The release swapped in passes through the age filter at the next read, so after a rollback to
// one older than the bundled data the build's own data serves.
QCoro::Task<bool> NivoraUpdateService::rollback()
{
    const bool rolledBack = co_await m_storage->rollback();
    co_return rolledBack;
}

QCoro::Task<bool> NivoraUpdateService::canRollBack()
{
    co_return co_await m_storage->canRollBack();
}

QCoro::Task<std::optional<StoredUpdateRelease>> NivoraUpdateService::readEffectiveActiveRelease()
{
    std::optional<StoredUpdateRelease> active = co_await m_storage->readActiveRelease();
    // A stored release older than the build's own data is ignored.
    if (active && active->manifest.releaseVersion() < m_bundledDataVersion)
        co_return std::nullopt;
    co_return active;
}

// An empty result covers no effective release, a package that is not installed or not listed, and
// a missing stored file. Damaged bytes are different: the verifier throws, so they are never
// mistaken for absence.
QCoro::Task<std::optional<QByteArray>> NivoraUpdateService::readActivePackagePayload(QString packageId)
{
    const std::optional<StoredUpdateRelease> release = co_await readEffectiveActiveRelease();
    if (!release || !release->installedPackageIds.contains(packageId))
        co_return std::nullopt;
    // The pointer stays valid across the await below because the release it points into lives in
    // this coroutine's frame.
    const UpdatePackage *package = findPackage(release->manifest, packageId);
    const std::optional<QByteArray> stored = co_await m_storage->readActivePackage(packageId);
    if (!package || !stored)
        co_return std::nullopt;
    // Stored files are verified on every read, exactly as at installation.
    co_return m_packageVerifier.verify(*package, *stored);
}

QCoro::Task<> NivoraUpdateService::close()
{
    // Both pointers can be dereferenced unchecked: the constructor refuses a null storage and
    // makes a transport when none is given.
    co_await closeTransportThenStorage(*m_transport, *m_storage);
}

} // namespace nivora
