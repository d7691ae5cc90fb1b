// What the user waits for at every start: the manifest, the common data and
// the Hafs text read, proved, decompressed, parsed and decoded. The raw
// figures (SHA-256 and gunzip alone, whole-buffer and streaming) are printed
// beside for comparison.
#include <QFile>
#include <QGuiApplication>

#include <benchmark/benchmark.h>

#include "data/bytes/gzip.h"
#include "data/bytes/sha256.h"
#include "data/content/quran_asset_service.h"
#include "support/qt/wait_for_task.h"
#include "ui/theme/application_font_loader.h"
#include "run_benchmarks.h"

using namespace nivora;
using nivora::test::waitForTask;

namespace {

const QString kRoot = QStringLiteral(NIVORA_SOURCE_DIR);

QByteArray readAsset(const QString &path)
{
    QFile file(kRoot + QStringLiteral("/assets/quran/") + path);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

void loadCommonAndHafs(benchmark::State &state)
{
    for (auto _ : state) {
        QuranAssetService assets(std::make_shared<FolderAssetBundle>(kRoot), std::make_shared<ApplicationFontLoader>());
        benchmark::DoNotOptimize(waitForTask(assets.loadCommon()));
        benchmark::DoNotOptimize(waitForTask(assets.prepareRiwaya(QStringLiteral("hafs"))));
    }
}
BENCHMARK(loadCommonAndHafs)->Unit(benchmark::kMillisecond);

void digestAndGunzipOnly(benchmark::State &state)
{
    const QByteArray common = readAsset(QStringLiteral("common.json.gz"));
    const QByteArray hafs = readAsset(QStringLiteral("riwaya_hafs.json.gz"));
    for (auto _ : state) {
        benchmark::DoNotOptimize(sha256Hex(common));
        benchmark::DoNotOptimize(sha256Hex(hafs));
        benchmark::DoNotOptimize(gunzip(common));
        benchmark::DoNotOptimize(gunzip(hafs));
    }
}
BENCHMARK(digestAndGunzipOnly)->Unit(benchmark::kMillisecond);

// The same with zlib's streaming inflater: the reference before the
// whole-buffer decoder.
void digestAndStreamingGunzip(benchmark::State &state)
{
    const QByteArray common = readAsset(QStringLiteral("common.json.gz"));
    const QByteArray hafs = readAsset(QStringLiteral("riwaya_hafs.json.gz"));
    for (auto _ : state) {
        benchmark::DoNotOptimize(sha256Hex(common));
        benchmark::DoNotOptimize(sha256Hex(hafs));
        benchmark::DoNotOptimize(gunzipStreaming(common));
        benchmark::DoNotOptimize(gunzipStreaming(hafs));
    }
}
BENCHMARK(digestAndStreamingGunzip)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    // Registering the narration's font needs the font database.
    QGuiApplication app(argc, argv);
    return runRegisteredBenchmarks(argc, argv);
}
