// Plans and progress: creation through the executor, ready plans, opening,
// deleting and resetting plans, marking sections read, and the default
// tadabbur plan of narrations other than Hafs.

#include <algorithm>
#include <chrono>
#include <iterator>
#include <utility>

#include "data/async/with_timeout.h"
#include "engine/documents/engine_settings.h"
#include "engine/documents/plan_codec.h"
#include "engine/documents/plan_settings.h"
#include "engine/errors.h"
#include "l10n/app_strings.h"
#include "services/reader/reader_modes_info.h"
#include "state/controller/app_controller.h"
#include "state/controller/change_notice.h"
#include "state/controller/controller_log.h"

namespace nivora {

namespace {

// Joined in front of a template's id to form the id of its saved plan, so hasReadyPlan,
// addReadyPlan and displayPlanName can get from one to the other without a separate link. Changing
// it would cut plans already stored under this prefix off from their templates.
const std::string kReadyPlanPrefix = "ready_plan_";

// The id is the current time's tick count since the epoch, in decimal. It holds no letters, so it
// cannot start with kReadyPlanPrefix and be taken for a ready plan.
std::string newPlanId()
{
    return std::to_string(currentUtcTime().time_since_epoch().count());
}

void ignorePhase(PlanCreationPhase) {}

std::string trimmed(const QString &text)
{
    return text.trimmed().toStdString();
}

// The settings a ready plan is saved with: those of its document, with the
// boundary policy's two switches lifted to the top level and the Fatiha
// exclusion taken from the full-Quran flag, decoded and written again so
// that they are complete and current.
Json readyPlanSettings(const Json &planDocument)
{
    // Stays an empty object when the document has no settings or they are not an object; the steps
    // below and PlanSettings::fromJson then work from that.
    Json settings = Json::object();
    if (const auto found = planDocument.find("settings"); found != planDocument.end() && found->is_object())
        settings = *found;
    if (const auto policy = settings.find("boundary_policy"); policy != settings.end() && policy->is_object()) {
        // A copy, because the loop inserts members into the same object that `policy` points into.
        const Json boundaryPolicy = *policy;
        for (const char *member : {"forbid_blocked_boundaries", "require_acceptable_boundaries"}) {
            // A switch missing from the policy leaves the top-level value alone, while one that is
            // present replaces it. With {"boundary_policy": {"forbid_blocked_boundaries": false}},
            // the top level gets forbid_blocked_boundaries = false and nothing for the other
            // switch.
            if (const auto value = boundaryPolicy.find(member); value != boundaryPolicy.end())
                settings[member] = *value;
        }
    }
    const auto fullQuran = settings.find("exclude_fatiha_for_full_quran");
    // Without the full-Quran flag the exclusion counts as true. Either way the next step
    // overwrites an exclude_fatiha the document already had. The value is copied out before that
    // insertion changes the object.
    const Json excludeFatiha = fullQuran != settings.end() ? *fullQuran : Json(true);
    settings["exclude_fatiha"] = excludeFatiha;
    return PlanSettings::fromJson(settings).toJson();
}

} // namespace

void AppController::requireStore() const
{
    if (!m_store)
        throw StateError("The application store is not initialized.");
}

// The index holds only for the list as it is now. The methods here replace m_plans as a whole, so
// a position must not be kept across a wait or a replacement.
std::optional<std::size_t> AppController::planPosition(const std::string &id) const
{
    for (std::size_t i = 0; i < m_plans.size(); ++i) {
        if (m_plans[i].id() == id)
            return i;
    }
    return std::nullopt;
}

// Points into m_readyPlans, or is null for an unknown id. A caller that waits must copy the
// template first, as addReadyPlan does.
const ReadyPlanTemplate *AppController::readyPlanTemplate(const QString &id) const
{
    const auto found = std::find_if(m_readyPlans.begin(), m_readyPlans.end(),
                                    [&](const ReadyPlanTemplate &plan) { return plan.id == id; });
    return found == m_readyPlans.end() ? nullptr : &*found;
}

void AppController::forgetFailedRiwaya(const QString &code, std::exception_ptr failure)
{
    // Hafs is the narration the rest falls back on, so its failure neither removes it from the
    // installed codes nor sets the narration error; the caller still gets the exception.
    if (code == kHafsCode)
        return;
    QSet<QString> installed = m_installedCodes;
    installed.remove(code);
    m_installedCodes = std::move(installed);
    m_riwayaError = std::move(failure);
    notifyIfActive(ControllerChange::narrations);
}

QCoro::Task<std::shared_ptr<const RiwayaData>> AppController::prepareRuntimeRiwaya(QString code)
{
    std::exception_ptr failure;
    try {
        std::shared_ptr<const RiwayaData> riwaya = co_await m_content->prepareRiwaya(code);
        co_return riwaya;
    } catch (...) {
        failure = std::current_exception();
    }
    // Reached only after a failure, since success returns inside the try. The exception is kept
    // and thrown again unchanged, so the caller learns the cause after the narration has left the
    // installed codes.
    forgetFailedRiwaya(code, failure);
    std::rethrow_exception(failure);
}

QCoro::Task<GenerationPayload> AppController::generationPayloadForRuntimeRiwaya(QString code)
{
    std::exception_ptr failure;
    try {
        GenerationPayload payload = co_await m_content->generationPayloadFor(code);
        co_return payload;
    } catch (...) {
        failure = std::current_exception();
    }
    forgetFailedRiwaya(code, failure);
    std::rethrow_exception(failure);
}

// Shared by createPlan and generateDefaultTadabbur. The arguments are taken by value because the
// coroutine goes on using them after its waits. The two waits have separate limits, so a slow
// payload does not use up the time for generation.
QCoro::Task<GeneratedPlan> AppController::generatePlanFor(QString code, std::vector<int> levels,
                                                         PlanSettings settings, QuranRange range,
                                                         std::function<void(PlanCreationPhase)> report)
{
    report(PlanCreationPhase::loadingAssets);
    GenerationPayload payload = co_await withTimeout(generationPayloadForRuntimeRiwaya(code),
                                                     m_options.limits.loadingPayload, "Loading the Quran data timed out.");

    report(PlanCreationPhase::generating);
    PlanGenerationRequest request{std::move(payload), code.toStdString(), std::move(levels), std::move(settings),
                                  range};
    // The executor is handed its limit and is not wrapped in withTimeout as the payload is.
    GeneratedPlan generated = co_await m_executor->generate(std::move(request), m_options.limits.generatingPlan);
    co_return generated;
}

QCoro::Task<SavedPlan> AppController::createPlan(PlanCreationRequest request,
                                                 std::function<void(PlanCreationPhase)> onPhase)
{
    // Checked for nivora plans too, although their levels come from levelCounts: days and sessions
    // are saved with every plan.
    if (request.days < 1 || request.sessionsPerDay < 1)
        throw ArgumentError("Days and sessions must be positive.");
    if (request.type == PlanType::prayer && request.sessionsPerDay % 2 != 0)
        throw ArgumentError("Prayer rakats must be even.");
    const bool userLevels = request.type == PlanType::nivora;
    // A khatma of 30 days with 2 sessions a day gets the levels [30, 2]; a nivora plan uses its
    // levelCounts as given.
    const std::vector<int> levels =
        userLevels ? request.levelCounts : std::vector<int>{request.days, request.sessionsPerDay};
    if (levels.empty() || std::any_of(levels.begin(), levels.end(), [](int level) { return level < 1; }))
        throw ArgumentError("Nivora levels must contain positive numbers.");
    std::vector<std::string> labels;
    if (userLevels) {
        for (const QString &label : request.levelLabels)
            labels.push_back(trimmed(label));
        // Names are compared after trimming, so one made of spaces counts as empty. Three levels
        // need exactly three names. Other plan types skip this and are saved without labels, even
        // if the request carries some.
        if (labels.size() != levels.size()
            || std::any_of(labels.begin(), labels.end(), [](const std::string &label) { return label.empty(); }))
            throw ArgumentError("Each Nivora level must have a name.");
    }
    // Levels and settings that would cost unbounded work fail before any.
    request.settings.toEngineSettings(levels).checkRanges();
    requireStore();
    // Takes onPhase by reference, which holds because the parameter lives in this coroutine's
    // frame until createPlan ends. An empty callback is allowed and simply reports nothing.
    std::function<void(PlanCreationPhase)> report = [&onPhase](PlanCreationPhase phase) {
        if (onPhase)
            onPhase(phase);
    };

    // Set only after every check above has passed, so a rejected request never shows as a running
    // creation. From here on, both the success path and the path after the catch must clear the
    // flag and notify.
    m_isCreatingPlan = true;
    notifyIfActive(ControllerChange::plans);
    std::exception_ptr failure;
    try {
        GeneratedPlan generated
            = co_await generatePlanFor(request.riwayaCode, levels, request.settings, request.range, report);

        SavedPlan plan(SavedPlan::Fields{
            .id = newPlanId(),
            .name = request.name.toStdString(),
            .type = request.type,
            .riwayaCode = request.riwayaCode.toStdString(),
            .days = request.days,
            .sessionsPerDay = request.sessionsPerDay,
            .createdAt = currentUtcTime(),
            .settings = request.settings.toJson(),
            .plan = std::move(generated.document),
            .levelCounts = userLevels ? levels : std::vector<int>{},
            .levelLabels = labels,
            .progress = PlanProgress{},
        });
        // The generation result holds the document and its decoded form. The document went into
        // the fields above; the decoded form is attached here, before the plan is copied for
        // saving and listing.
        plan.cacheDecodedPlan(std::move(generated.plan));

        // Built from the session as it is after generation, not as it was when the request came
        // in, because the user may have moved on during that long wait.
        const AppSessionState session =
            request.activate ? m_session.copyWith({.activePlanId = plan.id()}) : m_session;

        report(PlanCreationPhase::saving);
        // The write below carries the whole session, so a delayed session save still waiting has
        // nothing to add.
        m_sessionSaveTimer.stop();
        co_await withTimeout(enqueuePlanAndSessionSave(plan, session), m_options.limits.savingPlan,
                             "Saving the plan and session timed out.");

        // The list and the session change only after the write has succeeded. When saving fails or
        // times out, both stay as they were and only the busy flag is cleared.
        std::vector<SavedPlan> plans{plan};
        plans.insert(plans.end(), m_plans.begin(), m_plans.end());
        m_plans = std::move(plans);
        m_session = session;
        m_isCreatingPlan = false;
        notifyIfActive(ControllerChange::plans | ControllerChange::session);
        co_return plan;
    } catch (...) {
        failure = std::current_exception();
    }
    m_isCreatingPlan = false;
    notifyIfActive(ControllerChange::plans);
    std::rethrow_exception(failure);
}

QCoro::Task<SavedPlan> AppController::materializeReadyPlan(ReadyPlanTemplate plan, UtcTime createdAt)
{
    std::pair<Json, NivoraPlan> loaded = co_await m_content->loadReadyPlan(plan);
    // Must come before the document is moved into the fields below, since the settings are read
    // from it.
    Json settings = readyPlanSettings(loaded.first);
    SavedPlan saved(SavedPlan::Fields{
        .id = kReadyPlanPrefix + plan.id.toStdString(),
        .name = plan.localizedName(QString::fromStdString(m_session.localeCode)).toStdString(),
        .type = plan.type,
        .riwayaCode = plan.riwayaCode.toStdString(),
        .days = plan.days,
        .sessionsPerDay = plan.sessionsPerDay,
        .createdAt = createdAt,
        .settings = std::move(settings),
        .plan = std::move(loaded.first),
        .levelCounts = {},
        .levelLabels = {},
        .progress = PlanProgress{},
    });
    saved.cacheDecodedPlan(std::move(loaded.second));
    co_return saved;
}

bool AppController::hasReadyPlan(const QString &templateId) const
{
    return planPosition(kReadyPlanPrefix + templateId.toStdString()).has_value();
}

QCoro::Task<SavedPlan> AppController::addReadyPlan(QString templateId)
{
    const ReadyPlanTemplate *found = readyPlanTemplate(templateId);
    if (!found)
        throw ArgumentError("Unknown ready plan: " + templateId.toStdString(), "templateId");
    // Adding a ready plan that is already listed returns a copy of it with its progress and writes
    // nothing.
    if (const std::optional<std::size_t> existing = planPosition(kReadyPlanPrefix + templateId.toStdString()))
        co_return SavedPlan(m_plans[*existing]);
    requireStore();
    // A copy, because `found` points into m_readyPlans, which may be replaced while the plan is
    // being loaded.
    const ReadyPlanTemplate plan = *found;
    SavedPlan saved = co_await materializeReadyPlan(plan, currentUtcTime());
    ChangeNotice notice(*this);
    std::vector<SavedPlan> plans{saved};
    plans.insert(plans.end(), m_plans.begin(), m_plans.end());
    m_plans = std::move(plans);
    notice.mark(ControllerChange::plans);
    co_await m_store->savePlan(saved);
    co_return saved;
}

QString AppController::displayPlanName(const SavedPlan &plan) const
{
    const std::string &id = plan.id();
    // A plan whose template is no longer known falls through to its stored name, like any other
    // plan.
    if (id.starts_with(kReadyPlanPrefix)) {
        if (const ReadyPlanTemplate *found =
                readyPlanTemplate(QString::fromStdString(id.substr(kReadyPlanPrefix.size()))))
            return found->localizedName(QString::fromStdString(m_session.localeCode));
    }
    // A name the application made up reads in the interface language; the
    // stored name stays as it was.
    try {
        return AppStrings::forLocale(QString::fromStdString(m_session.localeCode))
            .displayedName(QString::fromStdString(plan.name()));
    } catch (const ArgumentError &) {
        return QString::fromStdString(plan.name());
    }
}

QCoro::Task<> AppController::openPlan(std::string id, bool activate)
{
    const std::optional<std::size_t> position = planPosition(id);
    if (!position)
        co_return;
    requireStore();
    // A copy, because the list may be replaced during the waits below while the plan's fields are
    // still needed.
    const SavedPlan plan = m_plans[*position];

    std::shared_ptr<const RiwayaData> riwaya;
    // The session's own narration is already loaded and is used as it is; only another one has to
    // be prepared, within its limit.
    if (plan.riwayaCode() == m_session.riwayaCode) {
        riwaya = m_runtimeRiwaya;
    } else {
        std::shared_ptr<const RiwayaData> prepared =
            co_await withTimeout(prepareRuntimeRiwaya(QString::fromStdString(plan.riwayaCode())),
                                 m_options.limits.loadingPlanNarration, "Loading the plan narration timed out.");
        riwaya = std::move(prepared);
    }

    const int levels = static_cast<int>(plan.plan().levels.size());
    // The plan's sections do not depend on the session's mode, which stays
    // the one free reading returns to; only a mode the plan's narration
    // cannot be read in gives way, as choosing that narration would make it.
    const bool hafsOnly = modeRequiresHafs(m_session.displayMode) && plan.riwayaCode() != kHafsCode;
    AppSessionState session = m_session.copyWith({
        .section = AppSection::reader,
        .riwayaCode = plan.riwayaCode(),
        .displayMode = hafsOnly ? ReaderDisplayMode::mushafPages : m_session.displayMode,
        .granularity = hafsOnly ? ReaderGranularity::page : m_session.granularity,
        .unitIndex = plan.progress().currentIndex,
        .readerPlanId = plan.id(),
        .readerPlanLevel = levels - 1,
    });
    if (activate)
        session = session.copyWith({.activePlanId = plan.id()});
    // Computes units and session without touching the controller. The members are assigned only
    // after the save has succeeded, which is how a failure leaves the reader as it was.
    ReaderPosition opened = readerPositionFor(session, riwaya, std::nullopt, plan.progress().currentIndex);

    m_sessionSaveTimer.stop();
    co_await withTimeout(saveSession(opened.session), m_options.limits.openingPlan, "Opening the plan timed out.");

    m_runtimeRiwaya = std::move(riwaya);
    m_session = std::move(opened.session);
    m_readerUnits = std::move(opened.units);
    notifyIfActive(ControllerChange::session | ControllerChange::readerUnits);
}

QCoro::Task<> AppController::deletePlan(std::string id)
{
    const std::string planId = id;
    requireStore();
    ChangeNotice notice(*this);
    // Recorded before the list and the session change, because the position and the active state
    // are lost afterwards. An unknown id keeps the earlier deleted plan at hand.
    if (const std::optional<std::size_t> position = planPosition(planId))
        m_deletedPlan = DeletedPlan{m_plans[*position], *position, m_session.activePlanId == planId};
    std::vector<SavedPlan> plans;
    std::copy_if(m_plans.begin(), m_plans.end(), std::back_inserter(plans),
                 [&](const SavedPlan &plan) { return plan.id() != planId; });
    m_plans = std::move(plans);
    notice.mark(ControllerChange::plans);
    // Drops progress still waiting to be written, so a later flush does not write progress for a
    // plan that is gone.
    std::erase_if(m_pendingProgress, [&](const PendingProgress &pending) { return pending.planId == planId; });
    if (m_session.activePlanId == planId) {
        m_session = m_session.copyWith({.activePlanId = std::nullopt});
        notice.mark(ControllerChange::session);
    }
    // Checked apart from the active plan, as the plan being read need not be the active one. The
    // reader returns to free reading around the same ayah.
    if (m_session.readerPlanId == planId) {
        m_session = m_session.copyWith({.readerPlanId = std::nullopt, .readerPlanLevel = std::nullopt});
        notice.mark(ControllerChange::session | ControllerChange::readerUnits);
        rebuildReaderUnits(m_session.anchor);
    }
    co_await m_store->deletePlan(planId);
    co_await saveSession();
}

bool AppController::canRestoreDeletedPlan(const std::string &id) const
{
    return m_deletedPlan && m_deletedPlan->plan.id() == id && !planPosition(id);
}

QCoro::Task<bool> AppController::restoreDeletedPlan(std::string id)
{
    if (!canRestoreDeletedPlan(id))
        co_return false;
    requireStore();
    // Emptied before the wait below, so a second call for the same plan returns false while the
    // first is still saving.
    const DeletedPlan deleted = *std::exchange(m_deletedPlan, std::nullopt);
    ChangeNotice notice(*this);
    std::vector<SavedPlan> plans = m_plans;
    // The list may have become shorter since the deletion: a plan deleted at position 5 goes to
    // the end, position 3, when only three plans remain.
    plans.insert(plans.begin() + static_cast<std::ptrdiff_t>(std::min(deleted.position, plans.size())),
                 deleted.plan);
    m_plans = std::move(plans);
    notice.mark(ControllerChange::plans);
    // A plan made active since the deletion keeps its place. A restored plan does not return to
    // the reader by itself.
    if (deleted.wasActive && !m_session.activePlanId) {
        m_session = m_session.copyWith({.activePlanId = deleted.plan.id()});
        notice.mark(ControllerChange::session);
    }
    m_sessionSaveTimer.stop();
    co_await enqueuePlanAndSessionSave(deleted.plan, m_session);
    co_return true;
}

QCoro::Task<> AppController::resetPlan(std::string id)
{
    const std::optional<std::size_t> position = planPosition(id);
    if (!position)
        co_return;
    ChangeNotice notice(*this);
    std::vector<SavedPlan> plans = m_plans;
    plans[*position] = plans[*position].copyWith(PlanProgress{});
    m_plans = std::move(plans);
    notice.mark(ControllerChange::plans);
    // Queues the empty progress, and the flush then writes it without waiting for the delay.
    savePlanProgressSoon(m_plans[*position]);
    co_await flushPlanProgress();
}

// Finds the leaves that overlap the unit, both ends included, so one shared verse is enough. For a
// unit 2:5 to 2:20, a leaf 2:1 to 2:10 counts and one displayed from 2:21 does not. The indexes
// ascend, which markPlanUnitCompleted relies on when it takes the last one.
std::vector<int> AppController::leafIndexesForUnit(const SavedPlan &plan, const ReaderUnit &unit) const
{
    std::vector<int> indexes;
    const std::vector<NivoraSegment> &leaves = plan.leafSegments();
    for (std::size_t i = 0; i < leaves.size(); ++i) {
        if (leaves[i].end >= unit.start() && leaves[i].effectiveDisplayStart() <= unit.end())
            indexes.push_back(static_cast<int>(i));
    }
    return indexes;
}

bool AppController::markPlanUnitCompleted(std::size_t position, const ReaderUnit &unit)
{
    const SavedPlan &plan = m_plans[position];
    const std::vector<int> indexes = leafIndexesForUnit(plan, unit);
    const PlanProgress &progress = plan.progress();
    // Nothing changes for a unit without leaves or one already read in full, so marking it again
    // does not move currentIndex back.
    if (indexes.empty()
        || std::all_of(indexes.begin(), indexes.end(),
                       [&](int index) { return progress.completedIndexes.contains(index); }))
        return false;
    // A copy to change. `plan` and `progress` refer into m_plans and must not be used once the
    // list is replaced below.
    PlanProgress next = progress;
    next.completedIndexes.insert(indexes.begin(), indexes.end());
    const int last = static_cast<int>(plan.leafSegments().size()) - 1;
    // Moves on to the leaf after the unit's last one, but never past the end. Of 10 leaves,
    // marking 4 and 5 gives 6; marking 9 would give 10 and is held at 9.
    next.currentIndex = std::clamp(indexes.back() + 1, 0, std::max(last, 0));
    std::vector<SavedPlan> plans = m_plans;
    plans[position] = plans[position].copyWith(std::move(next));
    m_plans = std::move(plans);
    savePlanProgressSoon(m_plans[position]);
    return true;
}

void AppController::completeCurrentPlanSegment()
{
    if (!m_session.readerPlanId || m_readerUnits.empty())
        return;
    const std::optional<std::size_t> position = planPosition(*m_session.readerPlanId);
    if (!position)
        return;
    // Keeps the index inside the units on show; the list is known not to be empty here.
    const int index = std::clamp(m_session.unitIndex, 0, static_cast<int>(m_readerUnits.size()) - 1);
    markPlanUnitCompleted(*position, m_readerUnits[index]);
    notifyIfActive(ControllerChange::plans);
}

bool AppController::isReaderUnitCompleted(int index) const
{
    if (!m_session.readerPlanId || index < 0 || index >= static_cast<int>(m_readerUnits.size()))
        return false;
    const std::optional<std::size_t> position = planPosition(*m_session.readerPlanId);
    if (!position)
        return false;
    const SavedPlan &plan = m_plans[*position];
    const std::vector<int> indexes = leafIndexesForUnit(plan, m_readerUnits[index]);
    // Needed because all_of is true for an empty list, which would show a unit without leaves as
    // read.
    if (indexes.empty())
        return false;
    return std::all_of(indexes.begin(), indexes.end(),
                       [&](int leaf) { return plan.progress().completedIndexes.contains(leaf); });
}

bool AppController::needsDefaultTadabburPlan() const
{
    if (m_session.displayMode != ReaderDisplayMode::tadabbur)
        return false;
    // A reader plan that is no longer listed does not count: the reader is then treated as reading
    // freely and may need the default division.
    if (m_session.readerPlanId && planPosition(*m_session.readerPlanId))
        return false;
    return m_session.riwayaCode != kHafsCode && !m_defaultPlans.contains(m_session.riwayaCode);
}

QCoro::Task<> AppController::generateDefaultTadabbur()
{
    // Copied, because the session's narration may change during generation; the plan is filed
    // under the narration it was made for.
    const std::string code = m_session.riwayaCode;
    if (code == kHafsCode || m_defaultPlans.contains(code))
        co_return;
    m_isCreatingPlan = true;
    notifyIfActive(ControllerChange::plans);
    std::exception_ptr failure;
    try {
        // Inside the try, so that a missing store also clears the busy flag below.
        requireStore();
        // Arguments built beforehand: GCC 12 may destroy a braced temporary
        // in a co_await expression twice.
        const QString riwayaCode = QString::fromStdString(code);
        std::vector<int> levels = kDefaultDivisionLevels;
        const QuranRange wholeQuran{kFirstAyah, kLastAyah};
        std::function<void(PlanCreationPhase)> noPhases = ignorePhase;
        GeneratedPlan generated
            = co_await generatePlanFor(riwayaCode, std::move(levels), m_settings, wholeQuran, std::move(noPhases));
        Json document = std::move(generated.document);
        auto plans = m_defaultPlans;
        plans[code] = std::make_shared<const NivoraPlan>(std::move(generated.plan));
        m_defaultPlans = std::move(plans);
        // The plan is in use from now on; a failed write only means that a
        // later start generates it again.
        std::exception_ptr writeFailure;
        try {
            co_await m_store->saveDefaultPlan(code, std::move(document));
        } catch (...) {
            writeFailure = std::current_exception();
        }
        // Runs even when the write failed, so the reader shows the new division around the current
        // ayah before the failure goes on to the caller.
        showReaderSession(m_session, m_session.anchor);
        if (writeFailure)
            std::rethrow_exception(writeFailure);
    } catch (...) {
        failure = std::current_exception();
    }
    m_isCreatingPlan = false;
    // Runs on success and on failure alike; a failure is thrown only after the flag is cleared and
    // the screens have been told.
    notifyIfActive(ControllerChange::plans | ControllerChange::readerUnits | ControllerChange::session);
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace nivora
