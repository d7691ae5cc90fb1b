// The reader screen on the real controller and the shipped content, against
// what one page costs alone:
//
//   onePageAlone    building, laying out and painting one mushaf page, by
//                   itself, at the size the reader gives its pages: the unit
//                   of the ratios below.
//   pageTurn        the "next" key to the new page painted: the key, the end
//                   of the slide (its frames are not counted: the animation
//                   is moved to its end), the controller told and the window
//                   painted. pageTurnWithItsNextNeighbour adds the page made
//                   ready beyond it and the far page released, which follow
//                   that frame.
//   openReader      making and showing the reader on 604 mushaf pages, up to
//                   its first frame painted.
//   readerMemory    the peak memory of a process holding the reader on 604
//                   pages after 20 turns, against one holding the three pages
//                   a reader keeps; each runs in its own process. Reported
//                   as counters (KiB), with the ratio of what each adds to
//                   the loaded content.
//
//   build/bench/reader_bench
//
// Goals: pageTurn ≤ 1.5 × onePageAlone, openReader ≤ 3 × onePageAlone,
// reader memory with 604 units < 1.5 × that with 3 pages.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QKeyEvent>
#include <QPainter>
#include <QProcess>
#include <QPropertyAnimation>
#include <QTemporaryDir>

#include "state/controller/controller_test_support.h"
#include "support/qt/wait_for_task.h"
#include "ui/reader/quran_page_widget.h"
#include "ui/reader/reader_page_setup.h"
#include "ui/reader/reader_pager.h"
#include "ui/reader/reader_screen.h"
#include "run_benchmarks.h"

using namespace nivora;
using namespace nivora::test;

namespace {

constexpr QSize kWindow{1000, 800};

// The controller on the shipped content in a temporary profile.
struct Session {
    Session()
    {
        controller = std::make_unique<AppController>(shippedContentService(), nullptr, nullptr,
                                                     controllerOptions(dir.path(), QLocale(QLocale::English),
                                                                       std::chrono::milliseconds(50)));
        waitForTask(controller->initialize());
        if (controller->startupError())
            std::rethrow_exception(controller->startupError());
        waitForTask(controller->setLocale(QStringLiteral("en")));
    }
    ~Session() { waitForTask(controller->dispose()); }

    QTemporaryDir dir;
    std::unique_ptr<AppController> controller;
};

Session &session()
{
    static Session shared;
    return shared;
}

void drain()
{
    for (int pass = 0; pass < 3; ++pass)
        QApplication::processEvents();
}

// The page the reader would show for unit `index`, alone in a window of the
// size the reader gives its pages.
std::unique_ptr<QuranPageWidget> showPageAlone(AppController &controller, int index, QSize size)
{
    QuranPageInput input(controller.readerUnits().at(static_cast<std::size_t>(index)));
    input.unitIndex = index;
    input.unitCount = static_cast<int>(controller.readerUnits().size());
    input.isCurrent = true;
    std::shared_ptr<const QuranCommonData> common(std::shared_ptr<const QuranCommonData>(), &controller.common());
    auto page = std::make_unique<QuranPageWidget>(std::move(input), common, readerPageStyle(controller));
    page->resize(size);
    page->show();
    page->repaint();
    return page;
}

// The size the reader gives its pages in a window of kWindow.
QSize pageSize()
{
    static const QSize size = [] {
        ReaderScreen screen(*session().controller);
        screen.resize(kWindow);
        screen.show();
        drain();
        return screen.pager()->size();
    }();
    return size;
}

void onePageAlone(benchmark::State &state)
{
    AppController &controller = *session().controller;
    const QSize size = pageSize();
    int index = 100;
    for (auto _ : state) {
        auto page = showPageAlone(controller, index, size);
        benchmark::DoNotOptimize(page.get());
        state.PauseTiming();
        page.reset();
        drain();
        index = index >= 500 ? 100 : index + 1;
        state.ResumeTiming();
    }
}
BENCHMARK(onePageAlone)->Unit(benchmark::kMillisecond);

// One turn: the key, the slide moved to its end, the window painted. With
// `neighbour`, the page the view made ready after that frame is counted too.
void turn(benchmark::State &state, bool neighbour)
{
    AppController &controller = *session().controller;
    controller.setReaderIndex(100);
    ReaderScreen screen(controller);
    screen.resize(kWindow);
    screen.show();
    drain();
    auto *animation = screen.pager()->findChild<QPropertyAnimation *>();
    int made = 0;
    int shown = 0;
    QObject::connect(screen.pager(), &ReaderPager::pageCreated, [&made] { ++made; });
    for (auto _ : state) {
        if (controller.session().unitIndex >= 500) {
            state.PauseTiming();
            controller.setReaderIndex(100);
            drain();
            state.ResumeTiming();
        }
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Left, Qt::NoModifier);
        QApplication::sendEvent(screen.pager(), &press);
        animation->setCurrentTime(animation->duration());
        QCoreApplication::sendPostedEvents();
        screen.repaint();
        QWidget *page = screen.pager()->pageAt(controller.session().unitIndex);
        shown += page && page->isVisible() ? 1 : 0;
        if (neighbour) {
            drain();
        } else {
            state.PauseTiming();
            drain();
            state.ResumeTiming();
        }
    }
    state.counters["pages_made_per_turn"] = static_cast<double>(made) / static_cast<double>(state.iterations());
    state.counters["new_page_shown"] = static_cast<double>(shown) / static_cast<double>(state.iterations());
}

