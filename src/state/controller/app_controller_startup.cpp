// Start-up: the stored state, the runtime corpus with one rollback of the
// content data, the repair of the session against what is available, and
// the seeding of ready plans.

#include <algorithm>
#include <chrono>

#include "engine/documents/plan_codec.h"
#include "engine/errors.h"
#include "l10n/language_code.h"
#include "services/reader/reader_modes_info.h"
#include "state/controller/app_controller.h"
#include "state/controller/controller_log.h"

namespace nivora {

namespace {


// The code must match exactly, because nothing is normalised here. loadStoredState passes a
// canonical code, while validatedSession passes the stored one as it is.
bool isSupportedLocaleCode(const std::string &code)
{
    return supportedLanguageCodes().contains(QString::fromStdString(code));
}

// The result points into the catalog that common owns, so it is usable only while that corpus
// object lives. An unknown code gives nullptr, which validatedSession relies on to tell a missing
// narration from a listed one.
const RiwayaCatalogEntry *findRiwaya(const QuranCommonData &common, const std::string &code)
{
    const auto &catalog = common.catalog();
    const auto found = std::find_if(catalog.begin(), catalog.end(),
                                    [&](const RiwayaCatalogEntry &entry) { return entry.code == code; });
    return found == catalog.end() ? nullptr : &*found;
}

// The number of levels of a stored plan; 0 when its document cannot be read.
int levelCountOf(const SavedPlan &plan)
{
    try {
        return static_cast<int>(plan.plan().levels.size());
    } catch (const std::exception &) {
        // validatedSession reads 0 as a plan the reader cannot open and closes it in the session,
        // so one unreadable document does not stop start-up.
        return 0;
    }
}

// Made outside the coroutines: GCC 12 cannot put temporaries of these
// aggregates (string members with literal defaults) into a coroutine frame.
AppSessionState defaultSession()
{
    return AppSessionState{};
}

PlanSettings defaultSettings()
{
    return PlanSettings{};
}

// The cached default plans that decode; the others are logged and skipped.
std::map<std::string, std::shared_ptr<const NivoraPlan>> decodeDefaultPlans(const std::map<std::string, Json> &stored)
{
    std::map<std::string, std::shared_ptr<const NivoraPlan>> plans;
    for (const auto &[code, document] : stored) {
        try {
            // The right side of an assignment is evaluated first, so a document that fails to
            // decode throws before the map gains an entry. No code is ever left with an empty
            // pointer.
            plans[code] = std::make_shared<const NivoraPlan>(NivoraPlanCodec::fromJson(document));
        } catch (...) {
            logControllerFailure(QStringLiteral("Ignoring invalid cached plan for ") + QString::fromStdString(code),
                                 std::current_exception());
        }
    }
    return plans;
}

} // namespace

// Turns a failed read of one stored part into its fallback, so a damaged part does not cost the
// others. The arguments are taken by value because they must live in the coroutine frame while the
// loader is awaited.
template <typename T>
QCoro::Task<T> AppController::loadOrDefault(QString name, QCoro::Task<T> loader, T fallback)
{
    std::exception_ptr failure;
    try {
        T value = co_await std::move(loader);
        co_return value;
    } catch (...) {
        failure = std::current_exception();
    }
    logControllerFailure(QStringLiteral("Ignoring invalid saved ") + name, failure);
    co_return fallback;
}

// Runs the start-up steps in the order they depend on each other: the stored session and plans
// come first because the corpus step repairs the session against them. A failure in any step lands
// in m_startupError instead of reaching the caller, and the loading state ends either way.
QCoro::Task<> AppController::initialize()
{
    try {
        co_await loadStoredState();
        co_await loadRuntimeCorpusWithSingleRollback();
        // The stored number is the seed version already applied. With 2 stored and 3 in the
        // content the seeding runs; with 3 and 3 it is skipped.
        if (m_session.readyPlansSeedVersion < m_content->readyPlanSeedVersion())
            co_await seedReadyPlans();
        // Comes after the corpus step, which may have changed the narration, plan and display mode
        // that the session holds.
        rebuildReaderUnits(m_session.anchor);
    } catch (...) {
        m_startupError = std::current_exception();
    }
    if (m_startupError)
        logControllerFailure(QStringLiteral("Startup failed"), m_startupError);
    // Lowered before the notification and on both outcomes, so a listener finds either usable
    // content or a start-up error, not a start that still seems to run.
    m_isLoading = false;
    notifyIfActive(ControllerChange::content | ControllerChange::session | ControllerChange::plans
                   | ControllerChange::readerUnits | ControllerChange::narrations | ControllerChange::updates
                   | ControllerChange::settings);
    // The controller may have been disposed during one of the awaits above, so the flag is checked
    // again here.
    if (!m_startupError && !m_disposed)
        startBackgroundWork();
}

// Opening the store has no fallback: if it throws, start-up fails. Each read after it goes through
// loadOrDefault and can fail on its own without stopping the next.
QCoro::Task<> AppController::loadStoredState()
{
    const QString sessionName = QStringLiteral("session");
    const QString settingsName = QStringLiteral("settings");
    const QString plansName = QStringLiteral("plans");
    const QString defaultPlansName = QStringLiteral("default plans");
    std::unique_ptr<LocalStore> store = co_await m_options.openStore();
    // Set before the reads because they all go through m_store, as do the save queues later.
    m_store = std::move(store);

    AppSessionState session =
        co_await loadOrDefault<AppSessionState>(sessionName, m_store->loadSession(), defaultSession());
    // The system language is used only when the application has neither been launched nor been
    // given a language. Otherwise the stored choice stands, even if the system language has
    // changed since. A system language that is not supported becomes "ar".
    if (!session.hasLaunched && !session.hasSelectedLocale) {
        std::string language = canonicalLanguageCode(m_options.systemLocale()).toStdString();
        if (!isSupportedLocaleCode(language))
            language = std::string("ar");
        session = session.copyWith({.localeCode = language});
    }
    m_session = std::move(session);

    PlanSettings settings =
        co_await loadOrDefault<PlanSettings>(settingsName, m_store->loadSettings(), defaultSettings());
    m_settings = std::move(settings);

    std::vector<SavedPlan> plans =
        co_await loadOrDefault<std::vector<SavedPlan>>(plansName, m_store->loadPlans(), std::vector<SavedPlan>{});
    m_plans = std::move(plans);

    std::map<std::string, Json> stored = co_await loadOrDefault<std::map<std::string, Json>>(
        defaultPlansName, m_store->loadDefaultPlans(), std::map<std::string, Json>{});
    // There are two levels of tolerance here: a failed read gives an empty map, while a single bad
    // document loses only its own entry.
    std::map<std::string, std::shared_ptr<const NivoraPlan>> defaultPlans = decodeDefaultPlans(stored);
    m_defaultPlans = std::move(defaultPlans);
}

// The active release wins over the bundled data. An empty result means there is no update service
// to ask, not that the version could not be read; that failure is thrown to the caller.
QCoro::Task<std::optional<SemanticVersion>> AppController::effectiveDataVersion()
{
    if (!m_updates)
        co_return std::nullopt;
    std::optional<StoredUpdateRelease> active = co_await m_updates->readEffectiveActiveRelease();
    if (active)
        co_return active->manifest.releaseVersion();
    co_return m_updates->bundledDataVersion();
}

// Builds the set in a local and assigns it last, so code that runs during the await still sees the
// previous set. Hafs is in it on every path, also without an add-on service.
QCoro::Task<> AppController::refreshInstalledCodes()
{
    QSet<QString> codes{kHafsCode};
    if (m_addons) {
        try {
            const QString identity = m_content->assetManifestSha256();
            QSet<QString> installed = co_await m_addons->installedCodes(identity, currentDataVersion());
            codes.unite(installed);
        } catch (...) {
            logControllerFailure(QStringLiteral("Ignoring invalid locally installed riwaya add-ons"),
                                 std::current_exception());
            // Add-ons that cannot be listed count as not installed. A session that uses one then
            // falls back to Hafs in validatedSession, which remembers the narration as requested.
            codes = {kHafsCode};
        }
    }
    m_installedCodes = std::move(codes);
}

// One attempt at loading everything the reader needs; a throw leaves the members half replaced,
// and the caller must deal with that. The order matters: the data version is set before the
// add-ons are read, and the common data and installed codes must be there before the session is
// validated against them.
QCoro::Task<> AppController::loadRuntimeCorpusOnce()
{
    std::optional<SemanticVersion> dataVersion = co_await effectiveDataVersion();
    m_dataVersion = std::move(dataVersion);
    co_await refreshRollbackAvailability();

    std::shared_ptr<const QuranCommonData> common = co_await m_content->loadCommon();
    m_common = std::move(common);
    std::shared_ptr<const std::vector<ReaderDivision>> divisions = co_await m_content->loadReaderDivisions();
    m_readerDivisions = std::move(divisions);
    std::shared_ptr<const std::vector<ReadyPlanTemplate>> readyPlans = co_await m_content->loadReadyPlans();
    m_readyPlans = *readyPlans;
    // The results are not kept. Loading each plan here makes one that throws fail this attempt,
    // while start-up can still roll the data back, instead of failing later in the seeding. The
    // loop uses the local pointer, so a change of m_readyPlans during an await cannot disturb it.
    for (const ReadyPlanTemplate &plan : *readyPlans)
        co_await m_content->loadReadyPlan(plan);

    co_await refreshInstalledCodes();

    // Kept to compare with the repaired session at the end, which decides whether a save is
    // needed.
    const AppSessionState before = m_session;
    m_session = validatedSession(m_session);

    const std::string code = m_session.riwayaCode;
    std::shared_ptr<const RiwayaData> riwaya;
    std::exception_ptr failure;
    try {
        riwaya = co_await m_content->prepareRiwaya(QString::fromStdString(code));
    } catch (...) {
        // Hafs is what every other narration falls back to, so its failure fails the whole
        // attempt. Any other failure costs only that narration.
        if (code == kHafsCode)
            throw;
        // Kept for use after the handler, because the fallback has to await and C++ does not allow
        // co_await inside a catch block.
        failure = std::current_exception();
    }
    if (failure) {
        const QString failedCode = QString::fromStdString(code);
        // Holds until the next refreshInstalledCodes, which builds the set anew from the add-on
        // service.
        m_installedCodes.remove(failedCode);
        m_riwayaError = failure;
        logControllerFailure(QStringLiteral("Installed riwaya ") + failedCode
                                 + QStringLiteral(" failed runtime preparation; falling back to Hafs without "
                                                  "rolling back the core corpus"),
                             failure);
        // The failed code stays in the session as the requested narration, so a later load can
        // return to it once it is usable.
        m_session = fallbackToBundledRiwaya(m_session, code);
        const QString hafs = QString::fromLatin1(kHafsCode);
        riwaya = co_await m_content->prepareRiwaya(hafs);
    }
    m_runtimeRiwaya = std::move(riwaya);

    std::shared_ptr<const BaselineDivision> baseline = co_await m_content->loadHafsBaseline();
    m_hafsBaseline = std::move(baseline);
    std::shared_ptr<const NivoraPlan> defaultPlan = co_await m_content->loadDefaultHafsPlan();
    m_defaultHafsPlan = std::move(defaultPlan);
    // Set only once every required part is in place. A throw further up skips this line, so a
    // reload that fails stays marked as not ready.
    m_contentReady = true;

    // The content loaded; a repaired session that cannot be written is no
    // reason to give it up (or to roll it back). The failure is logged by
    // the queue, and the next save of the session writes the repair.
    if (sessionRequiresMigrationSave(before, m_session)) {
        try {
            co_await saveSession();
        } catch (...) {
        }
    }
}

// Makes at most two attempts, with one rollback between them. The second attempt runs only if the
// rollback really restored an earlier release; otherwise the first failure goes on to initialize.
QCoro::Task<> AppController::loadRuntimeCorpusWithSingleRollback()
{
    // The first attempt may rewrite m_session to suit the content that is then refused, for
    // example by moving it to Hafs. The second attempt must judge the user's own choices, so they
    // are copied first.
    const AppSessionState remembered = m_session;
    std::exception_ptr failure;
    try {
        co_await loadRuntimeCorpusOnce();
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    // The first failure is the one start-up reports; a rollback that fails
    // as well is only logged.
    bool restored = false;
    std::exception_ptr rollbackFailure;
    if (m_updates) {
        try {
            const bool swapped = co_await m_updates->rollback();
            restored = swapped;
        } catch (...) {
            rollbackFailure = std::current_exception();
        }
    }
    if (rollbackFailure)
        logControllerFailure(QStringLiteral("Failed to roll back the content data"), rollbackFailure);
    // Reached without an update service, when the rollback had nothing to restore, and when it
    // threw. In each case the data is what just failed, so trying again would not help.
    if (!restored)
        std::rethrow_exception(failure);

    logControllerFailure(QStringLiteral("Active corpus failed startup validation; rolling back once"), failure);
    // Drops the caches so that the second attempt reads the restored data. The lines below clear
    // what the first attempt may already have set, so nothing from the refused content is mixed
    // in.
    forgetContent();
    m_session = remembered;
    m_installedCodes = {kHafsCode};
    m_riwayaError = nullptr; // a narration that failed in the refused content
    m_readerDivisions = std::make_shared<const std::vector<ReaderDivision>>();
    m_readyPlans = {};
    m_runtimeRiwaya.reset();
    m_hafsBaseline.reset();
    m_defaultHafsPlan.reset();
    // Outside any handler on purpose of the single rollback: a second failure goes straight to
    // initialize.
    co_await loadRuntimeCorpusOnce();
}

// Loads the corpus again after the data under it was swapped. It does no rollback of its own: a
// failure is thrown with the content still marked as not ready, and the update operations then
// call undoFailedReload.
QCoro::Task<> AppController::reloadRuntimeAssets()
{
    // Makes a catalog fetch that is still running stale. fetchRiwayaCatalog compares its own
    // generation with this one before it stores a result or an error.
    ++m_catalogGeneration;
    m_riwayaCatalog.reset();
    m_riwayaError = nullptr;
    forgetContent();
    // Screens stop reading the corpus until it is back.
    notifyIfActive(ControllerChange::content | ControllerChange::narrations);
    co_await loadRuntimeCorpusOnce();
    rebuildReaderUnits(m_session.anchor);
    if (m_addons)
        refreshRiwayaCatalogInBackground();
}

// Gives up the controller's share of the common data and the content service's caches. The flag
// falls first, so m_contentReady is never true while m_common is already gone.
void AppController::forgetContent()
{
    m_contentReady = false;
    m_common.reset();
    m_content->clearCaches();
}

// Returns a repaired copy and leaves the members alone. The narration is settled first, then the
// plans, then the display mode, because the last check depends on the narration finally chosen.
AppSessionState AppController::validatedSession(const AppSessionState &session) const
{
    const QuranCommonData &common = this->common();
    const RiwayaCatalogEntry *entry = findRiwaya(common, session.riwayaCode);
    if (!entry)
        entry = &common.riwaya(kHafsCode);

    std::optional<std::string> requested = session.requestedRiwayaCode;
    if (requested) {
        const RiwayaCatalogEntry *requestedEntry = findRiwaya(common, *requested);
        // A request is worth keeping only for a listed narration with full text. A request for
        // Hafs is dropped because Hafs is itself the fallback.
        if (!requestedEntry || !requestedEntry->hasFullText || *requested == kHafsCode)
            requested.reset();
    }

    AppSessionState result = session.copyWith({
        .riwayaCode = entry->code,
        .requestedRiwayaCode = requested,
        .localeCode = isSupportedLocaleCode(session.localeCode) ? session.localeCode : std::string("ar"),
    });

    // A narration the reader had to leave for Hafs (data that did not carry
    // it, files that failed) comes back once it is usable again, as after
    // a rollback to the data it was installed for.
    if (entry->code == kHafsCode && requested && isRiwayaInstalled(QString::fromStdString(*requested))) {
        entry = findRiwaya(common, *requested);
        result = result.copyWith({.riwayaCode = entry->code, .requestedRiwayaCode = std::nullopt});
    }

    // There are three outcomes: a usable narration stays, one with text but no installed files
    // falls back to Hafs and is remembered as requested, and one without full text becomes Hafs
    // with no request left.
    if (entry->hasFullText) {
        if (entry->code == kHafsCode || isRiwayaInstalled(QString::fromStdString(entry->code))) {
            if (result.requestedRiwayaCode == entry->code)
                result = result.copyWith({.requestedRiwayaCode = std::nullopt});
        } else {
            result = fallbackToBundledRiwaya(result, entry->code);
        }
    } else {
        result = result.copyWith({
            .riwayaCode = kHafsCode,
            .requestedRiwayaCode = std::nullopt,
            .readerPlanId = std::nullopt,
            .readerPlanLevel = std::nullopt,
        });
    }

    if (result.activePlanId && !planPosition(*result.activePlanId))
        result = result.copyWith({.activePlanId = std::nullopt});

    if (result.readerPlanId) {
        const std::optional<std::size_t> position = planPosition(*result.readerPlanId);
        const int levels = position ? levelCountOf(m_plans[*position]) : 0;
        if (levels == 0) {
            result = result.copyWith({.readerPlanId = std::nullopt, .readerPlanLevel = std::nullopt});
        } else {
            // Levels count from 0, and a missing one means the last. With 5 levels, no value gives
            // 4, a stored 9 gives 4 and a stored -1 gives 0.
            const int level = std::clamp(result.readerPlanLevel.value_or(levels - 1), 0, levels - 1);
            result = result.copyWith({.readerPlanLevel = level});
        }
    }

    // Must come after the narration repair: a mode that needs Hafs is fine if the session has just
    // fallen back to Hafs. Mode and granularity change together so that they still match.
    if (modeRequiresHafs(result.displayMode) && result.riwayaCode != kHafsCode) {
        result = result.copyWith({.displayMode = ReaderDisplayMode::mushafPages, .granularity = ReaderGranularity::page});
    } else if (!readerModeAvailable(result.displayMode)) {
        result = result.copyWith({.displayMode = ReaderDisplayMode::mushafPages, .granularity = ReaderGranularity::page});
    }
    return result;
}

// Leaves any plan open in the reader and returns to the page view, keeping the given code as the
// request. It replaces an earlier request and only builds the value; the caller assigns it.
AppSessionState AppController::fallbackToBundledRiwaya(const AppSessionState &session, const std::string &code)
{
    return session.copyWith({
        .riwayaCode = kHafsCode,
        .requestedRiwayaCode = code,
        .displayMode = ReaderDisplayMode::mushafPages,
        .granularity = ReaderGranularity::page,
        .readerPlanId = std::nullopt,
        .readerPlanLevel = std::nullopt,
    });
}

// Compares the narration, the reader plan and the view. Other repairs do not trigger a save by
// themselves and are written with the next one.
bool AppController::sessionRequiresMigrationSave(const AppSessionState &before, const AppSessionState &after)
{
    return before.riwayaCode != after.riwayaCode || before.requestedRiwayaCode != after.requestedRiwayaCode
           || before.readerPlanId != after.readerPlanId || before.readerPlanLevel != after.readerPlanLevel
           || before.displayMode != after.displayMode || before.granularity != after.granularity;
}

// Adds the ready plans introduced after the version the session records. Plans are written one by
// one and the version last, so a run that breaks off is taken up again at the next start.
QCoro::Task<> AppController::seedReadyPlans()
{
    const int seeded = m_session.readyPlansSeedVersion;
    const UtcTime now = currentUtcTime();
    std::vector<SavedPlan> added;
    // A copy, because the loop holds a reference into it across awaits, during which the member
    // could be replaced.
    const std::vector<ReadyPlanTemplate> templates = m_readyPlans;
    for (std::size_t i = 0; i < templates.size(); ++i) {
        const ReadyPlanTemplate &plan = templates[i];
        // With version 2 recorded, a template introduced in 2 is skipped and one introduced in 3
        // is added. The id check covers a plan already stored by a run that ended before its
        // version was saved.
        if (seeded >= plan.introducedInSeedVersion
            || planPosition("ready_plan_" + plan.id.toStdString()))
            continue;
        // Each later template is dated one second earlier: the first gets now, the third now minus
        // 2 seconds. Sorted by newest first, the plans keep the template order.
        const UtcTime createdAt = now - std::chrono::seconds(static_cast<std::int64_t>(i));
        SavedPlan saved = co_await materializeReadyPlan(plan, createdAt);
        co_await m_store->savePlan(saved);
        added.push_back(std::move(saved));
    }
    if (!added.empty()) {
        std::vector<SavedPlan> plans = std::move(added);
        // The new plans go in front of the user's existing ones, whose order does not change.
        plans.insert(plans.end(), m_plans.begin(), m_plans.end());
        m_plans = std::move(plans);
    }
    m_session = m_session.copyWith({.readyPlansSeedVersion = static_cast<int>(m_content->readyPlanSeedVersion())});
    co_await saveSession();
}

} // namespace nivora
