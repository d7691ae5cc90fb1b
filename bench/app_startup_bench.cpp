// Start-up of the application, process to first frame: `nivora` on a new
// profile until the first page after its loading card has painted (the
// content package is loaded by then), against a minimal Qt Widgets window
// until its first frame. Both run under the offscreen platform; the ratio
// counter is nivora / minimal over the same iterations.
//
// BM_FirstFrameWithHistory: the shell's first frame with the store of a
// heavy user (50 saved plans of 480 sections, about 40 MB), once without and
// once with one of them as the home screen's active plan, against a profile
// without saved plans; wall and CPU time (user and system, of the process)
// per run and the ratios heavy / empty.

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

#include <sys/resource.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>

#include "heavy_store.h"
#include "run_benchmarks.h"

namespace {

using Clock = std::chrono::steady_clock;

double runSeconds(const std::string &command)
{
    const Clock::time_point start = Clock::now();
    if (std::system(command.c_str()) != 0)
        throw std::runtime_error("failed: " + command);
    return std::chrono::duration<double>(Clock::now() - start).count();
}

double childrenCpuSeconds()
{
    rusage usage{};
    ::getrusage(RUSAGE_CHILDREN, &usage);
    auto seconds = [](const timeval &time) { return static_cast<double>(time.tv_sec) + time.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

std::string freshProfile(const std::string &suffix = {})
{
    const std::filesystem::path profile = std::filesystem::temp_directory_path()
                                          / ("nivora-startup-bench-" + std::to_string(::getpid()) + suffix);
    std::filesystem::remove_all(profile);
    std::filesystem::create_directories(profile);
    return profile.string();
}

void BM_FirstFrame(benchmark::State &state, bool storedSession)
{
    const std::string environment = "QT_QPA_PLATFORM=offscreen ";
    double nivoraSeconds = 0;
    double minimalSeconds = 0;
    std::string profile = freshProfile();
    if (storedSession) // a profile that a first run has written
        runSeconds(environment + "XDG_DATA_HOME=" + profile + " NIVORA_FIRST_FRAME=- " NIVORA_APP_BINARY
                   " >/dev/null 2>&1");
    for (auto _ : state) {
        if (!storedSession)
            profile = freshProfile();
        const double minimal = runSeconds(environment + MINIMAL_WINDOW_BINARY " >/dev/null 2>&1");
        const double nivora = runSeconds(environment + "XDG_DATA_HOME=" + profile
                                         + " NIVORA_FIRST_FRAME=- " NIVORA_APP_BINARY " >/dev/null 2>&1");
        minimalSeconds += minimal;
        nivoraSeconds += nivora;
        state.SetIterationTime(nivora);
    }
    std::filesystem::remove_all(profile);
    const double iterations = static_cast<double>(state.iterations());
    state.counters["nivora_ms"] = 1000 * nivoraSeconds / iterations;
    state.counters["minimal_ms"] = 1000 * minimalSeconds / iterations;
    state.counters["ratio"] = nivoraSeconds / minimalSeconds;
}

BENCHMARK_CAPTURE(BM_FirstFrame, new_profile, false)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK_CAPTURE(BM_FirstFrame, stored_profile, true)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

struct Run {
    double wall = 0;
    double cpu = 0;
};

Run runToFirstFrame(const std::string &profile)
{
    const double cpuBefore = childrenCpuSeconds();
    const double wall = runSeconds("QT_QPA_PLATFORM=offscreen XDG_DATA_HOME=" + profile
                                   + " NIVORA_FIRST_FRAME=- " NIVORA_APP_BINARY " >/dev/null 2>&1");
    return {wall, childrenCpuSeconds() - cpuBefore};
}

// A profile past onboarding whose store holds the session and, when asked,
// the heavy user's plans; a first run has seeded the ready plans.
std::string preparedProfile(const std::string &suffix, bool heavy, bool activePlan)
{
    const std::string profile = freshProfile(suffix);
    const QString folder = QDir(QString::fromStdString(profile)).filePath(QStringLiteral("nivora"));
    nivora::AppSessionState session = nivora::AppSessionState{}.copyWith({.hasLaunched = true});
    if (activePlan)
        session = session.copyWith({.activePlanId = nivora::bench::heavyPlanId(nivora::bench::kHeavyPlans - 1)});
    if (heavy) {
        nivora::bench::writeHeavyStore(folder, session);
    } else {
        auto store = nivora::test::waitForTask(nivora::LocalStore::open(folder));
        nivora::test::waitForTask(store->saveSession(session));
        nivora::test::waitForTask(store->close());
    }
    runToFirstFrame(profile);
    return profile;
}

void BM_FirstFrameWithHistory(benchmark::State &state)
{
    const std::string empty = preparedProfile("-empty", false, false);
    const std::string heavy = preparedProfile("-heavy", true, false);
    const std::string heavyActive = preparedProfile("-heavy-active", true, true);
    Run emptyTotal, heavyTotal, activeTotal;
    for (auto _ : state) {
        const Run e = runToFirstFrame(empty);
        const Run h = runToFirstFrame(heavy);
        const Run a = runToFirstFrame(heavyActive);
        emptyTotal = {emptyTotal.wall + e.wall, emptyTotal.cpu + e.cpu};
        heavyTotal = {heavyTotal.wall + h.wall, heavyTotal.cpu + h.cpu};
        activeTotal = {activeTotal.wall + a.wall, activeTotal.cpu + a.cpu};
        state.SetIterationTime(h.wall);
    }
    for (const std::string &profile : {empty, heavy, heavyActive})
        std::filesystem::remove_all(profile);
    const double n = static_cast<double>(state.iterations());
    state.counters["empty_ms"] = 1000 * emptyTotal.wall / n;
    state.counters["heavy_ms"] = 1000 * heavyTotal.wall / n;
    state.counters["active_ms"] = 1000 * activeTotal.wall / n;
    state.counters["empty_cpu_ms"] = 1000 * emptyTotal.cpu / n;
    state.counters["heavy_cpu_ms"] = 1000 * heavyTotal.cpu / n;
    state.counters["active_cpu_ms"] = 1000 * activeTotal.cpu / n;
    state.counters["ratio"] = heavyTotal.wall / emptyTotal.wall;
    state.counters["ratio_cpu"] = heavyTotal.cpu / emptyTotal.cpu;
    state.counters["active_ratio"] = activeTotal.wall / emptyTotal.wall;
    state.counters["active_ratio_cpu"] = activeTotal.cpu / emptyTotal.cpu;
}

BENCHMARK(BM_FirstFrameWithHistory)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv); // the store's coroutines run on its loop
    return runRegisteredBenchmarks(argc, argv);
}
