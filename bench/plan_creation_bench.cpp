// Creating a plan through the application against the engine on its own:
// the controller's whole createPlan for a full-Quran 30 x 2 x 8 plan (the
// payload in memory to the plan saved in the store) against nivora-plan's
// path on the same request (request text to plan text, generatePlanWorker).
// Each iteration runs both; the counters give their times, the ratio
// controller / nivora-plan, and how long the user-interface thread was busy
// during createPlan: its CPU time in all, and the longest stretch without a
// turn of its event loop (a 1 ms heartbeat timer), in the thread's CPU time
// and in wall time.

#include <chrono>
#include <ctime>

#include <QGuiApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include "engine/worker/plan_generation_request.h"
#include "engine/worker/plan_worker.h"
#include "state/controller/controller_test_support.h"
#include "support/qt/wait_for_task.h"
#include "run_benchmarks.h"

namespace {

using namespace nivora;
using Clock = std::chrono::steady_clock;

double threadCpuMilliseconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

PlanCreationRequest fullQuranDivision()
{
    PlanCreationRequest request;
    request.name = QStringLiteral("Bench plan");
    request.type = PlanType::nivora;
    request.days = 30;
    request.sessionsPerDay = 1;
    request.levelCounts = {30, 2, 8};
    request.levelLabels = {QStringLiteral("juz"), QStringLiteral("hizb"), QStringLiteral("eighth")};
    return request;
}

// The longest stretch between two turns of the event loop while it runs:
// in the thread's CPU time (its own work) and in wall time (which also
// counts the time the system gave other threads).
class Heartbeat {
public:
    Heartbeat()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { beat(); });
    }
    void start()
    {
        m_longestCpu = 0;
        m_longestWall = 0;
        m_lastCpu = threadCpuMilliseconds();
        m_lastWall.start();
        m_timer.start(1);
    }
    void stop()
    {
        m_timer.stop();
        beat();
    }
    double longestCpuMilliseconds() const { return m_longestCpu; }
    double longestWallMilliseconds() const { return m_longestWall; }

private:
    void beat()
    {
        const double cpu = threadCpuMilliseconds();
        m_longestCpu = std::max(m_longestCpu, cpu - m_lastCpu);
        m_longestWall = std::max(m_longestWall, static_cast<double>(m_lastWall.restart()));
        m_lastCpu = cpu;
    }

    QTimer m_timer;
    double m_lastCpu = 0;
    QElapsedTimer m_lastWall;
    double m_longestCpu = 0;
    double m_longestWall = 0;
};

void BM_CreatePlan(benchmark::State &state)
{
    QTemporaryDir profile;
    AppController controller(test::shippedContentService(), nullptr, nullptr,
                             test::controllerOptions(profile.path(), QLocale(QLocale::English)));
    test::waitForTask(controller.initialize());

    PlanGenerationRequest request;
    request.assets = controller.services().content->generationPayload(kHafsCode);
    request.riwayaCode = "hafs";
    request.levels = {30, 2, 8};
    request.range = {kFirstAyah, kLastAyah};
    const std::string requestText = request.toJsonText();

    double controllerMs = 0;
    double nivoraPlanMs = 0;
    double uiCpuMs = 0;
    double longestBusyMs = 0;
    double longestGapMs = 0;
    Heartbeat heartbeat;
    for (auto _ : state) {
        const Clock::time_point planStart = Clock::now();
        const std::string planText = generatePlanWorker(requestText);
        benchmark::DoNotOptimize(planText.data());
        nivoraPlanMs += std::chrono::duration<double, std::milli>(Clock::now() - planStart).count();

        heartbeat.start();
        const double cpuStart = threadCpuMilliseconds();
        const Clock::time_point start = Clock::now();
        const SavedPlan plan = test::waitForTask(controller.createPlan(fullQuranDivision()));
        const double elapsed = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        uiCpuMs += threadCpuMilliseconds() - cpuStart;
        heartbeat.stop();
        longestBusyMs = std::max(longestBusyMs, heartbeat.longestCpuMilliseconds());
        longestGapMs = std::max(longestGapMs, heartbeat.longestWallMilliseconds());
        controllerMs += elapsed;
        state.SetIterationTime(elapsed / 1e3);

        test::waitForTask(controller.deletePlan(plan.id()));
    }
    test::waitForTask(controller.dispose());

    const double iterations = static_cast<double>(state.iterations());
    state.counters["controller_ms"] = controllerMs / iterations;
    state.counters["nivora_plan_ms"] = nivoraPlanMs / iterations;
    state.counters["ratio"] = controllerMs / nivoraPlanMs;
    state.counters["ui_cpu_ms"] = uiCpuMs / iterations;
    state.counters["ui_longest_busy_ms"] = longestBusyMs;
    state.counters["ui_longest_gap_ms"] = longestGapMs;
}

BENCHMARK(BM_CreatePlan)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(8);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    return runRegisteredBenchmarks(argc, argv);
}
