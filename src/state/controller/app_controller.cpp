/*
 * Holds the controller's frame: construction with defaults, reads of the current state,
 * notifications, background coroutines and shutdown. Work that nobody awaits goes through
 * runInBackground(), which counts it, and backgroundWorkDone() waits for that count to reach zero.
 * dispose() relies on this to let running coroutines finish with the controller before it may be
 * destroyed.
 */
#include "state/controller/app_controller.h"

#include <utility>

#include "data/content/narration_fonts.h"
#include "engine/errors.h"
#include "state/controller/controller_log.h"

namespace nivora {

namespace {

QCoro::Task<> awaitCatalogFlight(SharedFlight<std::optional<VerifiedRiwayaCatalog>> flight)
{
    // The result is dropped; an exception passes on to trackBackgroundRun(), which ends it there.
    // The flight is a by-value parameter, so the coroutine keeps its own copy while it waits.
    co_await flight;
}

} // namespace

AppController::AppController(std::shared_ptr<QuranAssetService> content, std::shared_ptr<RiwayaAddonService> addons,
                             std::shared_ptr<NivoraUpdateService> updates, Options options, QObject *parent)
    : QObject(parent), m_content(std::move(content)), m_addons(std::move(addons)), m_updates(std::move(updates)),
      m_options(std::move(options))
{
    if (!m_content)
        throw ArgumentError("The content service is required.", "content");
    // Empty options are filled in here, so that later code can call them without a test.
    if (!m_options.openStore)
        m_options.openStore = [] { return LocalStore::open(); };
    if (!m_options.systemLocale)
        m_options.systemLocale = [] { return QLocale::system(); };
    m_executor = m_options.executor ? m_options.executor : std::make_shared<PlanGenerationExecutor>();

    // Starting a running QTimer begins its wait again: with the default 350 ms, starts at 0, 200
    // and 400 ms lead to one save at 750 ms.
    m_sessionSaveTimer.setSingleShot(true);
    m_sessionSaveTimer.setInterval(m_options.saveDelay);
    connect(&m_sessionSaveTimer, &QTimer::timeout, this, [this] { runInBackground(saveSession()); });
    m_progressSaveTimer.setSingleShot(true);
    m_progressSaveTimer.setInterval(m_options.saveDelay);
    connect(&m_progressSaveTimer, &QTimer::timeout, this, [this] { runInBackground(flushPlanProgress()); });
}

AppController::~AppController() = default;

SemanticVersion AppController::currentDataVersion() const
{
    if (m_dataVersion)
        return *m_dataVersion;
    // With bundled data 1.1.0 and active data 1.2.0 the answer is 1.2.0; with no active version
    // known it is 1.1.0.
    if (m_updates)
        return m_updates->bundledDataVersion();
    return SemanticVersion::parse(QStringLiteral("1.0.0"));
}

const QuranCommonData &AppController::common() const
{
    if (!m_common)
        throw StateError("Quran assets are not loaded.");
    return *m_common;
}

const RiwayaCatalogEntry &AppController::selectedRiwaya() const
{
    return common().riwaya(m_session.riwayaCode);
}

bool AppController::hasReadableContent() const
{
    // m_isLoading starts as true, so this is false until start-up has ended.
    return !m_isLoading && !m_startupError && m_runtimeRiwaya && m_contentReady;
}

std::shared_ptr<const QuranCommonData> AppController::commonOrNull() const
{
    return m_contentReady ? m_common : nullptr;
}

std::optional<RiwayaCatalogEntry> AppController::selectedRiwayaOrNull() const
{
    // This shared pointer keeps the catalog alive during the search, and the entry is returned as
    // a copy, so it stays valid when a reload replaces the data.
    const std::shared_ptr<const QuranCommonData> data = commonOrNull();
    if (!data)
        return std::nullopt;
    for (const RiwayaCatalogEntry &entry : data->catalog()) {
        if (entry.code == m_session.riwayaCode)
            return entry;
    }
    return std::nullopt;
}

NarrationFontFamilies AppController::fontFamiliesFor(const QString &riwayaCode) const
{
    return NarrationFontFamilies{m_content->drawingFamily(m_content->fontFamilyForRiwaya(riwayaCode)),
                                 m_content->drawingFamily(kMarkerFontFamily)};
}

bool AppController::isRiwayaInstalled(const QString &code) const
{
    return code == kHafsCode || m_installedCodes.contains(code);
}

std::optional<SavedPlan> AppController::activePlan() const
{
    if (!m_session.activePlanId)
        return std::nullopt;
    // An id that matches no listed plan gives no plan rather than an error.
    if (const std::optional<std::size_t> position = planPosition(*m_session.activePlanId))
        return m_plans[*position];
    return std::nullopt;
}

void AppController::notifyIfActive(ControllerChanges parts)
{
    // Coroutines still running after dispose() has begun can reach this point; their changes are
    // no longer announced.
    if (m_disposed)
        return;
    emit changed();
    emit changedParts(parts);
}

void AppController::startBackgroundWork()
{
    // The controller is passed as an argument, not captured. Arguments are copied into the
    // coroutine's frame, while captures live in the lambda object, which is gone after this
    // statement though the coroutine may still be suspended.
    if (m_updates)
        runInBackground([](AppController *self) -> QCoro::Task<> { co_await self->checkForDataUpdate(); }(this));
    if (m_addons)
        refreshRiwayaCatalogInBackground();
}

void AppController::refreshRiwayaCatalogInBackground()
{
    runInBackground([](AppController *self) -> QCoro::Task<> {
        // Caught and logged here because trackBackgroundRun() drops what reaches it without a
        // word.
        try {
            co_await self->refreshRiwayaCatalog();
        } catch (...) {
            logControllerFailure(QStringLiteral("Failed to refresh the riwaya catalog"), std::current_exception());
        }
    }(this));
}

void AppController::trackCatalogFlight(const SharedFlight<std::optional<VerifiedRiwayaCatalog>> &flight)
{
    // Its end touches the controller, whoever waits for it.
    runInBackground(awaitCatalogFlight(flight));
}

void AppController::runInBackground(QCoro::Task<> task)
{
    // Counted before the task is tracked, because a QCoro coroutine starts at once and may end
    // within the next call. Counting afterwards would let backgroundRunEnded() take the count to
    // -1.
    ++m_backgroundRuns;
    trackBackgroundRun(this, std::move(task));
}

QCoro::Task<> AppController::trackBackgroundRun(AppController *self, QCoro::Task<> task)
{
    try {
        co_await std::move(task);
    } catch (...) {
        // logged where it arose
    }
    // Placed after the catch, so that a failed run lowers the count too; otherwise
    // backgroundWorkDone() would wait forever.
    self->backgroundRunEnded();
}

void AppController::backgroundRunEnded()
{
    // Of two runs, the first to end leaves 1 and returns; the second reaches 0 and wakes the
    // waiters. The exchange empties the list, so each handle is resumed once.
    if (--m_backgroundRuns > 0)
        return;
    // Resumed from the event loop, so that a waiter that goes on to destroy
    // the controller does so after the run that ended here has returned.
    for (std::coroutine_handle<> waiter : std::exchange(m_backgroundWaiters, {}))
        QTimer::singleShot(0, [waiter] { waiter.resume(); });
}

QCoro::Task<> AppController::backgroundWorkDone()
{
    // A loop, because waiters resume on a later turn of the event loop and a new run may have
    // started by then.
    while (m_backgroundRuns > 0) {
        BackgroundIdle idle{this};
        co_await idle;
    }
}

QCoro::Task<> AppController::flush()
{
    m_sessionSaveTimer.stop();
    // The session's failure is held back so that the progress is still written.
    std::exception_ptr failure;
    try {
        co_await saveSession();
    } catch (...) {
        failure = std::current_exception();
    }
    co_await flushPlanProgress();
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<> AppController::dispose()
{
    if (m_disposed)
        co_return;
    // Set before the first wait, so that the shutdown runs once and notifications stop from here
    // on.
    m_disposed = true;
    m_sessionSaveTimer.stop();
    m_progressSaveTimer.stop();
    // Closing the services cancels their requests, so the shutdown comes before the wait; the
    // other way round, the wait could last as long as those requests.
    co_await shutdown();
    co_await backgroundWorkDone();
    // A plan job still running is cancelled; its thread ends before the
    // controller may go.
    co_await m_executor->stop();
}

QCoro::Task<> AppController::shutdown()
{
    // Each step has its own guard, so that a failure does not keep the later ones from running.
    // Both saves precede the closing of the store they write to.
    try {
        co_await saveSession();
    } catch (...) {
        logControllerFailure(QStringLiteral("Failed to flush the session cleanly"), std::current_exception());
    }
    try {
        co_await flushPlanProgress();
    } catch (...) {
        logControllerFailure(QStringLiteral("Failed to flush plan progress cleanly"), std::current_exception());
    }
    try {
        // Null when no store was opened.
        if (m_store)
            co_await m_store->close();
    } catch (...) {
        logControllerFailure(QStringLiteral("Failed to close local store cleanly"), std::current_exception());
    }
    try {
        if (m_updates)
            co_await m_updates->close();
    } catch (...) {
        logControllerFailure(QStringLiteral("Failed to close update storage cleanly"), std::current_exception());
    }
    try {
        if (m_addons)
            co_await m_addons->close();
    } catch (...) {
        logControllerFailure(QStringLiteral("Failed to close riwaya add-on storage cleanly"),
                             std::current_exception());
    }
}

} // namespace nivora
