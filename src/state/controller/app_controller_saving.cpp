// The two save queues: the session (alone or with a new plan) and plan
// progress. Each writes in the order of the calls, after every earlier write
// of its queue has finished, and a failed write never stops later ones.

#include <algorithm>

#include "state/controller/app_controller.h"
#include "state/controller/controller_log.h"

namespace nivora {

namespace {

QCoro::Task<> nothingToDo()
{
    co_return;
}

} // namespace

void AppController::saveSessionSoon()
{
    if (!m_disposed)
        m_sessionSaveTimer.start();
}

QCoro::Task<> AppController::saveSession()
{
    AppSessionState session = m_session;
    co_await saveSession(std::move(session));
}

// Not coroutines themselves: GCC 12 destroys a job lambda made inside a
// co_await expression twice, so the queue's task is handed back directly.
QCoro::Task<> AppController::saveSession(AppSessionState session)
{
    if (!m_store)
        return nothingToDo();
    return m_sessionSaveQueue.run([this, session = std::move(session)] { return writeSession(session); });
}

QCoro::Task<> AppController::writeSession(AppSessionState session)
{
    try {
        co_await m_store->saveSession(std::move(session));
    } catch (...) {
        logControllerFailure(QStringLiteral("Failed to save the application session"), std::current_exception());
        throw;
    }
}

QCoro::Task<> AppController::enqueuePlanAndSessionSave(SavedPlan plan, AppSessionState session)
{
    requireStore();
    return m_sessionSaveQueue.run([this, plan = std::move(plan), session = std::move(session)] {
        return writePlanAndSession(plan, session);
    });
}

QCoro::Task<> AppController::writePlanAndSession(SavedPlan plan, AppSessionState session)
{
    try {
        co_await m_store->savePlanAndSession(std::move(plan), std::move(session));
    } catch (...) {
        logControllerFailure(QStringLiteral("Failed to save the plan and session"), std::current_exception());
        throw;
    }
}

void AppController::savePlanProgressSoon(const SavedPlan &plan)
{
    auto pending = std::find_if(m_pendingProgress.begin(), m_pendingProgress.end(),
                                [&](const PendingProgress &entry) { return entry.planId == plan.id(); });
    if (pending != m_pendingProgress.end())
        pending->progress = plan.progress();
    else
        m_pendingProgress.push_back(PendingProgress{plan.id(), plan.progress()});
    if (!m_disposed)
        m_progressSaveTimer.start();
}

QCoro::Task<> AppController::flushPlanProgress()
{
    m_progressSaveTimer.stop();
    if (m_pendingProgress.empty() || !m_store) {
        co_await m_progressSaveQueue.idle();
        co_return;
    }
    SerialTaskQueue::Job job = [this, entries = m_pendingProgress] { return writePlanProgress(entries); };
    co_await m_progressSaveQueue.run(std::move(job));
}

QCoro::Task<> AppController::writePlanProgress(std::vector<PendingProgress> entries)
{
    for (const PendingProgress &entry : entries) {
        std::exception_ptr failure;
        try {
            co_await m_store->savePlanProgress(entry.planId, entry.progress);
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure) {
            // What is not written stays pending for the next flush.
            logControllerFailure(QStringLiteral("Failed to save plan progress"), failure);
            co_return;
        }
        // A newer value that arrived meanwhile stays pending.
        std::erase_if(m_pendingProgress, [&](const PendingProgress &pending) {
            return pending.planId == entry.planId && pending.progress == entry.progress;
        });
    }
}

} // namespace nivora
