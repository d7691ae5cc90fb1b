#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <QPointer>
#include <QTest>
#include <QThread>

#include <qcoro/qcorotimer.h>

#include "engine/errors.h"
#include "engine/worker/plan_worker.h"
#include "services/planning/plan_generation_executor.h"
#include "support/qt/wait_for_task.h"
#include "support/sample_corpus.h"

using namespace nivora;
using namespace std::chrono_literals;

namespace {

// A worker job that waits until the test lets it go, and tells on which
// thread it ran.
class HeldJob {
public:
    PlanWorkerFunction worker(std::string result)
    {
        return [this, result](std::string_view) {
            {
                std::unique_lock lock(m_mutex);
                m_thread = QThread::currentThread();
                m_started = true;
                m_changed.notify_all();
                m_changed.wait(lock, [this] { return m_released; });
            }
            m_finished = true;
            return result;
        };
    }

    QThread *waitUntilStarted()
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return m_started; });
        return m_thread;
    }

    void release()
    {
        std::lock_guard lock(m_mutex);
        m_released = true;
        m_changed.notify_all();
    }

    bool finished() const { return m_finished; }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    QThread *m_thread = nullptr;
    bool m_started = false;
    bool m_released = false;
    std::atomic<bool> m_finished = false;
};

PlanGenerationRequest smallRequest(std::string code = "hafs")
{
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
    try {
        test::waitForTask(std::forward<Task>(task));
    } catch (const Error &error) {
        return error;
    }
    throw std::runtime_error("no failure of the expected kind");
}

TEST(PlanWorkerRunner, RunsTheJobOnAThreadOfItsOwn)
{
    std::atomic<QThread *> jobThread = nullptr;
    const std::string result = test::waitForTask(runPlanWorker("request", 5s, [&](std::string_view text) {
        jobThread = QThread::currentThread();
        return "plan for " + std::string(text);
    }));
    EXPECT_EQ(result, "plan for request");
    EXPECT_NE(jobThread.load(), nullptr);
    EXPECT_NE(jobThread.load(), QThread::currentThread());
}

TEST(PlanWorkerRunner, PassesTheJobsFailureOn)
{
    const ArgumentError error
        = failureOf<ArgumentError>(runPlanWorker("request", 5s, [](std::string_view) -> std::string {
              throw ArgumentError("Must contain positive factors", "levels");
          }));
    EXPECT_STREQ(error.what(), "Must contain positive factors");
    EXPECT_EQ(error.argumentName(), "levels");
}

TEST(PlanWorkerRunner, GivesUpAtItsLimitAndDropsTheLateResult)
{
    HeldJob job;
    auto task = runPlanWorker("request", 50ms, job.worker("late plan"));
    QPointer<QThread> thread = job.waitUntilStarted();
    const TimeoutError error = failureOf<TimeoutError>(std::move(task));
    EXPECT_STREQ(error.what(), "");
    EXPECT_EQ(error.duration(), 50ms);
    EXPECT_FALSE(job.finished());
    ASSERT_FALSE(thread.isNull());

    // The job runs on after the time-out; its thread goes when it ends.
    job.release();
    EXPECT_TRUE(QTest::qWaitFor([&] { return thread.isNull(); }, 5000));
    EXPECT_TRUE(job.finished());
}

TEST(PlanGenerationExecutor, GeneratesThePlanOnAWorkerThread)
{
    const PlanGenerationExecutor executor;
    EXPECT_EQ(executor.limit(), 300s);
    const NivoraPlan plan = test::waitForTask(executor.generate(smallRequest()));
    ASSERT_EQ(plan.levels.size(), 1u);
    EXPECT_EQ(plan.levels[0].second.size(), 2u);
    EXPECT_EQ(plan.levels[0].second[1].end, (AyahRef{2, 2}));
}

TEST(PlanGenerationExecutor, SendsTheRequestAsText)
{
    auto sent = std::make_shared<std::string>();
    const PlanGenerationExecutor executor(standardPlanRunner(5s, [sent](std::string_view text) {
        *sent = text;
        return generatePlanWorker(text);
    }));
    const PlanGenerationRequest request = smallRequest();
    test::waitForTask(executor.generate(request));
    EXPECT_EQ(*sent, request.toJsonText());
}

TEST(PlanGenerationExecutor, PassesTheWorkersFailureOn)
{
    const PlanGenerationExecutor executor;
    const ArgumentError error = failureOf<ArgumentError>(executor.generate(smallRequest("warsh")));
    EXPECT_STREQ(error.what(), "Riwaya is not loaded: warsh");
}

TEST(PlanGenerationExecutor, ReportsTheRunnersTimeOut)
{
    HeldJob job;
    const PlanGenerationExecutor executor(standardPlanRunner(50ms, job.worker("late plan")), 10s);
    auto task = executor.generate(smallRequest());
    QPointer<QThread> thread = job.waitUntilStarted();
    const TimeoutError error = failureOf<TimeoutError>(std::move(task));
    EXPECT_STREQ(error.what(), "");
    EXPECT_EQ(error.duration(), 50ms);
    job.release();
    EXPECT_TRUE(QTest::qWaitFor([&] { return thread.isNull(); }, 5000));
}

TEST(PlanGenerationExecutor, GivesUpOnARunnerThatDoesNotAnswer)
{
    auto answered = std::make_shared<bool>(false);
    const PlanGenerationExecutor executor(
        [answered](std::string) -> QCoro::Task<std::string> {
            co_await QCoro::sleepFor(300ms);
            *answered = true;
            co_return std::string("{}");
        },
        30ms);
    const TimeoutError error = failureOf<TimeoutError>(executor.generate(smallRequest()));
    EXPECT_STREQ(error.what(), "The plan generation worker did not respond.");
    EXPECT_EQ(error.duration(), 30ms);
    // The late answer arrives and is dropped.
    EXPECT_TRUE(QTest::qWaitFor([&] { return *answered; }, 5000));
    QTest::qWait(20);
}

TEST(PlanGenerationExecutor, RefusesTextThatIsNotAPlan)
{
    const PlanGenerationExecutor executor(
        [](std::string) -> QCoro::Task<std::string> { co_return std::string("{\"schema_version\": 7}"); });
    const FormatError error = failureOf<FormatError>(executor.generate(smallRequest()));
    EXPECT_STREQ(error.what(), "Unsupported nivora plan schema: 7");
}

} // namespace