void pageTurn(benchmark::State &state)
{
    turn(state, false);
}
BENCHMARK(pageTurn)->Unit(benchmark::kMillisecond);

void pageTurnWithItsNextNeighbour(benchmark::State &state)
{
    turn(state, true);
}
BENCHMARK(pageTurnWithItsNextNeighbour)->Unit(benchmark::kMillisecond);

void openReader(benchmark::State &state)
{
    AppController &controller = *session().controller;
    controller.setReaderIndex(300);
    int shown = 0;
    for (auto _ : state) {
        auto screen = std::make_unique<ReaderScreen>(controller);
        screen->resize(kWindow);
        screen->show();
        QCoreApplication::sendPostedEvents();
        screen->repaint();
        state.PauseTiming();
        QWidget *page = screen->pager()->pageAt(300);
        shown += page && page->isVisible() ? 1 : 0;
        state.counters["units"] = screen->pager()->count();
        screen.reset();
        drain();
        state.ResumeTiming();
    }
    state.counters["page_shown"] = static_cast<double>(shown) / static_cast<double>(state.iterations());
}
BENCHMARK(openReader)->Unit(benchmark::kMillisecond);

// A line of /proc/self/status, in KiB.
long statusKiB(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(static_cast<qsizetype>(std::strlen(field))).trimmed().split(' ').value(0).toLong();
    }
    return 0;
}

// Starts measuring the peak afresh from what is resident now.
void resetPeak()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

long peakKiB()
{
    return statusKiB("VmHWM:");
}

// One memory probe, in this process: prints its peak in KiB.
int runProbe(const QString &what, QSize size)
{
    AppController &controller = *session().controller;
    controller.setReaderIndex(300);
    drain();
    // The content's loading peaks above everything after it: count from here.
    resetPeak();
    if (what == QLatin1String("content")) {
        std::printf("%ld\n", statusKiB("VmRSS:"));
        return 0;
    }
    if (what == QLatin1String("pages")) {
        std::vector<std::unique_ptr<QuranPageWidget>> pages;
        for (int index = 299; index <= 301; ++index)
            pages.push_back(showPageAlone(controller, index, size));
        drain();
        std::printf("%ld\n", peakKiB());
        return 0;
    }
    ReaderScreen screen(controller);
    screen.resize(kWindow);
    screen.show();
    drain();
    auto *animation = screen.pager()->findChild<QPropertyAnimation *>();
    for (int turn = 0; turn < 20; ++turn) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Left, Qt::NoModifier);
        QApplication::sendEvent(screen.pager(), &press);
        animation->setCurrentTime(animation->duration());
        drain();
        screen.repaint();
    }
    std::printf("%ld\n", peakKiB());
    return 0;
}

long probe(const char *what)
{
    // The three pages alone get the size the reader gives its pages, found
    // here so that the probe never makes a reader.
    const QSize size = pageSize();
    QProcess process;
    process.start(QCoreApplication::applicationFilePath(),
                  {QStringLiteral("--probe"), QString::fromLatin1(what), QString::number(size.width()),
                   QString::number(size.height())});
    process.waitForFinished(120000);
    return process.readAllStandardOutput().trimmed().toLong();
}

void readerMemory(benchmark::State &state)
{
    long content = 0, pages = 0, reader = 0;
    for (auto _ : state) {
        content = probe("content");
        pages = probe("pages");
        reader = probe("reader");
    }
    state.counters["content_KiB"] = static_cast<double>(content);
    state.counters["three_pages_KiB"] = static_cast<double>(pages);
    state.counters["reader_604_KiB"] = static_cast<double>(reader);
    state.counters["peak_ratio"] = pages > 0 ? static_cast<double>(reader) / static_cast<double>(pages) : 0.0;
    state.counters["added_ratio"] =
        pages > content ? static_cast<double>(reader - content) / static_cast<double>(pages - content) : 0.0;
}
BENCHMARK(readerMemory)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc == 5 && QByteArray(argv[1]) == "--probe")
        return runProbe(QString::fromLatin1(argv[2]), QSize(QByteArray(argv[3]).toInt(), QByteArray(argv[4]).toInt()));
    return runRegisteredBenchmarks(argc, argv);
}
