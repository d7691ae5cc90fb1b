/*
 * Takes narration add-ons from the update server to local storage and back. A signed catalog is
 * fetched, the text and font packages it describes are downloaded, checked and stored as a pair,
 * and stored pairs are checked again before they are handed out. On both paths the order is the
 * same: signature, decoding, compatibility with the app and content data, then the packages. A
 * caller fetches a catalog first and passes it to install, which uses readInstalled both to skip a
 * download and to confirm what it wrote. The running catalog fetch and the map of running
 * installations are the shared state, and ids from one counter tell their flights apart.
 */
#include "services/addons/riwaya_addon_service.h"

#include <exception>

#include <QCoroTimer>
#include <QRegularExpression>
#include <QTimer>
#include <QStringList>

#include "data/bytes/sha256.h"
#include "data/updates/update_exception.h"
#include "engine/errors.h"
#include "services/addons/riwaya_addon_exception.h"
#include "services/transport/close_transport_then_storage.h"
#include "services/transport/http_update_transport.h"

namespace nivora {

namespace {

// Accepts lower-case digits only, so callers must lower-case first. The pattern is anchored at
// both ends: 63 or 65 digits fail, as does an empty text.
bool isSha256Hex(const QString &text)
{
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(QStringLiteral("[a-f0-9]{64}")));
    return pattern.match(text).hasMatch();
}

void requireStatus(const UpdateHttpResponse &response, const QUrl &uri)
{
    // Only 200 counts as success. Any other status that reaches this point, such as 204 or 304, is
    // refused before its body is used.
    if (response.statusCode != 200) {
        throw UpdateException(UpdateFailureCode::httpStatus, QStringLiteral("Riwaya server returned HTTP %1 for %2.")
                                                                 .arg(response.statusCode)
                                                                 .arg(uri.toDisplayString()));
    }
}

// A request that ran out of time is an update failure with the code
// timeout, like the update service's; other failures stay as they are.
std::exception_ptr withTimeoutCode(const std::exception_ptr &failure, const QString &message)
{
    // An exception_ptr does not reveal its type, so the failure is thrown again to let the
    // handlers sort it. It must not be null; both callers test that first.
    try {
        std::rethrow_exception(failure);
    } catch (const TimeoutError &) {
        return std::make_exception_ptr(UpdateException(UpdateFailureCode::timeout, message, failure));
    } catch (...) {
        return failure;
    }
}

// Builds the key under which equal installations are joined. The asset digest is lower-cased so
// that two callers differing only in its letter case share one flight. Hashing the catalog bytes
// keeps installations from different catalogs apart, even for the same code and release.
QString installationKey(const SemanticVersion &dataReleaseVersion, const QString &assetManifestSha256,
                        const QString &code, const QByteArray &catalogBytes)
{
    return dataReleaseVersion.toString() + u'/' + assetManifestSha256.toLower() + u'/' + code + u'/'
           + sha256Hex(catalogBytes);
}

} // namespace

QUrl riwayaCatalogUriOn(const QUrl &serverUri)
{
    // Starting from an empty URL drops the source's user info, path, query and fragment. A port
    // such as 8443 is carried over; an absent one reads as -1, which setPort takes as no port.
    QUrl uri;
    uri.setScheme(serverUri.scheme());
    uri.setHost(serverUri.host());
    uri.setPort(serverUri.port());
    uri.setPath(kRiwayaCatalogPath);
    return uri;
}

RiwayaAddonService::RiwayaAddonService(QByteArrayView publicKey, SemanticVersion appVersion,
                                       std::shared_ptr<RiwayaAddonStorage> storage, QUrl catalogUri,
                                       RiwayaAddonServiceOptions options)
    : m_appVersion(std::move(appVersion)),
      m_storage(std::move(storage)),
      m_catalogUri(std::move(catalogUri)),
      m_signatures(publicKey),
      m_transport(options.transport ? std::move(options.transport) : std::make_shared<HttpUpdateTransport>()),
      m_retryDelay(options.catalogRetryDelay)
{
    // Tests the member because the parameter has already been moved from. The members are built
    // before this body runs, so a key that m_signatures rejects is reported ahead of a bad URL.
    if (!m_catalogUri.isValid() || m_catalogUri.scheme() != u"https" || m_catalogUri.host().isEmpty())
        throw ArgumentError("Expected an absolute https URL", "catalogUri");
}

