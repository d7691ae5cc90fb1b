#pragma once

#include <chrono>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <QFlags>
#include <QLocale>
#include <QObject>
#include <QSet>
#include <QString>
#include <QTimer>

#include <QCoroTask>

#include "data/async/serial_task_queue.h"
#include "data/async/shared_flight.h"
#include "data/content/narration_fonts.h"
#include "data/content/quran_asset_service.h"
#include "data/content/reader_division.h"
#include "data/content/ready_plan_template.h"
#include "data/store/local_store.h"
#include "data/updates/semantic_version.h"
#include "data/updates/update_exception.h"
#include "domain/app_session_state.h"
#include "domain/saved_plan.h"
#include "engine/corpus/riwaya_data.h"
#include "engine/documents/ayah_ref.h"
#include "engine/documents/baseline_division.h"
#include "engine/documents/plan.h"
#include "engine/documents/plan_settings.h"
#include "services/addons/riwaya_addon_service.h"
#include "services/planning/plan_generation_executor.h"
#include "services/reader/reader_unit.h"
#include "services/updates/nivora_update_service.h"
#include "services/updates/update_results.h"
#include "state/controller/plan_creation_phase.h"

namespace nivora {

// What a new plan is made of. For khatma and prayer plans the levels are
// [days, sessionsPerDay]; levelCounts and levelLabels serve nivora plans only.
struct PlanCreationRequest {
    QString name;
    PlanType type = PlanType::khatma;
    QString riwayaCode = kHafsCode;
    int days = 0;
    int sessionsPerDay = 0;
    std::vector<int> levelCounts{};
    std::vector<QString> levelLabels{};
    PlanSettings settings{};
    QuranRange range{kFirstAyah, kLastAyah};
    bool activate = false;
};

// The limits of the waits of plan creation and opening; each time-out
// names its step.
struct AppControllerTimeLimits {
    std::chrono::milliseconds loadingPayload{std::chrono::seconds(30)};
    std::chrono::milliseconds generatingPlan{kPlanGenerationLimit};
    std::chrono::milliseconds savingPlan{std::chrono::seconds(15)};
    std::chrono::milliseconds loadingPlanNarration{std::chrono::seconds(30)};
    std::chrono::milliseconds openingPlan{std::chrono::seconds(30)};
};

// What the application supplies by default and tests replace.
struct AppControllerOptions {
    // Opens the local store; the per-user application-support folder when
    // empty.
    std::function<QCoro::Task<std::unique_ptr<LocalStore>>()> openStore{};
    // The plan generation executor; one that runs the engine when empty.
    // The controller gives each generation the limit of `limits`.
    std::shared_ptr<PlanGenerationExecutor> executor{};
    // The platform's locale; QLocale::system() when empty.
    std::function<QLocale()> systemLocale{};
    // The pause after the last change before the session or the progress
    // is written.
    std::chrono::milliseconds saveDelay{350};
    AppControllerTimeLimits limits{};
};

// The parts of the controller's state that a notification reports as
// changed; screens rebuild only what shows them.
enum class ControllerChange : unsigned {
    session = 1u << 0,     // the session, focus mode, the plan builder request
    plans = 1u << 1,       // saved plans, their progress, plan creation
    readerUnits = 1u << 2, // the reader's units and the narration text they show
    updates = 1u << 3,     // update check, offer, installation, failure, data version
    narrations = 1u << 4,  // installed narrations, add-on installation, catalog, narration error
    content = 1u << 5,     // start-up, the runtime corpus and whether it is ready
    settings = 1u << 6,    // the plan settings
};
Q_DECLARE_FLAGS(ControllerChanges, ControllerChange)
Q_DECLARE_OPERATORS_FOR_FLAGS(ControllerChanges)

// Whether the reader can show a mode for the narration in use: the traditional
// and division modes read the Hafs text only, and a division mode needs the
// complete list of its limits, which some divisions (known only by their
// count) do not have.
enum class ReaderModeAvailability {
    available,
    needsHafs,         // not offered for another narration
    limitsUnavailable, // offered, but it has nothing to show
};

// The narration in use before and after a data update or rollback changed
// it: the reader left a narration the new data do not carry for Hafs, or
// came back to the one it had left.
struct NarrationSwitch {
    QString previous;
    QString current;
};

// The font families a narration's text is drawn with: the text's own and the
// one of the verse-end markers, as Qt knows them.
struct NarrationFontFamilies {
    QString text;
    QString marker;
};

// The application's one state object. Every screen reads it and asks it for
// changes; after each change it emits changed() and the screens rebuild
// from it. Lists it hands out are replaced on change, never edited in place.
//
// Everything runs on the UI thread's event loop: operations that wait are
// coroutines that interleave only at their waits, and only plan generation
// leaves the thread. Busy flags keep the long operations (update check,
// update installation or rollback, plan creation, narration installation)
// apart. Session and progress changes are written through two ordered
// queues, 350 ms after the last change.
//
// The controller must outlive every operation it started. Work it starts on
// its own (update checks, catalog refreshes, delayed saves) is tracked:
// backgroundWorkDone() completes when none runs, and dispose() completes only
// once its shutdown is done and that work has ended, after which the
// controller may be destroyed.
class AppController : public QObject {
    Q_OBJECT

public:
    using TimeLimits = AppControllerTimeLimits;
    using Options = AppControllerOptions;

