// One reader page of the real Hafs text, as the reader shows it: building the
// page for a unit, laying it out (shaping, line breaking and justification)
// and painting it. A page has to be ready well within one frame (16.7 ms at
// 60 Hz). Most of the time is HarfBuzz shaping the Quran font: the text is
// shaped once for its natural line breaks and once more with the widened
// spaces of the justified lines.
//
//   build/bench/quran_page_bench
//
// lines is the number of text lines of the page at the benchmark's width.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include <QApplication>
#include <QFile>
#include <QFontDatabase>
#include <QImage>
#include <QPainter>
#include <QTextBlock>
#include <QTextLayout>

#include "data/bytes/gzip.h"
#include "data/content/riwaya_text.h"
#include "services/reader/reader_unit_builder.h"
#include "ui/reader/ayah_run_view.h"
#include "ui/reader/quran_page_widget.h"
#include "ui/reader/quran_text_column.h"
#include "run_benchmarks.h"

using namespace nivora;

namespace {

constexpr int kPage = 50;            // Al Imran 3:1-3:9, a typical page of text
constexpr QSize kWindow{540, 1000};  // fifteen lines of text and the banner

Json readContent(const char *name)
{
    QFile file(QStringLiteral(NIVORA_SOURCE_DIR "/assets/quran/") + QLatin1String(name));
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error(std::string("cannot read ") + name);
    const QByteArray text = gunzip(file.readAll());
    return json::parse(std::string_view(text.constData(), static_cast<std::size_t>(text.size())), name);
}

struct Content {
    std::shared_ptr<const QuranCommonData> common;
    std::shared_ptr<const RiwayaData> hafs;
    std::vector<ReaderUnit> pages;
    QuranPageFonts fonts;
};

QString addFont(const QString &path)
{
    return QFontDatabase::applicationFontFamilies(QFontDatabase::addApplicationFont(path)).value(0);
}

const Content &content()
{
    static const Content loaded = [] {
        Content c;
        c.common = std::make_shared<const QuranCommonData>(QuranCommonData::fromJson(readContent("common.json.gz")));
        const Json hafs = readContent("riwaya_hafs.json.gz");
        c.hafs = std::make_shared<const RiwayaData>(
            decodeRiwaya(c.common->riwaya("hafs"), hafs, static_cast<qint64>(hafs.at("ayahs").size())));
        c.pages = ReaderUnitBuilder::pages(c.hafs);
        const QString amiri = QStringLiteral("/usr/share/fonts/opentype/fonts-hosny-amiri/");
        c.fonts.text = addFont(QStringLiteral(NIVORA_SOURCE_DIR "/assets/fonts/hafs.18.ttf"));
        c.fonts.marker = addFont(amiri + QStringLiteral("AmiriQuran.ttf"));
        c.fonts.interface = {
            addFont(QStringLiteral("/usr/share/fonts/truetype/roboto/unhinted/RobotoTTF/Roboto-Regular.ttf")),
            addFont(amiri + QStringLiteral("Amiri-Regular.ttf"))};
        return c;
    }();
    return loaded;
}

QuranPageStyle style()
{
    QuranPageStyle style;
    style.fonts = content().fonts;
    style.numerals = AppNumerals(NumeralSystem::indian);
    return style;
}

std::unique_ptr<QuranPageWidget> makePage(int page)
{
    QuranPageInput input(content().pages.at(static_cast<std::size_t>(page - 1)));
    input.isCurrent = true;
    return std::make_unique<QuranPageWidget>(std::move(input), content().common, style());
}

int lineCount(const QuranPageWidget &page)
{
    int lines = 0;
    for (const AyahRunView *run : page.textColumn()->runs())
        lines += run->document()->firstBlock().layout()->lineCount();
    return lines;
}

// Building the page's widgets and documents, before any layout.
void buildOnly(benchmark::State &state)
{
    content();
    for (auto _ : state) {
        auto page = makePage(kPage);
        benchmark::DoNotOptimize(page.get());
    }
}
BENCHMARK(buildOnly)->Unit(benchmark::kMillisecond);

// Everything the reader pays when a page comes into view: build it, lay it
// out at the window's width (shaping, line breaking, justification) and show
// it, which paints the window once. Includes tearing the previous page down.
void buildAndShow(benchmark::State &state)
{
    content();
    int lines = 0;
    for (auto _ : state) {
        auto page = makePage(kPage);
        page->resize(kWindow);
        page->show();
        QCoreApplication::processEvents();
        lines = lineCount(*page);
        benchmark::DoNotOptimize(page.get());
    }
    state.counters["lines"] = lines;
}
BENCHMARK(buildAndShow)->Unit(benchmark::kMillisecond);

// A window resize: the page's text laid out and justified again, and the
// window painted.
void relayOutAtNewWidth(benchmark::State &state)
{
    content();
    auto page = makePage(kPage);
    page->resize(kWindow);
    page->show();
    QCoreApplication::processEvents();
    bool wide = false;
    for (auto _ : state) {
        wide = !wide;
        page->resize(kWindow.width() + (wide ? 37 : 0), kWindow.height());
        QCoreApplication::processEvents();
    }
    state.counters["lines"] = lineCount(*page);
}
BENCHMARK(relayOutAtNewWidth)->Unit(benchmark::kMillisecond);

// Painting a page that is already laid out (scrolling, selection).
void paintOnly(benchmark::State &state)
{
    content();
    auto page = makePage(kPage);
    page->resize(kWindow);
    page->show();
    QCoreApplication::processEvents();
    QImage image(kWindow, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        QPainter painter(&image);
        page->render(&painter);
        painter.end();
        benchmark::DoNotOptimize(image.bits());
    }
}
BENCHMARK(paintOnly)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return runRegisteredBenchmarks(argc, argv);
}