// --- compatibility -----------------------------------------------------------------

void RiwayaAddonService::requireCompatible(const RiwayaCatalogManifest &manifest,
                                           const SemanticVersion &dataReleaseVersion,
                                           const QString &assetManifestSha256) const
{
    // The checks run from application to data release to asset manifest, and the first that fails
    // decides the failure code. The minimum is inclusive: an application at exactly that version
    // passes.
    if (m_appVersion < manifest.minimumAppVersion()) {
        throw RiwayaAddonException(RiwayaAddonFailureCode::incompatibleApplication,
                                   QStringLiteral("The riwaya catalog requires application %1.")
                                       .arg(manifest.minimumAppVersion().toString()));
    }
    // The text form names the storage directory, so it must match exactly,
    // build metadata included.
    if (manifest.dataReleaseVersion().toString() != dataReleaseVersion.toString()) {
        throw RiwayaAddonException(RiwayaAddonFailureCode::wrongDataRelease,
                                   QStringLiteral("The riwaya catalog targets data release %1, not %2.")
                                       .arg(manifest.dataReleaseVersion().toString(), dataReleaseVersion.toString()));
    }
    // The caller's digest may come in either letter case, while the manifest's is compared as it
    // stands. Checking the form as well means an empty or malformed digest counts as a mismatch,
    // whatever the manifest holds.
    const QString digest = assetManifestSha256.toLower();
    if (!isSha256Hex(digest) || digest != manifest.assetManifestSha256()) {
        throw RiwayaAddonException(RiwayaAddonFailureCode::wrongAssetManifest,
                                   QStringLiteral("The riwaya catalog does not match the active asset manifest."));
    }
}

// Turns a missing entry into a failure with its own code. The result is a reference obtained from
// the manifest, so the manifest must stay alive while it is used; installNow copies the entry
// instead.
const RiwayaAddonCatalogEntry &RiwayaAddonService::entryOrThrow(const RiwayaCatalogManifest &manifest,
                                                                const QString &code)
{
    const RiwayaAddonCatalogEntry *entry = manifest.entryFor(code);
    if (!entry) {
        throw RiwayaAddonException(RiwayaAddonFailureCode::unavailableRiwaya,
                                   QStringLiteral("The signed catalog does not offer riwaya %1.").arg(code));
    }
    return *entry;
}

// --- the catalog -----------------------------------------------------------------

QCoro::Task<VerifiedRiwayaCatalog> RiwayaAddonService::fetchVerifiedCatalog(QString assetManifestSha256,
                                                                           SemanticVersion dataReleaseVersion)
{
    // Callers that come while a fetch runs join it; each judges the shared
    // result against its own content data.
    if (!m_catalogFetch || m_catalogFetch->flight.isFinished()) {
        // The id ties the callback below to this flight. Without it, the end of an older flight
        // could clear a newer one that has taken its place.
        const quint64 id = ++m_lastFlightId;
        auto flight = SharedFlight<VerifiedRiwayaCatalog>::start(fetchCatalogWithRetry(), [this, id] {
            if (m_catalogFetch && m_catalogFetch->id == id)
                m_catalogFetch.reset();
        });
        // A flight that has already finished when start returns is awaited directly and not
        // stored, since there is nothing left for later callers to join.
        if (flight.isFinished()) {
            VerifiedRiwayaCatalog catalog = co_await flight;
            requireCompatible(catalog.manifest, dataReleaseVersion, assetManifestSha256);
            co_return catalog;
        }
        m_catalogFetch = CatalogFlight{id, flight};
    }
    // Copied to a local before suspending: the callback may reset m_catalogFetch while this caller
    // waits, and a reference into it would then dangle.
    const SharedFlight<VerifiedRiwayaCatalog> flight = m_catalogFetch->flight;
    VerifiedRiwayaCatalog catalog = co_await flight;
    // Compatibility is checked outside the shared fetch. One caller can therefore fail while
    // another succeeds on the same catalog, and an incompatible catalog does not set off the
    // retry.
    requireCompatible(catalog.manifest, dataReleaseVersion, assetManifestSha256);
    co_return catalog;
}