    // The add-on and update services may be absent. Does no work.
    AppController(std::shared_ptr<QuranAssetService> content, std::shared_ptr<RiwayaAddonService> addons,
                  std::shared_ptr<NivoraUpdateService> updates, Options options = {}, QObject *parent = nullptr);
    ~AppController() override;

    // ---- start-up and state -------------------------------------------

    // Opens the store, loads the stored state and the content, repairs the
    // session, seeds the ready plans and builds the reader's units. Never
    // fails: a failure is kept in startupError(). Then, on success, starts an
    // update check and a catalog refresh without waiting for them.
    QCoro::Task<> initialize();
    // Writes the session and pending progress now; fails with the first
    // error met after trying both.
    QCoro::Task<> flush();
    // Stops notifying and cancels the delayed saves; the returned task runs
    // the shutdown (session, progress, store, update service, add-on
    // service, each step guarded and logged) whether awaited or not. Closing
    // the services cancels their requests; the task then waits until the
    // background work has ended.
    QCoro::Task<> dispose();
    // Completes when no background work runs (at once when none does).
    QCoro::Task<> backgroundWorkDone();
    bool hasBackgroundWork() const { return m_backgroundRuns > 0; }

    bool isLoading() const { return m_isLoading; }
    const std::exception_ptr &startupError() const { return m_startupError; }
    const AppSessionState &session() const { return m_session; }
    const PlanSettings &settings() const { return m_settings; }
    // Newest first.
    const std::vector<SavedPlan> &plans() const { return m_plans; }
    const std::vector<ReadyPlanTemplate> &readyPlans() const { return m_readyPlans; }
    const std::vector<ReaderDivision> &readerDivisions() const { return *m_readerDivisions; }
    const std::shared_ptr<const RiwayaData> &runtimeRiwaya() const { return m_runtimeRiwaya; }
    const std::shared_ptr<const BaselineDivision> &hafsBaseline() const { return m_hafsBaseline; }
    const std::shared_ptr<const NivoraPlan> &defaultHafsPlan() const { return m_defaultHafsPlan; }
    const std::map<std::string, std::shared_ptr<const NivoraPlan>> &defaultPlans() const { return m_defaultPlans; }
    const std::vector<ReaderUnit> &readerUnits() const { return m_readerUnits; }
    bool isCreatingPlan() const { return m_isCreatingPlan; }
    bool readerFocusMode() const { return m_readerFocusMode; }
    bool planBuilderRequested() const { return m_planBuilderRequested; }
    const std::optional<SemanticVersion> &dataVersion() const { return m_dataVersion; }
    bool isDisposed() const { return m_disposed; }

    // The active data version, else the build's own, else "1.0.0".
    SemanticVersion currentDataVersion() const;

    // Whether the runtime corpus is loaded and consistent: false before
    // start-up loaded it and from the start of each reload (after a data
    // update or rollback) until its end. Its changes are announced as
    // ControllerChange::content.
    bool isContentReady() const { return m_contentReady; }
    // Whether there is text to read: start-up has ended without failure,
    // the narration's text is loaded and the content is ready. The reader
    // and the surah index show their loading state otherwise.
    bool hasReadableContent() const;
    // The common data in use, or null while the content is not ready.
    std::shared_ptr<const QuranCommonData> commonOrNull() const;
    // A copy of the catalog entry of the session's narration, or none while
    // the content is not ready.
    std::optional<RiwayaCatalogEntry> selectedRiwayaOrNull() const;
    // The families the content service registered for the narration's text
    // and for the verse-end markers; the bundled ones until a font is
    // registered.
    NarrationFontFamilies fontFamiliesFor(const QString &riwayaCode) const;

