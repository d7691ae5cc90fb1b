#include "services/planning/plan_generation_executor.h"

#include <algorithm>
#include <coroutine>
#include <exception>
#include <optional>
#include <utility>
#include <vector>

#include <QObject>
#include <QThread>
#include <QTimer>

#include "data/async/with_timeout.h"
#include "engine/documents/plan_codec.h"
#include "engine/errors.h"
#include "engine/worker/plan_worker.h"

namespace nivora {

namespace {

// One job. The worker thread writes the result or the error before it
// finishes; they are read only after its finished signal has arrived
// through the event loop.
struct Run {
    Cancellation cancellation;
    std::optional<GeneratedPlan> result;
    std::exception_ptr error;
    std::shared_ptr<DeadlineRace> race = std::make_shared<DeadlineRace>();
    QThread *thread = nullptr;
};

// Cancels the job when the task that awaits it ends, whichever way: after
// a time-out, or when the task is dropped. A job that has ended ignores it.
struct CancelOnExit {
    std::shared_ptr<Run> run;
    ~CancelOnExit() { run->cancellation.request(); }
};

} // namespace

struct PlanGenerationExecutor::Jobs {
    // Receives the threads' finished signals on the executor's thread; going
    // with the executor, it takes their connections along.
    QObject context;
    std::vector<std::shared_ptr<Run>> running;
    std::vector<std::coroutine_handle<>> idleWaiters;

    void start(const std::shared_ptr<Run> &run, const PlanGenerationJob &job, PlanGenerationRequest request)
    {
        QThread *thread = QThread::create([run, job, request = std::move(request)] {
            try {
                run->result = job(request, run->cancellation);
            } catch (...) {
                run->error = std::current_exception();
            }
        });
        thread->setObjectName(QStringLiteral("plan generation"));
        run->thread = thread;
        running.push_back(run);
        QObject::connect(thread, &QThread::finished, &context, [this, run] { finished(run); });
        thread->start();
    }

    void finished(const std::shared_ptr<Run> &run)
    {
        std::erase(running, run);
        // The thread has emitted its last signal; what remains of its end
        // takes no time. Deleted here rather than later, so that no thread
        // object outlives the executor.
        QThread *thread = std::exchange(run->thread, nullptr);
        thread->wait();
        delete thread;
        run->race->decide(false);
        // Resumed from the event loop, so that a waiter that goes on to
        // destroy the executor does so after this call has returned.
        if (running.empty()) {
            for (std::coroutine_handle<> waiter : std::exchange(idleWaiters, {}))
                QTimer::singleShot(0, [waiter] { waiter.resume(); });
        }
    }
};

namespace {

struct IdleAwaiter {
    std::vector<std::shared_ptr<Run>> *running;
    std::vector<std::coroutine_handle<>> *waiters;
    bool await_ready() const noexcept { return running->empty(); }
    void await_suspend(std::coroutine_handle<> waiter) const { waiters->push_back(waiter); }
    void await_resume() const noexcept {}
};

} // namespace

PlanGenerationExecutor::PlanGenerationExecutor(PlanGenerationJob job)
    : m_job(std::move(job)), m_jobs(std::make_unique<Jobs>())
{
    if (!m_job)
        m_job = [](const PlanGenerationRequest &request, const Cancellation &cancellation) {
            return generatePlan(request, &cancellation);
        };
}

PlanGenerationExecutor::~PlanGenerationExecutor()
{
    for (const std::shared_ptr<Run> &run : m_jobs->running)
        run->cancellation.request();
    for (const std::shared_ptr<Run> &run : m_jobs->running) {
        run->thread->wait();
        delete run->thread;
    }
}

QCoro::Task<GeneratedPlan> PlanGenerationExecutor::generate(PlanGenerationRequest request,
                                                            std::chrono::milliseconds limit) const
{
    auto run = std::make_shared<Run>();
    const CancelOnExit cancelOnExit{run};
    m_jobs->start(run, m_job, std::move(request));
    WaitContext context(new QObject);
    QTimer::singleShot(limit, Qt::PreciseTimer, context.get(), [race = run->race] { race->decide(true); });

    DeadlineRaceAwaiter decided{run->race};
    co_await decided;
    if (run->race->expired())
        throw TimeoutError(kPlanGenerationTimedOut, limit);
    if (run->error)
        std::rethrow_exception(run->error);
    co_return std::move(*run->result);
}

int PlanGenerationExecutor::runningJobs() const
{
    return static_cast<int>(m_jobs->running.size());
}

QCoro::Task<> PlanGenerationExecutor::stop() const
{
    for (const std::shared_ptr<Run> &run : m_jobs->running)
        run->cancellation.request();
    IdleAwaiter idle{&m_jobs->running, &m_jobs->idleWaiters};
    co_await idle;
}

} // namespace nivora
