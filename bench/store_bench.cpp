// The local store of a heavy user: 50 saved plans of 480 leaf sections each
// (30 x 2 x 8, plan documents of about a megabyte). Measures what the user
// waits for: opening the store at start-up, loading what start-up loads,
// and saving the session (one appended line), plus the save that triggers a
// compaction and so rewrites the whole file. Every commit is synced to the
// disk as in the application, so the figures include the disk's sync time.

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "data/store/local_store.h"
#include "heavy_store.h"
#include "support/qt/wait_for_task.h"
#include "run_benchmarks.h"

using namespace nivora;
using nivora::test::waitForTask;

namespace {

constexpr int kPlans = bench::kHeavyPlans;

// The heavy user's store, made once and copied before each measurement
// that changes it.
class HeavyStore {
public:
    static HeavyStore &instance()
    {
        static HeavyStore store;
        return store;
    }

    QString folder() const { return m_work.path(); }
    std::size_t fileSize() const { return m_fileSize; }

    // Puts the pristine file back in the work folder.
    void restore() const
    {
        const QString target = QDir(m_work.path()).filePath("nivora_app.db");
        QFile::remove(target);
        QFile::copy(QDir(m_pristine.path()).filePath("nivora_app.db"), target);
    }

private:
    HeavyStore()
    {
        bench::writeHeavyStore(m_pristine.path(), AppSessionState{});
        m_fileSize = static_cast<std::size_t>(QFileInfo(QDir(m_pristine.path()).filePath("nivora_app.db")).size());
        restore();
    }

    QTemporaryDir m_pristine;
    QTemporaryDir m_work;
    std::size_t m_fileSize = 0;
};

void setFileCounters(benchmark::State &state)
{
    state.counters["file_MB"] = static_cast<double>(HeavyStore::instance().fileSize()) / 1e6;
}

// Start-up's first step: the file read and every line checked.
void BM_OpenHeavyStore(benchmark::State &state)
{
    HeavyStore &heavy = HeavyStore::instance();
    heavy.restore();
    for (auto _ : state) {
        auto store = waitForTask(LocalStore::open(heavy.folder()));
        benchmark::DoNotOptimize(store.get());
    }
    setFileCounters(state);
}
BENCHMARK(BM_OpenHeavyStore)->Unit(benchmark::kMillisecond);

// What start-up waits for before it turns to the content: open, then load
// the session, the settings and every saved plan.
void BM_OpenAndLoadHeavyStore(benchmark::State &state)
{
    HeavyStore &heavy = HeavyStore::instance();
    heavy.restore();
    for (auto _ : state) {
        auto store = waitForTask(LocalStore::open(heavy.folder()));
        benchmark::DoNotOptimize(waitForTask(store->loadSession()));
        benchmark::DoNotOptimize(waitForTask(store->loadSettings()));
        const std::vector<SavedPlan> plans = waitForTask(store->loadPlans());
        if (plans.size() != kPlans)
            state.SkipWithError("plans missing");
    }
    setFileCounters(state);
}
BENCHMARK(BM_OpenAndLoadHeavyStore)->Unit(benchmark::kMillisecond);

// The plans screen's first build: the section count of every saved plan,
// and the memory the plans hold afterwards (heap in use, glibc's count).
// Counting alone reads each plan document and lets it go; decoding each
// plan (as opening it does) keeps every document and decoded plan.
void BM_CountSectionsOfEveryPlan(benchmark::State &state, bool decodeEach)
{
    HeavyStore &heavy = HeavyStore::instance();
    heavy.restore();
    auto store = waitForTask(LocalStore::open(heavy.folder()));
    double heldMegabytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<SavedPlan> plans = waitForTask(store->loadPlans());
        const std::size_t before = ::mallinfo2().uordblks;
        state.ResumeTiming();
        std::size_t sections = 0;
        for (const SavedPlan &plan : plans)
            sections += decodeEach ? plan.leafSegments().size() : plan.leafSectionCount();
        state.PauseTiming();
        if (sections != std::size_t{kPlans} * 480)
            state.SkipWithError("sections missing");
        heldMegabytes = static_cast<double>(::mallinfo2().uordblks - before) / 1e6;
        plans.clear();
        state.ResumeTiming();
    }
    state.counters["held_MB"] = heldMegabytes;
    setFileCounters(state);
}
BENCHMARK_CAPTURE(BM_CountSectionsOfEveryPlan, counting, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_CountSectionsOfEveryPlan, decoding, true)->Unit(benchmark::kMillisecond);

// Whether the next session save will meet the compaction rule.
bool nextSaveCompacts(const LocalDatabase &database)
{
    const auto obsolete = database.obsoleteCount() + 1;
    return obsolete > 5 && static_cast<double>(obsolete) / static_cast<double>(database.lineCount() + 1) > 0.2;
}

// One session save: one line appended and synced.
void BM_SaveSession(benchmark::State &state)
{
    HeavyStore &heavy = HeavyStore::instance();
    heavy.restore();
    auto store = waitForTask(LocalStore::open(heavy.folder()));
    int unit = 0;
    for (auto _ : state) {
        if (nextSaveCompacts(store->database())) { // measured below, not here
            state.PauseTiming();
            store.reset();
            heavy.restore();
            store = waitForTask(LocalStore::open(heavy.folder()));
            state.ResumeTiming();
        }
        waitForTask(store->saveSession(AppSessionState{}.copyWith({.unitIndex = ++unit})));
    }
    setFileCounters(state);
}
BENCHMARK(BM_SaveSession)->Unit(benchmark::kMillisecond);

// The session save that meets the compaction rule and rewrites the file.
void BM_SaveSessionThatCompacts(benchmark::State &state)
{
    HeavyStore &heavy = HeavyStore::instance();
    int unit = 0;
    for (auto _ : state) {
        state.PauseTiming();
        heavy.restore();
        auto store = waitForTask(LocalStore::open(heavy.folder()));
        while (!nextSaveCompacts(store->database()))
            waitForTask(store->saveSession(AppSessionState{}.copyWith({.unitIndex = ++unit})));
        state.ResumeTiming();

        waitForTask(store->saveSession(AppSessionState{}.copyWith({.unitIndex = ++unit})));

        state.PauseTiming();
        if (store->database().obsoleteCount() != 0)
            state.SkipWithError("no compaction");
        store.reset();
        state.ResumeTiming();
    }
    setFileCounters(state);
}
BENCHMARK(BM_SaveSessionThatCompacts)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    return runRegisteredBenchmarks(argc, argv);
}