    // StateError "Quran assets are not loaded." while the content is not
    // ready; screens use the forms above.
    const QuranCommonData &common() const;
    const RiwayaCatalogEntry &selectedRiwaya() const;
    const QSet<QString> &installedRiwayaCodes() const { return m_installedCodes; }
    bool isRiwayaInstalled(const QString &code) const;
    std::optional<SavedPlan> activePlan() const;

    // Whether content updates and narration downloads exist on this
    // installation.
    bool hasUpdateService() const { return m_updates != nullptr; }
    bool hasAddonService() const { return m_addons != nullptr; }

    // The services the controller was made with, for the application entry
    // only (the update and add-on services may be null). Screens never need
    // them: everything they show comes from the members above.
    struct Services {
        std::shared_ptr<QuranAssetService> content;
        std::shared_ptr<RiwayaAddonService> addons;
        std::shared_ptr<NivoraUpdateService> updates;
    };
    Services services() const { return Services{m_content, m_addons, m_updates}; }

    // ---- plans and progress --------------------------------------------

    // Validates, loads the narration's payload, generates and saves the plan
    // with the session in one transaction, each within its limit of
    // `Options::limits` (by default 30 s, 300 s and 15 s), and lists the plan
    // first. Reports each phase through `onPhase`. Does not open it.
    QCoro::Task<SavedPlan> createPlan(PlanCreationRequest request,
                                      std::function<void(PlanCreationPhase)> onPhase = {});
    // The ready plan of a template, added and written when it is not there.
    QCoro::Task<SavedPlan> addReadyPlan(QString templateId);
    bool hasReadyPlan(const QString &templateId) const;
    // Shows the plan's sections in the reader; nothing when there is no such
    // plan. On failure the reader keeps what it showed.
    // Plans are named by SavedPlan::id() throughout.
    QCoro::Task<> openPlan(std::string id, bool activate);
    // Removes the plan from the list and the store at once (a quit right
    // after it keeps the deletion); the plan as it was, with its progress,
    // stays at hand for restoreDeletedPlan until another plan is deleted.
    QCoro::Task<> deletePlan(std::string id);
    // Puts the last deleted plan back, with its progress, where it was in
    // the list and, when it was the active plan, as the active plan again;
    // writes it. False (and nothing changes) when `id` is not the last
    // deleted plan or is listed again.
    QCoro::Task<bool> restoreDeletedPlan(std::string id);
    bool canRestoreDeletedPlan(const std::string &id) const;
    QCoro::Task<> resetPlan(std::string id);
    // Ready plans follow the interface language; other plans keep their name.
    QString displayPlanName(const SavedPlan &plan) const;
    void completeCurrentPlanSegment();
    bool isReaderUnitCompleted(int index) const;
    // The 30 x 2 x 8 plan of the whole Quran for the session's narration
    // (not Hafs, which ships one), generated the way createPlan generates
    // and kept as the reader's default tadabbur division.
    QCoro::Task<> generateDefaultTadabbur();
    bool needsDefaultTadabburPlan() const;

    // ---- reader and preferences ----------------------------------------

    std::optional<ReaderUnit> currentUnit() const;
    std::optional<SavedPlan> readerPlan() const;
    // The mode and granularity of the units the reader shows: a plan's
    // sections are a tadabbur division at eighth-hizb granularity, free
    // reading is the session's mode. Reading a plan leaves the session's
    // mode (the one free reading returns to) as the user chose it.
    ReaderDisplayMode shownReaderMode() const;
    ReaderGranularity shownReaderGranularity() const;
    int readerPlanLevelIndex() const;
    // Shares the list it comes from, so it stays valid across reloads.
    std::shared_ptr<const ReaderDivision> readerDivisionForMode(ReaderDisplayMode mode) const;
    bool readerModeAvailable(ReaderDisplayMode mode) const;
    // Whether the mode can be shown now, for the session's narration; the
    // one rule the reader's mode list and setReaderMode follow.
    ReaderModeAvailability readerModeAvailability(ReaderDisplayMode mode) const;
    int firstPageForSurah(int surah) const;
    int ayahCountForSurah(int surah) const;
    bool consumePlanBuilderRequest();

