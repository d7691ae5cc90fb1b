#include "services/planning/plan_generation_executor.h"

#include <exception>
#include <memory>
#include <utility>

#include <QObject>
#include <QThread>
#include <QTimer>

#include "data/async/with_timeout.h"
#include "engine/documents/plan_codec.h"
#include "engine/errors.h"
#include "engine/worker/plan_worker.h"

namespace nivora {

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
    auto race = std::make_shared<DeadlineRace>();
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
    QObject::connect(thread, &QThread::finished, context.get(), [race] { race->decide(false); });
    QTimer::singleShot(limit, Qt::PreciseTimer, context.get(), [race] { race->decide(true); });
    thread->start();

    DeadlineRaceAwaiter decided{race};
    co_await decided;
    if (race->expired())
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
    QCoro::Task<std::string> running = m_runner(request.toJsonText());
    const std::string planText =
        co_await withTimeout(std::move(running), m_limit, "The plan generation worker did not respond.");
    co_return NivoraPlanCodec::decode(planText);
}

} // namespace nivora