QCoro::Task<VerifiedRiwayaCatalog> RiwayaAddonService::fetchCatalogWithRetry()
{
    // The pause and the second attempt stand after the handler because C++ does not allow co_await
    // inside a catch block.
    try {
        VerifiedRiwayaCatalog catalog = co_await fetchCatalogOnce();
        co_return catalog;
    } catch (...) {
        // Whatever went wrong, one more attempt after a short pause; its
        // failure is the one reported.
    }
    // A coarse timer may fire a few per cent early; the pause is a minimum.
    QTimer pause;
    // With the 5 per cent tolerance of a coarse timer, the default pause of 350 ms could end after
    // about 333 ms.
    pause.setTimerType(Qt::PreciseTimer);
    pause.setSingleShot(true);
    pause.start(m_retryDelay);
    co_await pause;
    VerifiedRiwayaCatalog catalog = co_await fetchCatalogOnce();
    co_return catalog;
}

QCoro::Task<VerifiedRiwayaCatalog> RiwayaAddonService::fetchCatalogOnce()
{
    const QUrl catalogUri = m_catalogUri;
    QUrl signatureUri = catalogUri;
    // Only the path changes, so latest.json becomes latest.json.sig on the same server.
    signatureUri.setPath(catalogUri.path() + QStringLiteral(".sig"));

    // Both requests are under way before either is awaited.
    QCoro::Task<UpdateHttpResponse> catalogRequest = m_transport->get(catalogUri, catalogByteLimit, catalogTimeLimit);
    QCoro::Task<UpdateHttpResponse> signatureRequest =
        m_transport->get(signatureUri, signatureByteLimit, catalogTimeLimit);

    std::optional<UpdateHttpResponse> catalog;
    std::optional<UpdateHttpResponse> signature;
    std::exception_ptr failure;
    // Each request is awaited in its own try block, so a failed catalog request does not leave
    // this coroutine while the signature request is still running.
    try {
        UpdateHttpResponse response = co_await catalogRequest;
        catalog.emplace(std::move(response));
    } catch (...) {
        failure = std::current_exception();
    }
    try {
        UpdateHttpResponse response = co_await signatureRequest;
        signature.emplace(std::move(response));
    } catch (...) {
        // When both requests fail, the catalog's failure is the one kept.
        if (!failure)
            failure = std::current_exception();
    }
    if (failure)
        std::rethrow_exception(withTimeoutCode(failure, QStringLiteral("The riwaya catalog request timed out.")));

    // Without a failure both optionals are filled, so they can be dereferenced from here on. If
    // both answers are 404, the error names the catalog because it is tested first.
    requireStatus(*catalog, catalogUri);
    requireStatus(*signature, signatureUri);
    VerifiedRiwayaCatalog verified = co_await verifyCatalogDocuments(catalog->bodyBytes, signature->bodyBytes);
    co_return verified;
}

QCoro::Task<VerifiedRiwayaCatalog> RiwayaAddonService::verifyCatalogDocuments(QByteArray catalogBytes,
                                                                             QByteArray signatureBytes)
{
    // The signature covers the raw bytes, so it is checked before anything is decoded. The same
    // bytes are kept in the result, because install and later reads verify them again and a
    // re-encoded document might not match.
    co_await m_signatures.verify(catalogBytes, signatureBytes);
    VerifiedRiwayaCatalog verified{RiwayaCatalogManifest::decode(catalogBytes), catalogBytes, signatureBytes};
    co_return verified;
}