    void setReaderMode(ReaderDisplayMode mode);
    void setGranularity(ReaderGranularity granularity);
    void setReaderPlanLevel(int level);
    void setReaderIndex(int index);
    QCoro::Task<> openSurah(int surah);
    void openRegularReader();
    void navigate(AppSection section);
    void toggleReaderFocusMode();
    QCoro::Task<> setLocale(QString code);
    void setNumeralSystem(NumeralSystem system);
    void setThemeMode(AppThemeMode mode);
    void setColorAyahMarkers(bool on);
    QCoro::Task<> updateSettings(PlanSettings settings);
    QCoro::Task<> completeOnboarding(AppSection section, QString riwayaCode);

    // ---- content updates and narrations ---------------------------------

    bool isCheckingForUpdate() const { return m_isCheckingForUpdate; }
    bool isInstallingUpdate() const { return m_isInstallingUpdate; }
    const std::optional<UpdateCheckStatus> &updateCheckStatus() const { return m_updateCheckStatus; }
    const std::optional<UpdateException> &updateFailure() const { return m_updateFailure; }
    const std::optional<VerifiedNivoraUpdate> &availableUpdate() const { return m_availableUpdate; }
    const std::optional<QString> &installingRiwayaCode() const { return m_installingRiwayaCode; }
    const std::exception_ptr &riwayaError() const { return m_riwayaError; }
    const std::optional<VerifiedRiwayaCatalog> &riwayaCatalog() const { return m_riwayaCatalog; }
    int catalogGeneration() const { return m_catalogGeneration; }

    // None when no check was started (no service, or one is busy).
    QCoro::Task<std::optional<UpdateCheckResult>> checkForDataUpdate();
    void dismissAvailableDataUpdate();
    // None when no installation was started.
    QCoro::Task<std::optional<UpdateInstallResult>> installAvailableDataUpdate();
    // True when a previous release was restored and loads cleanly.
    QCoro::Task<bool> rollbackDataUpdate();
    // Whether the update storage has a release to go back to (known since
    // start-up, renewed after every installation and rollback).
    bool canRollBackDataUpdate() const { return m_canRollBackDataUpdate; }
    QCoro::Task<> selectRiwaya(QString code, bool notify = true);
    QCoro::Task<InstalledRiwayaAddon> installRiwayaAddon(QString code, VerifiedRiwayaCatalog catalog);
    // The verified catalog for the content in use, or none. Callers at the
    // same time share one request.
    QCoro::Task<std::optional<VerifiedRiwayaCatalog>> refreshRiwayaCatalog();
    std::optional<qint64> riwayaDownloadBytes(const QString &code) const;
    // Whether the narration is known to be missing from the data in use:
    // their narration list does not name it with its text, or the update
    // host answered and its catalog for these data does not offer it (or
    // it has a catalog for other data only). False while the host could
    // not be asked.
    bool riwayaMissingFromDataVersion(const QString &code) const;
    // How the last data update or rollback changed the narration in use;
    // none when it kept it (and before any).
    const std::optional<NarrationSwitch> &narrationSwitch() const { return m_narrationSwitch; }

signals:
    // After every change of the state.
    void changed();
    // Emitted right after each changed(), with the parts that changed.
    void changedParts(nivora::ControllerChanges parts);

private:
    // The reader's units for a session and a narration text, and the session
    // with its position fitted to them.
    struct ReaderPosition {
        std::vector<ReaderUnit> units;
        AppSessionState session;
    };
    struct PendingProgress {
        std::string planId;
        PlanProgress progress;
    };

