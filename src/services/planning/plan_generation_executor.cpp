#include "services/planning/plan_generation_executor.h"

#include <coroutine>
#include <exception>
#include <memory>
#include <optional>
#include <utility>

#include <QObject>
#include <QThread>
#include <QTimer>

#include "engine/errors.h"
#include "engine/plan_codec.h"
#include "engine/plan_worker.h"

namespace nivora {

namespace {

// An outcome decided once, by whichever comes first: the work or its
// deadline. Used on the caller's thread only, where both are delivered
// through the event loop.
class Outcome {
public:
    bool expired() const { return m_state == State::expired; }

    void complete(std::string value = {})
    {
        if (m_state != State::pending)
            return;
        m_value = std::move(value);
        decide(State::completed);
    }

    void fail(std::exception_ptr error)
    {
        if (m_state != State::pending)
            return;
        m_error = std::move(error);
        decide(State::completed);
    }

    void expire()
    {
        if (m_state == State::pending)
            decide(State::expired);
    }

    // The value of the work, or its failure rethrown.
    std::string takeValue()
    {
        if (m_error)
            std::rethrow_exception(m_error);
        return std::move(m_value);
    }

    bool decided() const { return m_state != State::pending; }
    void setWaiter(std::coroutine_handle<> waiter) { m_waiter = waiter; }

private:
    enum class State { pending, completed, expired };

    void decide(State state)
    {
        m_state = state;
        if (std::coroutine_handle<> waiter = std::exchange(m_waiter, {}))
            waiter.resume();
    }

    State m_state = State::pending;
    std::string m_value;
    std::exception_ptr m_error;
    std::coroutine_handle<> m_waiter;
};

// co_await decision(outcome) waits until the outcome is decided. The awaiter
// refers to the shared outcome, since awaiters may be copied on the way.
struct Decision {
    std::shared_ptr<Outcome> outcome;

    bool await_ready() const noexcept { return outcome->decided(); }
    void await_suspend(std::coroutine_handle<> waiter) const noexcept { outcome->setWaiter(waiter); }
    void await_resume() const noexcept {}
};

Decision decision(const std::shared_ptr<Outcome> &outcome)
{
    return Decision{outcome};
}

// Context of the connections and timers of one wait. Deleted later rather
// than at once, since the wait may end inside one of its own callbacks.
struct DeleteLater {
    void operator()(QObject *object) const { object->deleteLater(); }
};
using WaitContext = std::unique_ptr<QObject, DeleteLater>;

void expireAfter(std::chrono::milliseconds limit, QObject *context, const std::shared_ptr<Outcome> &outcome)
{
    QTimer::singleShot(limit, Qt::PreciseTimer, context, [outcome] { outcome->expire(); });
}

// Feeds the runner's result into the outcome; runs on after a time-out so
// that a late result is received and dropped.
QCoro::Task<> settle(QCoro::Task<std::string> work, std::shared_ptr<Outcome> outcome)
{
    try {
        std::string value = co_await work;
        outcome->complete(std::move(value));
    } catch (...) {
        outcome->fail(std::current_exception());
    }
}

} // namespace

QCoro::Task<std::string> runPlanWorker(std::string requestText, std::chrono::milliseconds limit,
                                       PlanWorkerFunction worker)
{
    if (!worker)
        worker = [](std::string_view text) { return generatePlanWorker(text); };

    // Written by the worker thread before it finishes, read here only after
    // its finished signal has arrived through the event loop.
    struct Job {
        std::string result;
        std::exception_ptr error;
    };
    auto job = std::make_shared<Job>();
    auto outcome = std::make_shared<Outcome>();
    WaitContext context(new QObject);

    QThread *thread = QThread::create([job, text = std::move(requestText), worker = std::move(worker)] {
        try {
            job->result = worker(text);
        } catch (...) {
            job->error = std::current_exception();
        }
    });
    thread->setObjectName(QStringLiteral("plan generation"));
    // The thread object goes once its job has ended, whether or not anyone
    // still waits for it; a late result goes with it.
    QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    QObject::connect(thread, &QThread::finished, context.get(), [outcome] { outcome->complete(); });
    expireAfter(limit, context.get(), outcome);
    thread->start();

    co_await decision(outcome);
    if (outcome->expired())
        throw TimeoutError(std::string(), limit);
    if (job->error)
        std::rethrow_exception(job->error);
    co_return std::move(job->result);
}

PlanGenerationRunner standardPlanRunner(std::chrono::milliseconds limit, PlanWorkerFunction worker)
{
    return [limit, worker = std::move(worker)](std::string requestText) {
        return runPlanWorker(std::move(requestText), limit, worker);
    };
}

PlanGenerationExecutor::PlanGenerationExecutor(PlanGenerationRunner runner, std::chrono::milliseconds limit)
    : m_runner(std::move(runner)), m_limit(limit)
{
}

QCoro::Task<NivoraPlan> PlanGenerationExecutor::generate(PlanGenerationRequest request) const
{
    std::string text = request.toJsonText();
    auto outcome = std::make_shared<Outcome>();
    WaitContext context(new QObject);
    expireAfter(m_limit, context.get(), outcome);
    settle(m_runner(std::move(text)), outcome);

    co_await decision(outcome);
    if (outcome->expired())
        throw TimeoutError("The plan generation worker did not respond.", m_limit);
    co_return NivoraPlanCodec::decode(outcome->takeValue());
}

} // namespace nivora
