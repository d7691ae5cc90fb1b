// Plan generation on the whole Quran, end to end: the request text in, the
// plan text out, as the worker thread runs it. Two corpora: the content
// package as it ships (assets/quran) and the generated full-size sample.
//
//   build/bench/engine_bench
//
// peak_rss_MB is the process's peak resident memory so far (getrusage), which
// includes the corpora and the request texts the benchmark keeps.

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include "engine/corpus/asset_quran_repository.h"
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

std::string requestText(Corpus corpus, std::vector<int> levels, HierarchyStrategy strategy)
{
    PlanGenerationRequest request;
    request.assets = payload(corpus);
    request.riwayaCode = "hafs";
    request.levels = std::move(levels);
    request.settings.hierarchyStrategy = strategy;
    request.range = {kFirstAyah, kLastAyah};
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

void generatePlan(benchmark::State &state, Corpus corpus, std::vector<int> levels, HierarchyStrategy strategy)
{
    const std::string text = requestText(corpus, std::move(levels), strategy);
    std::size_t planSize = 0;
    for (auto _ : state) {
        const std::string plan = generatePlanWorker(text);
        planSize = plan.size();
        benchmark::DoNotOptimize(plan.data());
    }
    state.counters["plan_MB"] = static_cast<double>(planSize) / 1e6;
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
BENCHMARK_CAPTURE(readRequest, sample, Corpus::sample)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(generatePlan, sample_top_down_30x2x8, Corpus::sample, std::vector<int>{30, 2, 8}, kTopDown)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(generatePlan, sample_atomic_30x2x8, Corpus::sample, std::vector<int>{30, 2, 8}, kAtomic)
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
