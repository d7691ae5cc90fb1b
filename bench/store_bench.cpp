// The local store of a heavy user: 50 saved plans of 480 leaf sections each
// (30 x 2 x 8, plan documents of about a megabyte). Measures what the user
// waits for: opening the store at start-up, loading what start-up loads,
// and saving the session (one appended line), plus the save that triggers a
// compaction and so rewrites the whole file. Every commit is synced to the
// disk as in the application, so the figures include the disk's sync time.

#include <benchmark/benchmark.h>

#include <optional>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "data/store/local_store.h"
#include "engine/utc_time.h"
#include "support/qt/wait_for_task.h"

using namespace nivora;
using nivora::test::waitForTask;

namespace {

Json ref(int surah, int ayah)
{
    return {{"surah", surah}, {"ayah", ayah}};
}

// A section as the engine writes it, with its boundary score and two links.
Json section(const std::string &level, int index, const std::optional<std::string> &parent)
{
    const int surah = 2 + index % 100;
    Json link = {{"after", ref(surah, 40)},  {"next", ref(surah, 41)},  {"relation_kind", "continuation"},
                 {"tier", "strong"},         {"source", "curated"},     {"reason_code", "same_story"},
                 {"label", nullptr},         {"summary", "قصة واحدة"}, {"blocks_boundary", false},
                 {"semantic_penalty", 0.35}, {"topic_penalty", 0.125}};
    Json score = {{"after", ref(surah, 40)}, {"quality", 0.912345}, {"coverage", 0.333333}, {"allowed", true},
                  {"tier", "preferred"}, {"semantic_penalty", 0.0}, {"topic_penalty", 0.0}, {"surah_end_bonus", 0.0},
                  {"boundary_status", "preferred"}, {"decision_reason", "quarter_end"}, {"confidence", 1.0},
                  {"lexical_similarity", 0.041667}, {"topic_block_id", index},
                  {"penalties", {{"weak_link", 0.1}, {"surah_end_bonus", -0.35}}},
                  {"reasons", {"preferred", "quarter_end"}}, {"links", {link, link}}};
    return {{"level", level},
            {"index", index},
            {"parent_level", parent ? Json(*parent) : Json(nullptr)},
            {"parent_index", parent ? Json(index / 2 + 1) : Json(nullptr)},
            {"start", ref(surah, 1)},
            {"display_start", ref(surah, 1)},
            {"count_start", ref(surah, 1)},
            {"end", ref(surah, 40)},
            {"quantity_count", 2500 + index},
            {"target_quantity_count", 2600.5},
            {"word_count", 2500 + index},
            {"target_word_count", 2600.5},
            {"deviation", 0.038646},
            {"search_tolerance", 0.2},
            {"unsupported_in_v1", false},
            {"excluded_prefix_quantity_count", 0},
            {"excluded_prefix_word_count", 0},
            {"selection_reason", "balanced"},
            {"end_boundary_score", std::move(score)}};
}

Json planDocument()
{
    Json levels = Json::object();
    const std::vector<std::pair<std::string, int>> shape{{"juz", 30}, {"half", 60}, {"eighth", 480}};
    std::optional<std::string> parent;
    for (const auto &[name, count] : shape) {
        Json sections = Json::array();
        for (int i = 1; i <= count; ++i)
            sections.push_back(section(name, i, parent));
        levels[name] = std::move(sections);
        parent = name;
    }
    return {{"schema_version", 10},
            {"generated_at", "2026-12-14T09:00:43.123Z"},
            {"riwaya", {{"id", 1}, {"code", "hafs"}, {"name_ar", "حفص"}}},
            {"source", {{"db", "asset:quran-v1"}}},
            {"settings", {{"engine_profile", "balanced_v6"}, {"quantity_metric", "tokens"}}},
            {"quantity_metric", "tokens"},
            {"levels", std::move(levels)}};
}

constexpr int kPlans = 50;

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
        auto store = waitForTask(LocalStore::open(m_pristine.path()));
        const Json document = planDocument();
        for (int i = 0; i < kPlans; ++i) {
            const SavedPlan plan({.id = std::to_string(1718022896789012 + i),
                                  .name = "ختمة " + std::to_string(i + 1),
                                  .type = PlanType::nivora,
                                  .riwayaCode = "hafs",
                                  .days = 30,
                                  .sessionsPerDay = 2,
                                  .createdAt = currentUtcTime(),
                                  .settings = PlanSettings{}.toJson(),
                                  .plan = document,
                                  .levelCounts = {30, 2, 8},
                                  .levelLabels = {"جزء", "نصف", "ثمن"},
                                  .progress = {.currentIndex = i, .completedIndexes = {}}});
            waitForTask(store->savePlan(plan));
            waitForTask(store->savePlanProgress(plan.id(), {.currentIndex = i + 1, .completedIndexes = {0, 1}}));
        }
        waitForTask(store->saveSettings(PlanSettings{}));
        waitForTask(store->saveSession(AppSessionState{}));
        waitForTask(store->close());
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
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