QCoro::Task<RiwayaCatalogManifest> RiwayaAddonService::reverifyPinnedCatalog(VerifiedRiwayaCatalog catalog,
                                                                            SemanticVersion dataReleaseVersion,
                                                                            QString assetManifestSha256)
{
    // Works from the bytes alone and ignores the manifest field of the given catalog. The two are
    // separate public fields and could disagree; only a manifest decoded from the verified bytes
    // is returned.
    co_await m_signatures.verify(catalog.catalogBytes, catalog.signatureBytes);
    RiwayaCatalogManifest manifest = RiwayaCatalogManifest::decode(catalog.catalogBytes);
    requireCompatible(manifest, dataReleaseVersion, assetManifestSha256);
    co_return manifest;
}

// --- installing --------------------------------------------------------------------

QCoro::Task<InstalledRiwayaAddon> RiwayaAddonService::install(QString code, QString assetManifestSha256,
                                                              SemanticVersion dataReleaseVersion,
                                                              VerifiedRiwayaCatalog catalog)
{
    // Refused before a key is built or a flight started, so an unsuitable code touches neither
    // storage nor network.
    if (!isDownloadableRiwayaCode(code)) {
        throw RiwayaAddonException(RiwayaAddonFailureCode::unavailableRiwaya,
                                   QStringLiteral("Riwaya is not downloadable: ") + code);
    }

    // Requests for the same add-on, release, asset manifest and catalog
    // share one installation.
    const QString key = installationKey(dataReleaseVersion, assetManifestSha256, code, catalog.catalogBytes);
    // A finished flight still in the map counts as absent, so the request starts afresh and does
    // not receive an old result.
    if (auto running = m_installations.find(key);
        running != m_installations.end() && !running->second.flight.isFinished()) {
        // The copy is needed because the callback erases the map entry when the flight ends, which
        // invalidates the iterator during the wait.
        const SharedFlight<InstalledRiwayaAddon> flight = running->second.flight;
        InstalledRiwayaAddon installed = co_await flight;
        co_return installed;
    }

    const quint64 id = ++m_lastFlightId;
    auto flight = SharedFlight<InstalledRiwayaAddon>::start(
        installNow(code, assetManifestSha256, dataReleaseVersion, catalog), [this, key, id] {
            // Looks the entry up again and compares ids, because by now the key may be gone or may
            // belong to a later flight.
            auto it = m_installations.find(key);
            if (it != m_installations.end() && it->second.id == id)
                m_installations.erase(it);
        });
    // Stored only while unfinished, as with the catalog. insert_or_assign also replaces a finished
    // flight left under the same key.
    if (!flight.isFinished())
        m_installations.insert_or_assign(key, Installation{id, flight});
    InstalledRiwayaAddon installed = co_await flight;
    co_return installed;
}

