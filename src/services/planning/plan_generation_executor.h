#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <string_view>

#include <qcoro/qcorotask.h>

#include "engine/documents/plan.h"
#include "engine/worker/plan_generation_request.h"

namespace nivora {

// The function run on the worker thread: request text in, plan text out.
using PlanWorkerFunction = std::function<std::string(std::string_view)>;
// Request text in, plan text out, asynchronously.
using PlanGenerationRunner = std::function<QCoro::Task<std::string>(std::string)>;

inline constexpr std::chrono::milliseconds kPlanWorkerRunnerLimit{std::chrono::seconds(90)};
inline constexpr std::chrono::milliseconds kPlanGenerationLimit{std::chrono::seconds(300)};

// The standard runner: starts a worker thread for this one job, runs
// `worker` on the request text there and awaits its result for at most
// `limit`. The caller's thread only awaits; nothing but text crosses.
//
// A failure inside the job reaches the caller unchanged. When the limit
// passes first it fails with a TimeoutError without message of its own; the
// job is not stopped: its thread ends when the job does, and its result is
// dropped. Must be called from a thread that runs a Qt event loop.
QCoro::Task<std::string> runPlanWorker(std::string requestText,
                                       std::chrono::milliseconds limit = kPlanWorkerRunnerLimit,
                                       PlanWorkerFunction worker = PlanWorkerFunction());

// runPlanWorker as a runner, with its limit and worker fixed (an empty
// worker means the plan worker entry).
PlanGenerationRunner standardPlanRunner(std::chrono::milliseconds limit = kPlanWorkerRunnerLimit,
                                        PlanWorkerFunction worker = PlanWorkerFunction());

// Generates plans off the user-interface thread: serialises the request,
// hands the text to the runner and decodes the plan text it returns.
class PlanGenerationExecutor {
public:
    explicit PlanGenerationExecutor(PlanGenerationRunner runner = standardPlanRunner(),
                                    std::chrono::milliseconds limit = kPlanGenerationLimit);

    // Fails with TimeoutError "The plan generation worker did not respond."
    // (the executor's limit) when the runner does not answer in time, and
    // otherwise with the runner's, the worker's or the plan reader's failure.
    // The executor must outlive the returned task.
    QCoro::Task<NivoraPlan> generate(PlanGenerationRequest request) const;

    std::chrono::milliseconds limit() const { return m_limit; }

private:
    PlanGenerationRunner m_runner;
    std::chrono::milliseconds m_limit;
};

} // namespace nivora
