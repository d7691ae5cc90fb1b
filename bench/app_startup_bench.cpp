// Start-up of the application, process to first frame: `nivora` on a new
// profile until the first page after its loading card has painted (the
// content package is loaded by then), against a minimal Qt Widgets window
// until its first frame. Both run under the offscreen platform; the ratio
// counter is nivora / minimal over the same iterations.

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

#include <unistd.h>

#include <benchmark/benchmark.h>

namespace {

using Clock = std::chrono::steady_clock;

double runSeconds(const std::string &command)
{
    const Clock::time_point start = Clock::now();
    if (std::system(command.c_str()) != 0)
        throw std::runtime_error("failed: " + command);
    return std::chrono::duration<double>(Clock::now() - start).count();
}

std::string freshProfile()
{
    const std::filesystem::path profile =
        std::filesystem::temp_directory_path() / ("nivora-startup-bench-" + std::to_string(::getpid()));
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

} // namespace

BENCHMARK_MAIN();