    // start-up and runtime corpus
    template <typename T>
    QCoro::Task<T> loadOrDefault(QString name, QCoro::Task<T> loader, T fallback);
    QCoro::Task<> loadStoredState();
    QCoro::Task<> loadRuntimeCorpusOnce();
    QCoro::Task<> loadRuntimeCorpusWithSingleRollback();
    QCoro::Task<> reloadRuntimeAssets();
    // Forgets the loaded corpus and the content service's caches.
    void forgetContent();
    // What a reload that callers judge themselves ended with. (QCoro cannot
    // carry a bare exception_ptr as a task's value.)
    struct ReloadOutcome {
        std::exception_ptr failure;
    };
    QCoro::Task<ReloadOutcome> reloadRuntimeAssetsReportingFailure();
    QCoro::Task<std::optional<SemanticVersion>> effectiveDataVersion();
    QCoro::Task<> refreshInstalledCodes();
    AppSessionState validatedSession(const AppSessionState &session) const;
    static AppSessionState fallbackToBundledRiwaya(const AppSessionState &session, const std::string &code);
    static bool sessionRequiresMigrationSave(const AppSessionState &before, const AppSessionState &after);
    QCoro::Task<> seedReadyPlans();
    QCoro::Task<> shutdown();
    // Emits changed() and changedParts(), unless disposed.
    void notifyIfActive(ControllerChanges parts);
    class ChangeNotice;
    void startBackgroundWork();
    void refreshRiwayaCatalogInBackground();
    // Runs `task` without a caller waiting for it, as background work.
    void runInBackground(QCoro::Task<> task);
    void trackCatalogFlight(const SharedFlight<std::optional<VerifiedRiwayaCatalog>> &flight);
    static QCoro::Task<> trackBackgroundRun(AppController *self, QCoro::Task<> task);
    void backgroundRunEnded();
    // Points at the controller: QCoro copies what it awaits.
    struct BackgroundIdle {
        AppController *controller;
        bool await_ready() const noexcept { return controller->m_backgroundRuns == 0; }
        void await_suspend(std::coroutine_handle<> waiter) { controller->m_backgroundWaiters.push_back(waiter); }
        void await_resume() const noexcept {}
    };

    // plans and progress
    QCoro::Task<SavedPlan> materializeReadyPlan(ReadyPlanTemplate plan, UtcTime createdAt);
    QCoro::Task<std::shared_ptr<const RiwayaData>> prepareRuntimeRiwaya(QString code);
    QCoro::Task<GenerationPayload> generationPayloadForRuntimeRiwaya(QString code);
    // The payload of the narration, then its plan from the executor, each
    // within its limit; a narration whose payload fails is forgotten.
    QCoro::Task<GeneratedPlan> generatePlanFor(QString code, std::vector<int> levels, PlanSettings settings,
                                               QuranRange range, std::function<void(PlanCreationPhase)> report);
    void forgetFailedRiwaya(const QString &code, std::exception_ptr failure);
    std::optional<std::size_t> planPosition(const std::string &id) const;
    const ReadyPlanTemplate *readyPlanTemplate(const QString &id) const;
    std::vector<int> leafIndexesForUnit(const SavedPlan &plan, const ReaderUnit &unit) const;
    bool markPlanUnitCompleted(std::size_t planPosition, const ReaderUnit &unit);
    void requireStore() const;

    // save queues
    void saveSessionSoon();
    QCoro::Task<> saveSession();
    QCoro::Task<> saveSession(AppSessionState session);
    QCoro::Task<> writeSession(AppSessionState session);
    QCoro::Task<> enqueuePlanAndSessionSave(SavedPlan plan, AppSessionState session);
    QCoro::Task<> writePlanAndSession(SavedPlan plan, AppSessionState session);
    void savePlanProgressSoon(const SavedPlan &plan);
    QCoro::Task<> flushPlanProgress();
    QCoro::Task<> writePlanProgress(std::vector<PendingProgress> entries);

    // reader
    ReaderPosition readerPositionFor(const AppSessionState &session, const std::shared_ptr<const RiwayaData> &riwaya,
                                     std::optional<AyahRef> anchor, std::optional<int> forcedIndex) const;
    std::vector<ReaderUnit> buildReaderUnits(const AppSessionState &session,
                                             const std::shared_ptr<const RiwayaData> &riwaya) const;
    void rebuildReaderUnits(std::optional<AyahRef> anchor, std::optional<int> forcedIndex = std::nullopt);
    int readerPlanLevelIndex(const AppSessionState &session) const;
    // The units for `session` around `anchor`; when they cannot be built,
    // logs why and fails.
    ReaderPosition loggedReaderPosition(const AppSessionState &session,
                                        const std::shared_ptr<const RiwayaData> &riwaya, AyahRef anchor) const;
    // Shows the session's units around `anchor`; when they cannot be built,
    // logs why and changes nothing.
    bool showReaderSession(const AppSessionState &session, AyahRef anchor);
    void changeSession(const AppSessionState &session, ControllerChanges alsoChanged = {});

