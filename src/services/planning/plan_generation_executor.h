#pragma once

#include <chrono>
#include <functional>
#include <memory>

#include <qcoro/qcorotask.h>

#include "engine/division/cancellation.h"
#include "engine/documents/plan.h"
#include "engine/worker/plan_generation_request.h"
#include "engine/worker/plan_worker.h"

namespace nivora {

// The job run on the worker thread: the request in, the plan in both forms
// out. It should check the cancellation between its steps.
using PlanGenerationJob = std::function<GeneratedPlan(const PlanGenerationRequest &, const Cancellation &)>;

// The limit of one plan generation, and what the user reads when it passes.
inline constexpr std::chrono::milliseconds kPlanGenerationLimit{std::chrono::seconds(300)};
inline constexpr const char *kPlanGenerationTimedOut = "Generating the plan timed out.";

// Generates plans off the user-interface thread. The worker runs in this
// process, so the request crosses to it as it is: its payload documents are
// shared and immutable, nothing is written out as text or parsed again.
//
// Each job runs on a thread of its own, started for it. The executor keeps
// every job it started until its thread has ended: a job whose caller gave
// up is cancelled and stops at its next check; stop() and the destructor
// wait for the rest. Lives on a thread that runs a Qt event loop.
class PlanGenerationExecutor {
public:
    // An empty job means generatePlan.
    explicit PlanGenerationExecutor(PlanGenerationJob job = PlanGenerationJob());
    // Cancels the jobs still running and blocks until their threads have
    // ended. The tasks of generate() must have ended before.
    ~PlanGenerationExecutor();
    PlanGenerationExecutor(const PlanGenerationExecutor &) = delete;
    PlanGenerationExecutor &operator=(const PlanGenerationExecutor &) = delete;

    // The plan of `request`, generated on a worker thread. A failure inside
    // the job reaches the caller unchanged. When `limit` passes first, the
    // job is cancelled and this fails with TimeoutError "Generating the plan
    // timed out." and the limit; a job whose task is dropped is cancelled
    // too. The executor must outlive the returned task.
    QCoro::Task<GeneratedPlan> generate(PlanGenerationRequest request,
                                        std::chrono::milliseconds limit = kPlanGenerationLimit) const;

    // The number of jobs whose threads have not ended yet.
    int runningJobs() const;
    // Cancels every running job; completes once all their threads have
    // ended.
    QCoro::Task<> stop() const;

private:
    struct Jobs;
    PlanGenerationJob m_job;
    std::unique_ptr<Jobs> m_jobs;
};

} // namespace nivora