QCoro::Task<InstalledRiwayaAddon> RiwayaAddonService::installNow(QString code, QString assetManifestSha256,
                                                                 SemanticVersion dataReleaseVersion,
                                                                 VerifiedRiwayaCatalog catalog)
{
    // An existing add-on is judged by the catalog stored with it, not by the one passed in. A
    // valid installation from another catalog is therefore returned as it is, provided it fits the
    // same content data. This read may also restore a backup.
    try {
        std::optional<InstalledRiwayaAddon> existing = co_await readInstalled(code, assetManifestSha256,
                                                                              dataReleaseVersion);
        if (existing) {
            InstalledRiwayaAddon installed = *existing;
            co_return installed;
        }
    } catch (...) {
        // A broken installation is replaced by the new one.
    }

    // Only the catalog verified again here is used from now on.
    const RiwayaCatalogManifest manifest =
        co_await reverifyPinnedCatalog(catalog, dataReleaseVersion, assetManifestSha256);
    const RiwayaAddonCatalogEntry entry = entryOrThrow(manifest, code);

    // Both downloads are created before either is awaited, and both are awaited even if the text
    // fails. When both fail, the text's failure is reported.
    QCoro::Task<QByteArray> textDownload = download(entry.text());
    QCoro::Task<QByteArray> fontDownload = download(entry.font());
    std::optional<QByteArray> textBytes;
    std::optional<QByteArray> fontBytes;
    std::exception_ptr downloadFailure;
    try {
        QByteArray bytes = co_await textDownload;
        textBytes.emplace(std::move(bytes));
    } catch (...) {
        downloadFailure = std::current_exception();
    }
    try {
        QByteArray bytes = co_await fontDownload;
        fontBytes.emplace(std::move(bytes));
    } catch (...) {
        if (!downloadFailure)
            downloadFailure = std::current_exception();
    }
    if (downloadFailure)
        std::rethrow_exception(downloadFailure);

    // The returned payloads are not needed here; the calls matter because they raise on a
    // mismatch. Nothing is written until both packages have passed, so a bad font also keeps a
    // good text out of storage.
    m_packages.verify(code, entry.text(), *textBytes);
    m_packages.verify(code, entry.font(), *fontBytes);

    StoredRiwayaAddon stored;
    // The signed catalog is stored with the packages so that verifyStored can repeat the whole
    // check without the network. The packages are stored as downloaded, not as payloads, because
    // the catalog describes those bytes.
    stored.catalogBytes = catalog.catalogBytes;
    stored.signatureBytes = catalog.signatureBytes;
    stored.packages.insert(entry.text().id(), *textBytes);
    stored.packages.insert(entry.font().id(), *fontBytes);
    std::exception_ptr storeFailure;
    try {
        co_await m_storage->installAtomically(dataReleaseVersion, code, stored);
    } catch (...) {
        storeFailure = std::current_exception();
    }
    if (storeFailure) {
        throw RiwayaAddonException(RiwayaAddonFailureCode::storageFailure,
                                   QStringLiteral("The verified riwaya add-on could not be activated."), storeFailure);
    }

    // Reads the add-on back through the normal path instead of trusting the write. Success means
    // that some stored candidate verified: if the new copy fails but a backup passes,
    // readInstalled restores and returns the backup.
    std::exception_ptr confirmationFailure;
    try {
        std::optional<InstalledRiwayaAddon> confirmed =
            co_await readInstalled(code, assetManifestSha256, dataReleaseVersion);
        if (confirmed) {
            InstalledRiwayaAddon installed = *confirmed;
            co_return installed;
        }
        // Thrown inside the try block so that an empty result takes the same rollback path as a
        // failed read.
        throw RiwayaAddonException(RiwayaAddonFailureCode::storageFailure,
                                   QStringLiteral("The installed riwaya add-on could not be confirmed."));
    } catch (...) {
        confirmationFailure = std::current_exception();
    }

    // The rollback is awaited outside the handler, where co_await is allowed. It runs only after a
    // write that reported success, so there is an installation to undo.
    std::exception_ptr undoFailure;
    try {
        co_await m_storage->rollbackLastInstall(dataReleaseVersion, code);
    } catch (...) {
        undoFailure = std::current_exception();
    }
    // Both failures are carried along: the first explains why the add-on was rejected, the second
    // why it may still be in place.
    if (undoFailure) {
        throw RiwayaAddonException(
            RiwayaAddonFailureCode::storageFailure,
            QStringLiteral("The installed riwaya add-on could not be confirmed or rolled back."),
            std::make_exception_ptr(CombinedFailure({confirmationFailure, undoFailure})));
    }
    throw RiwayaAddonException(
        RiwayaAddonFailureCode::storageFailure,
        QStringLiteral("The installed riwaya add-on could not be confirmed; the previous state was restored."),
        confirmationFailure);
}