    // updates and narrations
    bool updateOperationBusy() const;
    QCoro::Task<> refreshDataVersionFromService();
    QCoro::Task<> refreshRollbackAvailability();
    // After a reload that failed: asks the update service to go back one
    // release and loads what it restored (or, when asked, what is active
    // whatever it restored). Failures here are logged and not reported: the
    // reload's own failure is the one callers report.
    QCoro::Task<> undoFailedReload(bool reloadEvenIfNothingWasRestored);
    // Records a change of the narration in use since `before`.
    void noteNarrationSwitch(const QString &before);
    SharedFlight<std::optional<VerifiedRiwayaCatalog>> startRiwayaCatalogRefresh(int generation);
    QCoro::Task<std::optional<VerifiedRiwayaCatalog>> fetchRiwayaCatalog(QString assetManifestSha256,
                                                                        SemanticVersion dataVersion, int generation);

    std::shared_ptr<QuranAssetService> m_content;
    std::shared_ptr<RiwayaAddonService> m_addons;
    std::shared_ptr<NivoraUpdateService> m_updates;
    Options m_options;
    std::shared_ptr<PlanGenerationExecutor> m_executor;
    std::unique_ptr<LocalStore> m_store;

    bool m_isLoading = true;
    std::exception_ptr m_startupError;
    std::shared_ptr<const QuranCommonData> m_common;
    bool m_contentReady = false;
    AppSessionState m_session;
    PlanSettings m_settings;
    std::vector<SavedPlan> m_plans;
    std::vector<ReadyPlanTemplate> m_readyPlans;
    // Never null.
    std::shared_ptr<const std::vector<ReaderDivision>> m_readerDivisions =
        std::make_shared<const std::vector<ReaderDivision>>();
    std::shared_ptr<const RiwayaData> m_runtimeRiwaya;
    std::shared_ptr<const BaselineDivision> m_hafsBaseline;
    std::shared_ptr<const NivoraPlan> m_defaultHafsPlan;
    std::map<std::string, std::shared_ptr<const NivoraPlan>> m_defaultPlans;
    std::vector<ReaderUnit> m_readerUnits;
    // The last deleted plan, for undoing its deletion.
    struct DeletedPlan {
        SavedPlan plan;
        std::size_t position = 0;
        bool wasActive = false;
    };
    std::optional<DeletedPlan> m_deletedPlan;
    bool m_isCreatingPlan = false;
    bool m_readerFocusMode = false;
    bool m_planBuilderRequested = false;
    std::optional<SemanticVersion> m_dataVersion;
    bool m_canRollBackDataUpdate = false;
    QSet<QString> m_installedCodes{kHafsCode};
    bool m_disposed = false;
    int m_backgroundRuns = 0;
    std::vector<std::coroutine_handle<>> m_backgroundWaiters;

    QTimer m_sessionSaveTimer;
    SerialTaskQueue m_sessionSaveQueue;
    QTimer m_progressSaveTimer;
    std::vector<PendingProgress> m_pendingProgress;
    SerialTaskQueue m_progressSaveQueue;

    bool m_isCheckingForUpdate = false;
    bool m_isInstallingUpdate = false;
    std::optional<UpdateCheckStatus> m_updateCheckStatus;
    std::optional<UpdateException> m_updateFailure;
    std::optional<VerifiedNivoraUpdate> m_availableUpdate;
    std::optional<QString> m_installingRiwayaCode;
    std::optional<NarrationSwitch> m_narrationSwitch;
    std::exception_ptr m_riwayaError;
    std::optional<VerifiedRiwayaCatalog> m_riwayaCatalog;
    int m_catalogGeneration = 0;
    std::optional<SharedFlight<std::optional<VerifiedRiwayaCatalog>>> m_catalogRefresh;
    std::optional<int> m_catalogRefreshGeneration;
    quint64 m_catalogRefreshId = 0;
    quint64 m_lastCatalogRefreshId = 0;
};

} // namespace nivora
