/*
 * Checks that the executor runs each job on a thread other than the caller's, delivers its plan or
 * its exception through the awaited task, and cancels a job on timeout, on stop and on its own
 * destruction. Tests of results use smallRequest with the real generator or a short lambda. Tests
 * of cancellation use CancelledJob, which blocks until it is told to stop; they first wait until
 * it has started, so that it is certainly running when the limit or the stop reaches it.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

#include <QThread>

#include "engine/division/cancellation.h"
#include "engine/errors.h"
#include "engine/worker/plan_worker.h"
#include "services/planning/plan_generation_executor.h"
#include "support/qt/wait_for_task.h"
#include "support/sample_corpus.h"

using namespace nivora;
using namespace std::chrono_literals;

namespace {

// A job that tells when it started and then waits until it is cancelled.
class CancelledJob {
public:
    // The callable keeps a pointer to this object, so a CancelledJob must outlive the executor
    // that runs it. The tests declare it first for that reason.
    PlanGenerationJob job()
    {
        return [this](const PlanGenerationRequest &, const Cancellation &cancellation) -> GeneratedPlan {
            {
                // Set under the mutex so that a waiter cannot check the flag, miss the
                // notification and then sleep for good.
                std::lock_guard lock(m_mutex);
                m_started = true;
            }
            m_changed.notify_all();
            cancellation.wait();
            // Set before the throw, so it is visible to whoever has waited for the job's thread to
            // end.
            m_cancelled = true;
            throw CancelledError();
        };
    }

    void waitUntilStarted()
    {
        std::unique_lock lock(m_mutex);
        // The predicate returns at once if the job is already running and ignores spurious
        // wakeups. The flag is never reset, so one object serves one run.
        m_changed.wait(lock, [this] { return m_started; });
    }

    bool cancelled() const { return m_cancelled; }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_started = false;
    // Written on the job's thread and read by the test without the mutex.
    std::atomic<bool> m_cancelled = false;
};

PlanGenerationRequest smallRequest(std::string code = "hafs")
{
    // Two surahs of two verses each. The single level asks for two sections over 1:1 to 2:2, and
    // the payload holds Hafs only, so another code makes generation fail.
    test::SmallCorpus corpus({{5, 5}, {5, 5}});
    PlanGenerationRequest request;
    request.assets = generationPayloadFromJson(corpus.payload());
    request.riwayaCode = std::move(code);
    request.levels = {2};
    request.range = {{1, 1}, {2, 2}};
    return request;
}

template <typename Error, typename Task>
Error failureOf(Task &&task)
{
    // Returns a copy of the expected error for closer checks. An exception of another type passes
    // through and fails the test.
    try {
        test::waitForTask(std::forward<Task>(task));
    } catch (const Error &error) {
        return error;
    }
    // Reached when the task succeeded; it stands outside the try block so that the handler above
    // cannot take it for the expected error.
    throw std::runtime_error("no failure of the expected kind");
}

TEST(PlanGenerationExecutor, GeneratesThePlanInBothFormsOnAWorkerThread)
{
    const PlanGenerationExecutor executor;
    const GeneratedPlan generated = test::waitForTask(executor.generate(smallRequest()));
    ASSERT_EQ(generated.plan.levels.size(), 1u);
    EXPECT_EQ(generated.plan.levels[0].second.size(), 2u);
    EXPECT_EQ(generated.plan.levels[0].second[1].end, (AyahRef{2, 2}));
    EXPECT_EQ(generated.document, generated.plan.toJson());
    EXPECT_EQ(executor.runningJobs(), 0);
}

TEST(PlanGenerationExecutor, HandsTheJobTheRequestWithItsSharedDocumentsOnAThreadOfItsOwn)
{
    const PlanGenerationRequest request = smallRequest();
    // Atomic because the job writes these on its own thread. Capturing them by reference works
    // since the test waits for the task before they go out of scope.
    std::atomic<QThread *> jobThread = nullptr;
    std::atomic<const Json *> common = nullptr;
    const PlanGenerationExecutor executor([&](const PlanGenerationRequest &received, const Cancellation &) {
        jobThread = QThread::currentThread();
        common = received.assets.common.get();
        return generatePlan(received);
    });
    test::waitForTask(executor.generate(request));
    EXPECT_NE(jobThread.load(), nullptr);
    EXPECT_NE(jobThread.load(), QThread::currentThread());
    // Equal addresses mean that the job saw the same document object as the caller.
    EXPECT_EQ(common.load(), request.assets.common.get()) << "the payload is shared, not copied";
}

TEST(PlanGenerationExecutor, PassesTheJobsFailureOn)
{
    const PlanGenerationExecutor executor;
    const ArgumentError error = failureOf<ArgumentError>(executor.generate(smallRequest("warsh")));
    EXPECT_STREQ(error.what(), "Riwaya is not loaded: warsh");

    const PlanGenerationExecutor failing([](const PlanGenerationRequest &, const Cancellation &) -> GeneratedPlan {
        throw ArgumentError("Must contain positive factors", "levels");
    });
    const ArgumentError levels = failureOf<ArgumentError>(failing.generate(smallRequest()));
    EXPECT_STREQ(levels.what(), "Must contain positive factors");
    // The argument name has to survive the change of thread too, so the exception must arrive with
    // its own type and not just as a message.
    EXPECT_EQ(levels.argumentName(), "levels");
}

TEST(PlanGenerationExecutor, PastItsLimitCancelsTheJobAndSaysGeneratingTimedOut)
{
    CancelledJob job;
    const PlanGenerationExecutor executor(job.job());
    auto task = executor.generate(smallRequest(), 50ms);
    // Without this the limit might pass before the job runs, and cancelled() would then say
    // nothing.
    job.waitUntilStarted();
    const TimeoutError error = failureOf<TimeoutError>(std::move(task));
    EXPECT_STREQ(error.what(), "Generating the plan timed out.");
    // The duration is the limit that was passed in, not the time measured.
    EXPECT_EQ(error.duration(), 50ms);

    // The job was told to stop; its thread ends and the executor lets go.
    test::waitForTask(executor.stop());
    EXPECT_TRUE(job.cancelled());
    EXPECT_EQ(executor.runningJobs(), 0);
}

TEST(PlanGenerationExecutor, StopCancelsRunningJobsAndWaitsForTheirThreads)
{
    CancelledJob job;
    const PlanGenerationExecutor executor(job.job());
    auto task = executor.generate(smallRequest());
    job.waitUntilStarted();
    EXPECT_EQ(executor.runningJobs(), 1);

    test::waitForTask(executor.stop());
    EXPECT_TRUE(job.cancelled());
    EXPECT_EQ(executor.runningJobs(), 0);
    // The task is awaited only after the stop, and its failure is still there: CancelledError,
    // since no limit ran out.
    EXPECT_THROW(test::waitForTask(std::move(task)), CancelledError);
}

TEST(PlanGenerationExecutor, GoesOnlyAfterItsJobsHaveEnded)
{
    CancelledJob job;
    auto executor = std::make_unique<PlanGenerationExecutor>(job.job());
    auto task = executor->generate(smallRequest(), 20ms);
    job.waitUntilStarted();
    EXPECT_THROW(test::waitForTask(std::move(task)), TimeoutError);
    // Nobody awaits the job any more; the executor waits for its thread.
    executor.reset();
    // The job uses an object on this test's stack, so the destructor may return only when the
    // thread is done; the flag must be set by then.
    EXPECT_TRUE(job.cancelled());
}

} // namespace