QCoro::Task<QByteArray> RiwayaAddonService::download(RiwayaAddonPackage package)
{
    // The path is resolved against the catalog's URL, so a relative releases/x lands beside
    // latest.json, under /v1/apps/nivora/riwayat/ for the standard path. An absolute URL would
    // replace the server altogether, which is why the resolved result is checked before any
    // request.
    const QUrl uri = m_catalogUri.resolved(QUrl(package.path()));
    requireSafePackageUri(uri);
    std::optional<UpdateHttpResponse> response;
    std::exception_ptr failure;
    try {
        // The size given in the signed entry serves as the byte limit, so each package has its own
        // bound in place of a common one.
        UpdateHttpResponse received = co_await m_transport->get(uri, package.bytes(), packageTimeLimit);
        response.emplace(std::move(received));
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure)
        std::rethrow_exception(withTimeoutCode(failure, QStringLiteral("The riwaya package download timed out.")));
    requireStatus(*response, uri);
    QByteArray body = response->bodyBytes;
    co_return body;
}

void RiwayaAddonService::requireSafePackageUri(const QUrl &uri) const
{
    const QString catalogPath = m_catalogUri.path();
    // Keeps the catalog's directory with its final slash: /v1/apps/nivora/riwayat/latest.json
    // gives /v1/apps/nivora/riwayat/releases/.
    const QString prefix = catalogPath.left(catalogPath.lastIndexOf(u'/') + 1) + QStringLiteral("releases/");
    // All parts must match the catalog's URL as written. An explicit port 443 differs from an
    // omitted one, which reads as -1. The size test refuses the bare releases/ directory, which
    // names no package.
    const bool safe = uri.isValid() && uri.scheme() == m_catalogUri.scheme() && uri.host() == m_catalogUri.host()
                      && uri.port() == m_catalogUri.port() && uri.userInfo().isEmpty() && !uri.hasQuery()
                      && !uri.hasFragment() && uri.path().startsWith(prefix) && uri.path().size() > prefix.size();
    if (!safe) {
        throw UpdateException(UpdateFailureCode::unsafePackageUri,
                              QStringLiteral("Riwaya package URL is outside the signed catalog origin."));
    }
}

// --- reading installed add-ons --------------------------------------------------------

QCoro::Task<std::optional<InstalledRiwayaAddon>> RiwayaAddonService::readInstalled(QString code,
                                                                                   QString assetManifestSha256,
                                                                                   SemanticVersion dataReleaseVersion)
{
    // A code that cannot be downloaded is reported as not installed, without asking the storage.
    if (!isDownloadableRiwayaCode(code))
        co_return std::nullopt;

    QList<StoredRiwayaAddonCandidate> candidates;
    std::exception_ptr readFailure;
    try {
        QList<StoredRiwayaAddonCandidate> found = co_await m_storage->readAddonCandidates(dataReleaseVersion, code);
        candidates = std::move(found);
    } catch (...) {
        readFailure = std::current_exception();
    }
    if (readFailure) {
        throw RiwayaAddonException(RiwayaAddonFailureCode::storageFailure,
                                   QStringLiteral("The installed riwaya add-on could not be read."), readFailure);
    }
    // No candidates means not installed and is no error. Stored data that all fail verification
    // end in the exception below instead.
    if (candidates.isEmpty())
        co_return std::nullopt;

    std::exception_ptr firstFailure;
    // Candidates are tried in the order the storage lists them, and the first that verifies is
    // returned without looking at the rest. A failure is only remembered, so that a broken active
    // copy does not hide a usable backup.
    for (qsizetype i = 0; i < candidates.size(); ++i) {
        const StoredRiwayaAddonCandidate candidate = candidates.at(i);
        std::optional<InstalledRiwayaAddon> verified;
        try {
            InstalledRiwayaAddon addon =
                co_await verifyStored(code, candidate.addon, assetManifestSha256, dataReleaseVersion);
            verified.emplace(std::move(addon));
        } catch (...) {
            if (!firstFailure)
                firstFailure = std::current_exception();
        }
        if (!verified)
            continue;

        // A verified backup is made active before it is returned. If that fails, the call raises
        // even though the data verified, so a caller never receives an add-on that is not the
        // active one.
        if (candidate.source == RiwayaAddonCandidateSource::backup) {
            std::exception_ptr restoreFailure;
            try {
                co_await m_storage->restoreCandidate(dataReleaseVersion, code, RiwayaAddonCandidateSource::backup);
            } catch (...) {
                restoreFailure = std::current_exception();
            }
            if (restoreFailure) {
                throw RiwayaAddonException(RiwayaAddonFailureCode::storageFailure,
                                           QStringLiteral("The verified riwaya backup could not be restored."),
                                           restoreFailure);
            }
        }
        co_return verified;
    }
    // Reached only when every candidate failed, so firstFailure is set and names the problem of
    // the first one tried.
    throw RiwayaAddonException(RiwayaAddonFailureCode::storageFailure,
                               QStringLiteral("No locally stored riwaya candidate passed verification."),
                               firstFailure);
}

