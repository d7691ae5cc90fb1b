// Reading the content package's JSON documents (4 MB once decompressed,
// all read at start-up) into Json documents: the library's parser against
// the project's reader, which json::parse tries first.
//
//   build/bench/json_read_bench --benchmark_filter=libraryParser
//   build/bench/json_read_bench --benchmark_filter=projectReader
//
// Run each in a process of its own: the documents the first one made and
// freed leave the heap fragmented for the second (about 50 % slower).

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/json_reader.h"
#include "support/content_payload.h"
#include "support/test_paths.h"

using namespace nivora;

namespace {

const std::vector<std::string> &packageDocuments()
{
    static const std::vector<std::string> documents = [] {
        std::vector<std::string> texts;
        for (const auto &entry : std::filesystem::directory_iterator(test::bundledQuranDirectory())) {
            const std::string name = entry.path().filename().string();
            if (name.ends_with(".json.gz"))
                texts.push_back(test::gunzip(test::readFile(entry.path())));
            else if (name.ends_with(".json"))
                texts.push_back(test::readFile(entry.path()));
        }
        return texts;
    }();
    return documents;
}

template <typename Read>
void readPackage(benchmark::State &state, Read read)
{
    std::size_t bytes = 0;
    for (const std::string &text : packageDocuments())
        bytes += text.size();
    for (auto _ : state) {
        for (const std::string &text : packageDocuments()) {
            Json document = read(text);
            benchmark::DoNotOptimize(document);
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

void libraryParser(benchmark::State &state)
{
    readPackage(state, [](const std::string &text) { return Json::parse(text.begin(), text.end()); });
}

void projectReader(benchmark::State &state)
{
    readPackage(state, [](const std::string &text) { return *json::readDocument(text); });
}

} // namespace

BENCHMARK(libraryParser)->Unit(benchmark::kMillisecond);
BENCHMARK(projectReader)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
