// Content that changes under the running application: signed data updates
// (check, installation, rollback, each reloading the corpus and undoing a
// release whose content fails to load), and narrations (selection, add-on
// installation, the verified catalog).

#include <algorithm>
#include <utility>

#include "data/content/riwaya_addon.h"
#include "engine/errors.h"
#include "services/addons/riwaya_addon_exception.h"
#include "services/reader/reader_modes_info.h"
#include "state/controller/app_controller.h"
#include "state/controller/controller_log.h"

namespace nivora {

namespace {


// What a reload of the runtime corpus may have changed.
ControllerChanges reloadedParts(bool reloaded)
{
    // An empty set adds nothing to the updates flag that the callers always report.
    if (!reloaded)
        return {};
    return ControllerChange::content | ControllerChange::session | ControllerChange::readerUnits
           | ControllerChange::narrations;
}

} // namespace

// Keeps operations that depend on the current data apart. Callers test it and set their own flag
// with no await in between, so on one thread no second operation can slip in.
bool AppController::updateOperationBusy() const
{
    return m_isCheckingForUpdate || m_isInstallingUpdate || m_isCreatingPlan || m_installingRiwayaCode.has_value();
}

// Needs m_updates, which both callers have checked. A failed read is not reported, so it cannot
// hide the failure of the operation that called this.
QCoro::Task<> AppController::refreshDataVersionFromService()
{
    try {
        std::optional<StoredUpdateRelease> active = co_await m_updates->readEffectiveActiveRelease();
        m_dataVersion = active ? active->manifest.releaseVersion() : m_updates->bundledDataVersion();
    } catch (...) {
        // the version stays as it was
    }
    co_await refreshRollbackAvailability();
}

// A failure here is swallowed because loadRuntimeCorpusOnce awaits this too: not knowing about a
// rollback must not make the corpus fail to load.
QCoro::Task<> AppController::refreshRollbackAvailability()
{
    if (!m_updates)
        co_return;
    try {
        m_canRollBackDataUpdate = co_await m_updates->canRollBack();
    } catch (...) {
        // Offered: the rollback itself reports what stands in its way.
        m_canRollBackDataUpdate = true;
    }
}

// Hands the failure back as a value. The callers have to await an undo next, which would not be
// allowed inside a catch block.
QCoro::Task<AppController::ReloadOutcome> AppController::reloadRuntimeAssetsReportingFailure()
{
    ReloadOutcome outcome;
    try {
        co_await reloadRuntimeAssets();
    } catch (...) {
        outcome.failure = std::current_exception();
    }
    co_return outcome;
}

// Swaps the data back and loads it again after a reload that failed. Its own failures are only
// logged, so the caller reports the one that started it.
QCoro::Task<> AppController::undoFailedReload(bool reloadEvenIfNothingWasRestored)
{
    std::exception_ptr rollbackFailure;
    bool restored = false;
    try {
        const bool swapped = co_await m_updates->rollback();
        restored = swapped;
    } catch (...) {
        rollbackFailure = std::current_exception();
    }
    if (rollbackFailure)
        logControllerFailure(QStringLiteral("Failed to roll back the content data"), rollbackFailure);
    // An installation passes false: with nothing restored, the active release is the one that just
    // failed to load. A rollback passes true, so the corpus is loaded again whatever became of the
    // second swap.
    if (!restored && !reloadEvenIfNothingWasRestored)
        co_return;
    const ReloadOutcome previous = co_await reloadRuntimeAssetsReportingFailure();
    if (previous.failure)
        logControllerFailure(QStringLiteral("Failed to reload the previous corpus"), previous.failure);
}

// An empty result means that no check was run, because there is no service or another operation is
// under way. A check that ran and failed gives a result with the failed status instead.
QCoro::Task<std::optional<UpdateCheckResult>> AppController::checkForDataUpdate()
{
    if (!m_updates || m_isCheckingForUpdate || m_isInstallingUpdate)
        co_return std::nullopt;
    // Raised before the first await, so a second call made meanwhile returns at the guard above.
    m_isCheckingForUpdate = true;
    m_updateFailure.reset();
    notifyIfActive(ControllerChange::updates);

    std::optional<UpdateCheckResult> result;
    try {
        UpdateCheckResult checked = co_await m_updates->checkForUpdate();
        result = std::move(checked);
    } catch (...) {
        // Gives result a value on this path too, which the code below needs when it reads the
        // status.
        result = UpdateCheckResult::status(
            UpdateCheckStatus::failed, UpdateException(UpdateFailureCode::storageFailure,
                                                       QStringLiteral("The update check failed unexpectedly."),
                                                       std::current_exception()));
    }
    // After disposal the members are left as they are, but the awaiting caller still gets its
    // result.
    if (!m_disposed) {
        m_updateCheckStatus = result->status();
        m_updateFailure = result->failure();
        m_availableUpdate = result->update();
        m_isCheckingForUpdate = false;
        notifyIfActive(ControllerChange::updates);
    }
    co_return result;
}

// Forgets the offer but not the outcome of the check. installAvailableDataUpdate does nothing
// until a later check finds an update again.
void AppController::dismissAvailableDataUpdate()
{
    m_availableUpdate.reset();
    notifyIfActive(ControllerChange::updates);
}

// Installs the offered release and then proves it by loading the corpus from it. An installation
// counts as successful only if both work; if the load fails, the release is undone and the result
// becomes a failure.
QCoro::Task<std::optional<UpdateInstallResult>> AppController::installAvailableDataUpdate()
{
    if (!m_updates || !m_availableUpdate || updateOperationBusy())
        co_return std::nullopt;
    m_isInstallingUpdate = true;
    m_updateFailure.reset();
    notifyIfActive(ControllerChange::updates);

    // A copy, because dismissAvailableDataUpdate can clear the member while the installation is
    // suspended.
    const VerifiedNivoraUpdate update = *m_availableUpdate;
    // Taken before the reload, which may repair the session to another narration.
    // noteNarrationSwitch compares the two at the end.
    const QString narrationBefore = QString::fromStdString(m_session.riwayaCode);
    m_narrationSwitch.reset();
    std::optional<UpdateInstallResult> result;
    bool reloaded = false;
    try {
        UpdateInstallResult installed = co_await m_updates->install(update);
        result = std::move(installed);
        if (result->status() == UpdateInstallStatus::installed) {
            // Set before the reload is tried: even a failed one has dropped the old content, so
            // listeners must be told about more than the update state.
            reloaded = true;
            const ReloadOutcome reload = co_await reloadRuntimeAssetsReportingFailure();
            const std::exception_ptr reloadFailure = reload.failure;
            if (reloadFailure) {
                logControllerFailure(QStringLiteral("Updated corpus failed runtime validation"), reloadFailure);
                co_await undoFailedReload(false);
                // Replaces the installed status, so the code below takes its failure branch and
                // reads the version back from the service.
                result = UpdateInstallResult::failed(
                    UpdateException(UpdateFailureCode::corpusInvariantFailed,
                                    QStringLiteral("The installed corpus could not be activated safely."),
                                    reloadFailure));
            }
        }
    } catch (...) {
        result = UpdateInstallResult::failed(UpdateException(UpdateFailureCode::storageFailure,
                                                             QStringLiteral("The update could not be installed safely."),
                                                             std::current_exception()));
    }

    if (!m_disposed) {
        if (result->status() == UpdateInstallStatus::installed) {
            m_dataVersion = result->release()->manifest.releaseVersion();
            m_updateCheckStatus = UpdateCheckStatus::upToDate;
            m_availableUpdate.reset();
            m_updateFailure.reset();
        } else {
            // Still busy while the version is read: nothing may start here.
            co_await refreshDataVersionFromService();
            // The offer is not cleared on this path, so the same update can be tried again.
            m_updateFailure = result->failure();
        }
        noteNarrationSwitch(narrationBefore);
        // Released after the last await and just before the notification, so listeners see the
        // final state and may start the next operation.
        m_isInstallingUpdate = false;
        notifyIfActive(ControllerChange::updates | reloadedParts(reloaded));
    }
    co_return result;
}

// Returns true only if an earlier release was restored and its content loaded. If the swap works
// but the reload fails, the answer is false and m_updateFailure says why; if there was nothing to
// restore, it is false with no failure set.
QCoro::Task<bool> AppController::rollbackDataUpdate()
{
    if (!m_updates || updateOperationBusy())
        co_return false;
    m_isInstallingUpdate = true;
    m_updateFailure.reset();
    notifyIfActive(ControllerChange::updates);
    const QString narrationBefore = QString::fromStdString(m_session.riwayaCode);
    m_narrationSwitch.reset();

    bool restored = false;
    try {
        const bool swapped = co_await m_updates->rollback();
        restored = swapped;
        if (restored) {
            const ReloadOutcome reload = co_await reloadRuntimeAssetsReportingFailure();
            const std::exception_ptr reloadFailure = reload.failure;
            if (reloadFailure) {
                logControllerFailure(QStringLiteral("Rollback corpus failed runtime validation"), reloadFailure);
                co_await undoFailedReload(true);
                m_updateFailure = UpdateException(UpdateFailureCode::corpusInvariantFailed,
                                                  QStringLiteral("The retained corpus could not be activated safely."),
                                                  reloadFailure);
            }
        }
    } catch (...) {
        m_updateFailure = UpdateException(UpdateFailureCode::storageFailure,
                                          QStringLiteral("The previous data release could not be restored."),
                                          std::current_exception());
    }

    if (m_disposed)
        co_return restored;
    co_await refreshDataVersionFromService();
    noteNarrationSwitch(narrationBefore);
    m_isInstallingUpdate = false;
    // The last check was made against the data version in use before, so its offer and status no
    // longer count.
    m_availableUpdate.reset();
    m_updateCheckStatus.reset();
    notifyIfActive(ControllerChange::updates | reloadedParts(restored));
    co_return restored && !m_updateFailure;
}

// Everything that can fail comes before the first member is changed, so a throw leaves the reader
// on its old narration. After the one await, the switch runs through without a pause.
QCoro::Task<> AppController::selectRiwaya(QString code, bool notify)
{
    const QuranCommonData &catalog = this->common();
    const std::string key = code.toStdString();
    const RiwayaCatalogEntry entry = catalog.riwaya(key);
    if (!entry.hasFullText)
        throw UnsupportedOperationError("Riwaya is still being prepared: " + key);
    if (!isRiwayaInstalled(code))
        throw RiwayaNotInstalledException(code);

    std::shared_ptr<const RiwayaData> riwaya = co_await prepareRuntimeRiwaya(code);
    // Also guards the front() below, which needs at least one verse.
    if (riwaya->ayahs().empty())
        throw FormatError("Riwaya has no verses: " + key);

    // A mode that works only with Hafs cannot follow the reader to another narration, so it
    // becomes the page view. Other modes are kept.
    const bool hafsOnly = modeRequiresHafs(m_session.displayMode) && key != kHafsCode;
    const AppSessionState session = m_session.copyWith({
        .riwayaCode = key,
        .requestedRiwayaCode = std::nullopt,
        .displayMode = hafsOnly ? ReaderDisplayMode::mushafPages : m_session.displayMode,
        .granularity = hafsOnly ? ReaderGranularity::page : m_session.granularity,
        .unitIndex = 0,
        .anchor = riwaya->ayahs().front().ref,
        .readerPlanId = std::nullopt,
        .readerPlanLevel = std::nullopt,
    });
    // Units that cannot be built leave the reader as it was; the failure
    // reaches the caller.
    ReaderPosition selected = loggedReaderPosition(session, riwaya, session.anchor);
    // Moved only now, because building the position above still needed riwaya and could have
    // thrown.
    m_runtimeRiwaya = std::move(riwaya);
    m_session = std::move(selected.session);
    m_readerUnits = std::move(selected.units);
    // Starts the save timer instead of waiting for the write, so a slow or failed write does not
    // hold up the selection.
    saveSessionSoon();
    if (notify)
        notifyIfActive(ControllerChange::session | ControllerChange::readerUnits);
}

// Installs the files of a narration but does not select it. The guards throw before any state
// changes; a failure after them is stored for the screens and also thrown to the caller.
QCoro::Task<InstalledRiwayaAddon> AppController::installRiwayaAddon(QString code, VerifiedRiwayaCatalog catalog)
{
    if (!m_addons)
        throw RiwayaAddonException(RiwayaAddonFailureCode::unavailableRiwaya,
                                   QStringLiteral("Riwaya downloads are unavailable on this installation."));
    if (code == kHafsCode)
        throw ArgumentError("Hafs is already bundled", "code");
    if (m_isInstallingUpdate)
        throw StateError("A core data update is already being installed.");
    // A call for the code already being installed passes this test; only a different code is
    // refused.
    if (m_installingRiwayaCode && *m_installingRiwayaCode != code)
        throw StateError("Another riwaya add-on is already being installed.");

    // Also makes updateOperationBusy true, so no data update can replace the release that this
    // add-on is being installed for.
    m_installingRiwayaCode = code;
    m_riwayaError = nullptr;
    notifyIfActive(ControllerChange::narrations);

    std::exception_ptr failure;
    std::optional<InstalledRiwayaAddon> installed;
    try {
        const QString identity = m_content->assetManifestSha256();
        InstalledRiwayaAddon addon =
            co_await m_addons->install(code, identity, currentDataVersion(), std::move(catalog));
        installed = std::move(addon);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!m_disposed) {
        if (installed) {
            QSet<QString> codes = m_installedCodes;
            codes.insert(code);
            m_installedCodes = std::move(codes);
        } else {
            m_riwayaError = failure;
        }
        m_installingRiwayaCode.reset();
        notifyIfActive(ControllerChange::narrations);
    }
    // Thrown only after the busy code is cleared and listeners are told, so the caller can try
    // again at once.
    if (failure)
        std::rethrow_exception(failure);
    co_return *installed;
}

// Callers that arrive during a fetch share it instead of starting another. An empty result stands
// for no add-on service, a disposed controller or a failed fetch, whose error is in m_riwayaError.
QCoro::Task<std::optional<VerifiedRiwayaCatalog>> AppController::refreshRiwayaCatalog()
{
    if (!m_addons)
        co_return std::nullopt;
    // Goes round again when the content changed during the wait. A fetch begun at generation 4
    // that ends at generation 5 is dropped, and the next round starts or joins a newer one.
    while (!m_disposed) {
        std::optional<SharedFlight<std::optional<VerifiedRiwayaCatalog>>> flight;
        int generation = m_catalogGeneration;
        if (m_catalogRefresh) {
            flight = m_catalogRefresh;
            // A shared fetch is judged by the generation it was started for, not by the one in
            // force when this caller joined.
            generation = m_catalogRefreshGeneration.value_or(generation);
        } else {
            flight = startRiwayaCatalogRefresh(generation);
        }
        std::optional<VerifiedRiwayaCatalog> result = co_await *flight;
        // A result for content that has been replaced meanwhile is dropped.
        if (m_disposed || generation == m_catalogGeneration)
            co_return result;
    }
    co_return std::nullopt;
}

SharedFlight<std::optional<VerifiedRiwayaCatalog>> AppController::startRiwayaCatalogRefresh(int generation)
{
    m_riwayaError = nullptr;
    notifyIfActive(ControllerChange::narrations);
    const QString identity = m_content->assetManifestSha256();
    // Marks this fetch as the current one. The completion handler compares it, so a late finish
    // cannot clear the entry of a newer fetch.
    const quint64 id = ++m_lastCatalogRefreshId;
    m_catalogRefreshId = id;
    m_catalogRefreshGeneration = generation;
    auto flight = SharedFlight<std::optional<VerifiedRiwayaCatalog>>::start(
        fetchRiwayaCatalog(identity, currentDataVersion(), generation), [this, id] {
            if (m_catalogRefreshId != id)
                return;
            m_catalogRefresh.reset();
            m_catalogRefreshGeneration.reset();
            m_catalogRefreshId = 0;
            notifyIfActive(ControllerChange::narrations);
        });
    // The handler may already have run inside start() if the fetch ended without suspending. It
    // has then set the id to 0, and storing the finished flight would make later callers join it
    // for good.
    if (m_catalogRefreshId == id)
        m_catalogRefresh = flight;
    trackCatalogFlight(flight);
    return flight;
}

// Stores the catalog or the error in the members and does not throw a failed fetch at its callers.
// The arguments are values, so a reload during the await cannot change them.
QCoro::Task<std::optional<VerifiedRiwayaCatalog>> AppController::fetchRiwayaCatalog(QString assetManifestSha256,
                                                                                   SemanticVersion dataVersion,
                                                                                   int generation)
{
    std::exception_ptr failure;
    try {
        VerifiedRiwayaCatalog catalog =
            co_await m_addons->fetchVerifiedCatalog(std::move(assetManifestSha256), std::move(dataVersion));
        if (m_disposed || generation != m_catalogGeneration)
            co_return std::nullopt;
        m_riwayaCatalog = catalog;
        co_return catalog;
    } catch (...) {
        failure = std::current_exception();
    }
    // An error about content that has been replaced says nothing about the present one, so it is
    // not stored.
    if (generation == m_catalogGeneration)
        m_riwayaError = failure;
    co_return std::nullopt;
}

// Records nothing if the narration is the same. Both callers clear m_narrationSwitch when they
// start, so what is found there belongs to the latest operation.
void AppController::noteNarrationSwitch(const QString &before)
{
    const QString after = QString::fromStdString(m_session.riwayaCode);
    if (after != before)
        m_narrationSwitch = NarrationSwitch{before, after};
}

// Asks the surest source first: the loaded content, then the verified catalog, then the last
// add-on error. False can also mean that nothing is known yet, so it does not promise that a
// download exists.
bool AppController::riwayaMissingFromDataVersion(const QString &code) const
{
    if (!m_contentReady || !m_common)
        return false;
    const std::vector<RiwayaCatalogEntry> &narrations = m_common->catalog();
    const bool listed = std::any_of(narrations.begin(), narrations.end(), [&](const RiwayaCatalogEntry &entry) {
        return entry.code == code.toStdString() && entry.hasFullText;
    });
    if (!listed)
        return true;
    // Once there is a catalog it decides alone, and an older error is not looked at.
    if (m_riwayaCatalog)
        return m_riwayaCatalog->manifest.entryFor(code) == nullptr;
    if (!m_riwayaError)
        return false;
    // An exception_ptr can be inspected only by throwing it again, so this throw does not leave
    // the method.
    try {
        std::rethrow_exception(m_riwayaError);
    } catch (const RiwayaAddonException &error) {
        // The first three codes say that the narration does not fit this data. The other two
        // concern the application or the storage, so the narration may well exist for it.
        switch (error.code()) {
        case RiwayaAddonFailureCode::unavailableRiwaya:
        case RiwayaAddonFailureCode::wrongDataRelease:
        case RiwayaAddonFailureCode::wrongAssetManifest:
            return true;
        case RiwayaAddonFailureCode::incompatibleApplication:
        case RiwayaAddonFailureCode::storageFailure:
            return false;
        }
    } catch (...) {
    }
    return false;
}

// Empty means that the size is unknown, which is not the same as 0 bytes. Text and font are added
// up: 3,000,000 and 500,000 bytes give 3,500,000.
std::optional<qint64> AppController::riwayaDownloadBytes(const QString &code) const
{
    if (!m_riwayaCatalog)
        return std::nullopt;
    const RiwayaAddonCatalogEntry *entry = m_riwayaCatalog->manifest.entryFor(code);
    if (!entry)
        return std::nullopt;
    return entry->text().bytes() + entry->font().bytes();
}

} // namespace nivora