QCoro::Task<InstalledRiwayaAddon> RiwayaAddonService::verifyStored(QString code, StoredRiwayaAddon stored,
                                                                   QString assetManifestSha256,
                                                                   SemanticVersion dataReleaseVersion)
{
    // Every read starts again from the stored signature. An intact add-on still fails here once
    // the content data have moved to another release or asset manifest.
    co_await m_signatures.verify(stored.catalogBytes, stored.signatureBytes);
    const RiwayaCatalogManifest manifest = RiwayaCatalogManifest::decode(stored.catalogBytes);
    requireCompatible(manifest, dataReleaseVersion, assetManifestSha256);
    const RiwayaAddonCatalogEntry &entry = entryOrThrow(manifest, code);

    const QString &textId = entry.text().id();
    const QString &fontId = entry.font().id();
    // Exactly the text and the font named by the stored catalog are accepted; a third package is
    // refused just like a missing one.
    if (stored.packages.size() != 2 || !stored.packages.contains(textId) || !stored.packages.contains(fontId)) {
        throw UpdateException(UpdateFailureCode::missingRequiredPackage,
                              QStringLiteral("The installed riwaya text/font pair is incomplete."));
    }
    // The text is checked by unpacking it, but the packed bytes are what the caller receives. For
    // the font, the verifier's payload is returned.
    const QByteArray textBytes = stored.packages.value(textId);
    m_packages.verify(code, entry.text(), textBytes);
    const VerifiedRiwayaPackage font = m_packages.verify(code, entry.font(), stored.packages.value(fontId));
    InstalledRiwayaAddon installed{entry, textBytes, font.payload};
    co_return installed;
}

QCoro::Task<QSet<QString>> RiwayaAddonService::installedCodes(QString assetManifestSha256,
                                                              SemanticVersion dataReleaseVersion)
{
    // A failure to list the codes is not caught and ends the call; only failures of single add-ons
    // are passed over below.
    const QSet<QString> stored = co_await m_storage->installedCodes(dataReleaseVersion);
    QStringList codes = stored.values();
    // A QSet has no fixed order, so sorting makes the order of reads repeatable. Each read
    // verifies fully, one after another, and may restore a backup on the way.
    codes.sort();
    QSet<QString> usable;
    for (qsizetype i = 0; i < codes.size(); ++i) {
        const QString code = codes.at(i);
        try {
            const std::optional<InstalledRiwayaAddon> addon =
                co_await readInstalled(code, assetManifestSha256, dataReleaseVersion);
            if (addon)
                usable.insert(code);
        } catch (...) {
            // This narration's add-on cannot be used; the others still count.
        }
    }
    co_return usable;
}

QCoro::Task<> RiwayaAddonService::close()
{
    // Downloads end in storage writes, so the source is closed before its destination.
    co_await closeTransportThenStorage(*m_transport, *m_storage);
}

} // namespace nivora
