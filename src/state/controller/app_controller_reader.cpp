// The reader's side: which units it shows, which one is current, how the
// place survives a change of units (through the anchor verse), the shell's
// section, focus mode and the interface preferences.

#include <algorithm>

#include "domain/reader_modes.h"
#include "l10n/language_code.h"
#include "services/reader/reader_modes_info.h"
#include "services/reader/reader_unit_builder.h"
#include "state/controller/app_controller.h"
#include "state/controller/change_notice.h"
#include "state/controller/controller_log.h"

namespace nivora {

namespace {


} // namespace

// Turns the session's choice of mode or saved plan into a list of units and a current index, then
// stores both. A setter that alters the division copies m_session with its changes, and
// readerPositionFor builds units from that copy and finds the one holding the anchor verse. Only
// then are m_readerUnits and m_session replaced, together, because unitIndex has meaning only
// against the list it was computed for. Changes that leave the units alone go through
// changeSession instead. Saving and notifying follow the state change, so a failed build triggers
// neither.
int AppController::readerPlanLevelIndex(const AppSessionState &session) const
{
    if (!session.readerPlanId)
        return 0;
    const std::optional<std::size_t> position = planPosition(*session.readerPlanId);
    if (!position)
        return 0;
    const int levels = static_cast<int>(m_plans[*position].plan().levels.size());
    if (levels == 0)
        return 0;
    // With no stored level the last one is used: a plan of 3 levels gives 2. A stored 5 also
    // becomes 2, so a level kept from a deeper plan still yields a valid index.
    return std::clamp(session.readerPlanLevel.value_or(levels - 1), 0, levels - 1);
}

int AppController::readerPlanLevelIndex() const
{
    return readerPlanLevelIndex(m_session);
}

std::vector<ReaderUnit> AppController::buildReaderUnits(const AppSessionState &session,
                                                        const std::shared_ptr<const RiwayaData> &riwaya) const
{
    // A saved plan outranks displayMode. An id that matches no plan falls through to the switch,
    // so the reader shows the stored mode instead of nothing.
    if (session.readerPlanId) {
        if (const std::optional<std::size_t> position = planPosition(*session.readerPlanId))
            return ReaderUnitBuilder::fromPlan(riwaya, m_plans[*position].plan(), std::nullopt,
                                               readerPlanLevelIndex(session));
    }
    switch (session.displayMode) {
    case ReaderDisplayMode::mushafPages:
        return ReaderUnitBuilder::pages(riwaya);
    case ReaderDisplayMode::surah:
        return ReaderUnitBuilder::surahs(riwaya, common());
    case ReaderDisplayMode::traditional:
        if (!m_hafsBaseline)
            return {};
        return ReaderUnitBuilder::fromBaseline(riwaya, *m_hafsBaseline, session.granularity);
    case ReaderDisplayMode::companions:
        return ReaderUnitBuilder::companionsDivision(riwaya);
    case ReaderDisplayMode::bukharaRukus:
    case ReaderDisplayMode::tajRukus:
    case ReaderDisplayMode::tattawiMaqari: {
        const std::shared_ptr<const ReaderDivision> division = readerDivisionForMode(session.displayMode);
        if (!division)
            return {};
        // Only the maqari mode at juz granularity merges neighbouring parts into one unit;
        // otherwise each part of the division stands alone.
        const int groupSize = session.displayMode == ReaderDisplayMode::tattawiMaqari
                                      && session.granularity == ReaderGranularity::juz
                                  ? kMaqariPerJuz
                                  : 1;
        return ReaderUnitBuilder::fromDivision(riwaya, *division, groupSize);
    }
    case ReaderDisplayMode::tadabbur: {
        std::shared_ptr<const NivoraPlan> plan;
        // The Hafs plan has its own member, while other riwayat are looked up by code. A riwaya
        // with no entry leaves plan null and gives an empty list.
        if (session.riwayaCode == kHafsCode) {
            plan = m_defaultHafsPlan;
        } else if (const auto found = m_defaultPlans.find(session.riwayaCode); found != m_defaultPlans.end()) {
            plan = found->second;
        }
        if (!plan)
            return {};
        return ReaderUnitBuilder::fromPlan(riwaya, *plan, session.granularity);
    }
    }
    return {};
}

// Computes units and session together without touching any member, so callers can drop the result
// if something throws. A forcedIndex wins over the anchor; with neither, or with an anchor that no
// unit contains, the first unit is chosen.
AppController::ReaderPosition AppController::readerPositionFor(const AppSessionState &session,
                                                               const std::shared_ptr<const RiwayaData> &riwaya,
                                                               std::optional<AyahRef> anchor,
                                                               std::optional<int> forcedIndex) const
{
    if (!riwaya)
        return ReaderPosition{{}, session};
    std::vector<ReaderUnit> units = buildReaderUnits(session, riwaya);
    // The anchor is kept although there is nothing to show, so a later mode that does have units
    // can still find the reader's place.
    if (units.empty())
        return ReaderPosition{std::move(units), session.copyWith({.unitIndex = 0})};
    int index = 0;
    if (forcedIndex) {
        index = *forcedIndex;
    } else if (anchor) {
        // Both ends are inclusive, and the first match wins if units overlap.
        const auto containing = std::find_if(units.begin(), units.end(), [&](const ReaderUnit &unit) {
            return unit.start() <= *anchor && unit.end() >= *anchor;
        });
        if (containing != units.end())
            index = static_cast<int>(containing - units.begin());
    }
    // Guards against a forced index beyond the list: 45 with 30 units becomes 29. The list is
    // known to be non-empty here, which clamp needs for its upper bound.
    index = std::clamp(index, 0, static_cast<int>(units.size()) - 1);
    // Read before units is moved away below. The anchor snaps to the unit's start: 2:100 in surah
    // mode becomes 2:1, and a later switch to pages opens the page of 2:1.
    const AyahRef start = units[index].start();
    return ReaderPosition{std::move(units), session.copyWith({.unitIndex = index, .anchor = start})};
}

// Works from m_session as it stands, so session changes must be assigned before the call. It
// neither saves, notifies nor catches; that is left to the caller.
void AppController::rebuildReaderUnits(std::optional<AyahRef> anchor, std::optional<int> forcedIndex)
{
    if (!m_runtimeRiwaya) {
        m_readerUnits = {};
        return;
    }
    ReaderPosition position = readerPositionFor(m_session, m_runtimeRiwaya, anchor, forcedIndex);
    m_readerUnits = std::move(position.units);
    m_session = std::move(position.session);
}

// Logs and rethrows, leaving the outcome to the caller: showReaderSession turns the failure into
// false, while openSurah lets it travel on.
AppController::ReaderPosition AppController::loggedReaderPosition(const AppSessionState &session,
                                                                  const std::shared_ptr<const RiwayaData> &riwaya,
                                                                  AyahRef anchor) const
{
    try {
        return readerPositionFor(session, riwaya, anchor, std::nullopt);
    } catch (...) {
        logControllerFailure(QStringLiteral("Failed to build the reader's units"), std::current_exception());
        throw;
    }
}

// Returns true for an empty list too; false means only that building threw. Members are assigned
// after the build succeeds, so units and index stay in step.
bool AppController::showReaderSession(const AppSessionState &session, AyahRef anchor)
{
    try {
        ReaderPosition position = loggedReaderPosition(session, m_runtimeRiwaya, anchor);
        m_readerUnits = std::move(position.units);
        m_session = std::move(position.session);
        return true;
    } catch (...) {
        // Content that contradicts itself: the reader stays as it was.
        return false;
    }
}

// For changes that leave m_readerUnits valid, since nothing is rebuilt here. alsoChanged adds
// further flags to the same notification.
void AppController::changeSession(const AppSessionState &session, ControllerChanges alsoChanged)
{
    m_session = session;
    saveSessionSoon();
    notifyIfActive(ControllerChange::session | alsoChanged);
}

std::optional<ReaderUnit> AppController::currentUnit() const
{
    if (m_readerUnits.empty())
        return std::nullopt;
    return m_readerUnits[std::clamp(m_session.unitIndex, 0, static_cast<int>(m_readerUnits.size()) - 1)];
}

std::optional<SavedPlan> AppController::readerPlan() const
{
    if (!m_session.readerPlanId)
        return std::nullopt;
    if (const std::optional<std::size_t> position = planPosition(*m_session.readerPlanId))
        return m_plans[*position];
    return std::nullopt;
}

// Relies on readerPlan finding the plan, not just on the id being set, which matches the fallback
// in buildReaderUnits.
ReaderDisplayMode AppController::shownReaderMode() const
{
    return readerPlan() ? ReaderDisplayMode::tadabbur : m_session.displayMode;
}

ReaderGranularity AppController::shownReaderGranularity() const
{
    return readerPlan() ? ReaderGranularity::eighthHizb : m_session.granularity;
}

std::shared_ptr<const ReaderDivision> AppController::readerDivisionForMode(ReaderDisplayMode mode) const
{
    const std::optional<QString> id = divisionIdForMode(mode);
    if (!id)
        return nullptr;
    const std::vector<ReaderDivision> &divisions = *m_readerDivisions;
    const auto found = std::find_if(divisions.begin(), divisions.end(),
                                    [&](const ReaderDivision &division) { return division.id == *id; });
    if (found == divisions.end())
        return nullptr;
    // Points at one element but shares ownership of the whole vector, so the division stays valid
    // for the holder even if m_readerDivisions is later replaced.
    return std::shared_ptr<const ReaderDivision>(m_readerDivisions, &*found);
}

// Modes without a division id need no such data and count as available. The others need their
// division to be present and marked complete.
bool AppController::readerModeAvailable(ReaderDisplayMode mode) const
{
    if (!divisionIdForMode(mode))
        return true;
    const std::shared_ptr<const ReaderDivision> division = readerDivisionForMode(mode);
    return division && division->availability == ReaderDivisionAvailability::complete;
}

ReaderModeAvailability AppController::readerModeAvailability(ReaderDisplayMode mode) const
{
    // Tested first, so a mode that fails both conditions reports needsHafs.
    if (modeRequiresHafs(mode) && m_session.riwayaCode != kHafsCode)
        return ReaderModeAvailability::needsHafs;
    return readerModeAvailable(mode) ? ReaderModeAvailability::available : ReaderModeAvailability::limitsUnavailable;
}

int AppController::firstPageForSurah(int surah) const
{
    if (!m_runtimeRiwaya)
        return 1;
    const auto &ayahs = m_runtimeRiwaya->ayahs();
    const auto found =
        std::find_if(ayahs.begin(), ayahs.end(), [&](const QuranAyah &ayah) { return ayah.ref.surah == surah; });
    return found == ayahs.end() ? 1 : found->page;
}

int AppController::ayahCountForSurah(int surah) const
{
    if (!m_runtimeRiwaya)
        return 0;
    const auto &ayahs = m_runtimeRiwaya->ayahs();
    return static_cast<int>(
        std::count_if(ayahs.begin(), ayahs.end(), [&](const QuranAyah &ayah) { return ayah.ref.surah == surah; }));
}

// Answers true once per request: the flag raised by completeOnboarding is cleared as it is read.
bool AppController::consumePlanBuilderRequest()
{
    return std::exchange(m_planBuilderRequested, false);
}

void AppController::setReaderMode(ReaderDisplayMode mode)
{
    if (readerModeAvailability(mode) != ReaderModeAvailability::available)
        return;
    // The plan must be cleared too, or buildReaderUnits would go on showing it in place of the new
    // mode.
    const AppSessionState session = m_session.copyWith({
        .displayMode = mode,
        .granularity = defaultGranularityForMode(mode),
        .readerPlanId = std::nullopt,
        .readerPlanLevel = std::nullopt,
    });
    if (!showReaderSession(session, session.anchor))
        return;
    saveSessionSoon();
    notifyIfActive(ControllerChange::session | ControllerChange::readerUnits);
}

void AppController::setGranularity(ReaderGranularity granularity)
{
    const AppSessionState session = m_session.copyWith({
        .granularity = granularity,
        .readerPlanId = std::nullopt,
        .readerPlanLevel = std::nullopt,
    });
    if (!showReaderSession(session, session.anchor))
        return;
    saveSessionSoon();
    notifyIfActive(ControllerChange::session | ControllerChange::readerUnits);
}

void AppController::setReaderPlanLevel(int level)
{
    const std::optional<SavedPlan> plan = readerPlan();
    // Compares with the effective level, not the stored one: with 3 levels and none stored, asking
    // for 2 changes nothing.
    if (!plan || level < 0 || level >= static_cast<int>(plan->plan().levels.size())
        || level == readerPlanLevelIndex())
        return;
    const std::optional<ReaderUnit> unit = currentUnit();
    const AyahRef anchor = unit ? unit->start() : m_session.anchor;
    if (!showReaderSession(m_session.copyWith({.anchor = anchor, .readerPlanLevel = level}), anchor))
        return;
    saveSessionSoon();
    notifyIfActive(ControllerChange::session | ControllerChange::readerUnits);
}

void AppController::setReaderIndex(int index)
{
    if (m_readerUnits.empty())
        return;
    const int last = static_cast<int>(m_readerUnits.size()) - 1;
    const int target = std::clamp(index, 0, last);
    const int current = std::clamp(m_session.unitIndex, 0, last);
    ControllerChanges marked;
    // Only a step of exactly one forward marks the unit being left as completed; jumps and
    // backward moves do not. On the last of 10 units, index 10 is clamped to 9, equal to current,
    // so nothing is marked.
    if (m_session.readerPlanId && target == current + 1) {
        if (const std::optional<std::size_t> position = planPosition(*m_session.readerPlanId);
            position && markPlanUnitCompleted(*position, m_readerUnits[current]))
            marked = ControllerChange::plans;
    }
    changeSession(m_session.copyWith({.unitIndex = target, .anchor = m_readerUnits[target].start()}), marked);
}

QCoro::Task<> AppController::openSurah(int surah)
{
    ChangeNotice notice(*this);
    const AppSessionState session = m_session.copyWith({
        .section = AppSection::reader,
        .displayMode = ReaderDisplayMode::surah,
        .granularity = ReaderGranularity::surah,
        .anchor = AyahRef{surah, 1},
        .readerPlanId = std::nullopt,
        .readerPlanLevel = std::nullopt,
    });
    // Units that cannot be built leave the reader as it was; the failure
    // reaches the caller.
    ReaderPosition opened = loggedReaderPosition(session, m_runtimeRiwaya, session.anchor);
    m_session = std::move(opened.session);
    m_readerUnits = std::move(opened.units);
    notice.mark(ControllerChange::session | ControllerChange::readerUnits);
    // The save below writes at once, so a pending delayed one is cancelled.
    m_sessionSaveTimer.stop();
    co_await saveSession();
}

void AppController::openRegularReader()
{
    const bool hadPlan = m_session.readerPlanId.has_value();
    AyahRef anchor = m_session.anchor;
    if (hadPlan) {
        if (const std::optional<ReaderUnit> unit = currentUnit())
            anchor = unit->start();
    }
    const AppSessionState session = m_session.copyWith({
        .section = AppSection::reader,
        .anchor = anchor,
        .readerPlanId = std::nullopt,
        .readerPlanLevel = std::nullopt,
    });
    // Without a plan the units already fit displayMode and only the section changes. Leaving a
    // plan requires a rebuild around the verse that opened its current unit.
    if (!hadPlan)
        m_session = session;
    else if (!showReaderSession(session, anchor))
        return;
    saveSessionSoon();
    notifyIfActive(ControllerChange::session | ControllerChange::readerUnits);
}

void AppController::navigate(AppSection section)
{
    if (section == AppSection::reader) {
        openRegularReader();
        return;
    }
    m_readerFocusMode = false;
    changeSession(m_session.copyWith({.section = section}));
}

void AppController::toggleReaderFocusMode()
{
    // Kept outside m_session, so toggling schedules no save.
    m_readerFocusMode = !m_readerFocusMode;
    notifyIfActive(ControllerChange::session);
}

QCoro::Task<> AppController::setLocale(QString code)
{
    // An unsupported code is ignored before anything changes, and hasSelectedLocale stays as it
    // was.
    if (!supportedLanguageCodes().contains(code))
        co_return;
    m_session = m_session.copyWith({.localeCode = code.toStdString(), .hasSelectedLocale = true});
    m_sessionSaveTimer.stop();
    notifyIfActive(ControllerChange::session);
    co_await saveSession();
}

void AppController::setNumeralSystem(NumeralSystem system)
{
    changeSession(m_session.copyWith({.numeralSystem = system}));
}

void AppController::setThemeMode(AppThemeMode mode)
{
    changeSession(m_session.copyWith({.themeMode = mode}));
}

void AppController::setColorAyahMarkers(bool on)
{
    changeSession(m_session.copyWith({.colorAyahMarkers = on}));
}

QCoro::Task<> AppController::updateSettings(PlanSettings settings)
{
    // Both calls precede the assignment, so a throw from either leaves m_settings as it was.
    settings.checkRanges();
    requireStore();
    ChangeNotice notice(*this);
    m_settings = settings;
    notice.mark(ControllerChange::settings);
    co_await m_store->saveSettings(std::move(settings));
}

QCoro::Task<> AppController::completeOnboarding(AppSection section, QString riwayaCode)
{
    ChangeNotice notice(*this);
    // Must finish first: the starting verse below is read from the riwaya that is loaded
    // afterwards.
    co_await selectRiwaya(riwayaCode, false);
    notice.mark(ControllerChange::session | ControllerChange::readerUnits);
    const AyahRef first = m_runtimeRiwaya && !m_runtimeRiwaya->ayahs().empty()
                              ? m_runtimeRiwaya->ayahs().front().ref
                              : kFirstAyah;
    m_session = m_session.copyWith({.hasLaunched = true, .section = section, .unitIndex = 0, .anchor = first});
    m_planBuilderRequested = section == AppSection::plans;
    // Runs after m_session is assigned, because the units are built from its riwaya, mode and
    // plan.
    rebuildReaderUnits(first);
    m_sessionSaveTimer.stop();
    co_await saveSession();
}

} // namespace nivora
