// Plan generation, end to end: the request text in, the plan text out, as
// the worker thread runs it. Two corpora: the content package as it ships
// (assets/quran) and the generated full-size sample. The whole Quran, and
// smaller ranges (one surah, a few surahs), whose cost should follow the
// range rather than the corpus; the engine alone on a corpus read once shows
// that part without the request's reading.
//
//   build/bench/engine_bench
//
// peak_rss_MB is the process's peak resident memory so far (getrusage), which
// includes the corpora and the request texts the benchmark keeps: run one
// case alone (--benchmark_filter) to read its own peak.

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include "engine/corpus/asset_quran_repository.h"
#include "engine/division/nivora_engine.h"
#include "engine/json_access.h"
#include "engine/worker/plan_generation_request.h"
#include "engine/worker/plan_worker.h"
#include "support/content_payload.h"
#include "support/sample_corpus.h"

using namespace nivora;

namespace {

enum class Corpus { bundled, sample };

const GenerationPayload &payload(Corpus corpus)
{
    static const GenerationPayload sample = generationPayloadFromJson(test::sampleCorpusPayload());
    static const GenerationPayload bundled
        = generationPayloadFromJson(test::contentPayload(test::bundledQuranDirectory(), "hafs"));
    return corpus == Corpus::sample ? sample : bundled;
}

constexpr QuranRange kWholeQuran{kFirstAyah, kLastAyah};
constexpr QuranRange kSecondSurah{{2, 1}, {2, 286}};
constexpr QuranRange kSurahsTwoToFour{{2, 1}, {4, 176}};

std::string requestText(Corpus corpus, std::vector<int> levels, HierarchyStrategy strategy,
                        QuranRange range = kWholeQuran)
{
    PlanGenerationRequest request;
    request.assets = payload(corpus);
    request.riwayaCode = "hafs";
    request.levels = std::move(levels);
    request.settings.hierarchyStrategy = strategy;
    request.range = range;
    return request.toJsonText();
}

double peakResidentMegabytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// What every job pays before the division starts: parsing the request text
// and reading the corpus out of it.
void readRequest(benchmark::State &state, Corpus corpus)
{
    const std::string text = requestText(corpus, {30, 2, 8}, HierarchyStrategy::topDownFactors);
    for (auto _ : state) {
        Json request = json::parseObject(text, "request");
        AssetQuranRepository repository = AssetQuranRepository::fromPayload(std::move(request["assets"]));
        benchmark::DoNotOptimize(repository);
    }
    state.counters["request_MB"] = static_cast<double>(text.size()) / 1e6;
}

void generatePlan(benchmark::State &state, Corpus corpus, std::vector<int> levels, HierarchyStrategy strategy,
                  QuranRange range = kWholeQuran)
{
    const std::string text = requestText(corpus, std::move(levels), strategy, range);
    std::size_t planSize = 0;
    for (auto _ : state) {
        const std::string plan = generatePlanWorker(text);
        planSize = plan.size();
        benchmark::DoNotOptimize(plan.data());
    }
    state.counters["plan_MB"] = static_cast<double>(planSize) / 1e6;
    state.counters["peak_rss_MB"] = peakResidentMegabytes();
}

// The engine alone: the corpus is read once, each iteration builds the
// engine's context and divides the range.
void generateHierarchy(benchmark::State &state, std::vector<int> levels, HierarchyStrategy strategy,
                       QuranRange range)
{
    PlanSettings settings;
    settings.hierarchyStrategy = strategy;
    const NivoraEngine engine(AssetQuranRepository::fromPayload(payload(Corpus::bundled)),
                              settings.toEngineSettings(std::move(levels)));
    std::size_t sections = 0;
    for (auto _ : state) {
        const NivoraPlan plan = engine.generateHierarchy(range, "hafs");
        sections = plan.levels.back().second.size();
        benchmark::DoNotOptimize(sections);
    }
    state.counters["sections"] = static_cast<double>(sections);
    state.counters["peak_rss_MB"] = peakResidentMegabytes();
}

constexpr auto kTopDown = HierarchyStrategy::topDownFactors;
constexpr auto kAtomic = HierarchyStrategy::atomicThenGroup;

} // namespace

BENCHMARK_CAPTURE(readRequest, bundled, Corpus::bundled)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(generatePlan, bundled_top_down_30x2x8, Corpus::bundled, std::vector<int>{30, 2, 8}, kTopDown)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(generatePlan, bundled_atomic_30x2x8, Corpus::bundled, std::vector<int>{30, 2, 8}, kAtomic)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(generatePlan, bundled_top_down_30x2x4, Corpus::bundled, std::vector<int>{30, 2, 4}, kTopDown)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(generatePlan, bundled_atomic_30x2x4, Corpus::bundled, std::vector<int>{30, 2, 4}, kAtomic)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(generatePlan, bundled_surah_2_top_down_30, Corpus::bundled, std::vector<int>{30}, kTopDown,
                  kSecondSurah)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(generatePlan, bundled_surahs_2_to_4_top_down_30x2, Corpus::bundled, std::vector<int>{30, 2},
                  kTopDown, kSurahsTwoToFour)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(generateHierarchy, engine_surah_2_top_down_30, std::vector<int>{30}, kTopDown, kSecondSurah)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(generateHierarchy, engine_surah_2_atomic_30, std::vector<int>{30}, kAtomic, kSecondSurah)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(generateHierarchy, engine_quran_top_down_30x2x8, std::vector<int>{30, 2, 8}, kTopDown, kWholeQuran)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(generateHierarchy, engine_quran_atomic_30x2x8, std::vector<int>{30, 2, 8}, kAtomic, kWholeQuran)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(readRequest, sample, Corpus::sample)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(generatePlan, sample_top_down_30x2x8, Corpus::sample, std::vector<int>{30, 2, 8}, kTopDown)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(generatePlan, sample_atomic_30x2x8, Corpus::sample, std::vector<int>{30, 2, 8}, kAtomic)
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
