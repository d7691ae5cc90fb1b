// Renders reader pages to PNG files for looking at them: set
// NIVORA_SCREENSHOT_DIR to a folder to write them; otherwise these tests are
// skipped.
#include <gtest/gtest.h>

#include <QDir>
#include <QFrame>
#include <QImage>
#include <QVBoxLayout>

#include "page_fixture.h"
#include "ui/reader/ayah_marker_legend.h"

namespace nivora {
namespace {

using namespace test;

QString screenshotDir()
{
    return qEnvironmentVariable("NIVORA_SCREENSHOT_DIR");
}

void save(QWidget &widget, const QString &name)
{
    const QString dir = screenshotDir();
    QDir().mkpath(dir);
    const QString path = QDir(dir).filePath(name + QStringLiteral(".png"));
    // Smallest file: these pictures are kept as references.
    ASSERT_TRUE(widget.grab().toImage().convertToFormat(QImage::Format_RGB32).save(path, "PNG", 0))
        << path.toStdString();
}

class PageScreenshots : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (screenshotDir().isEmpty())
            GTEST_SKIP() << "NIVORA_SCREENSHOT_DIR is not set";
    }

    void page(const QString &name, QuranPageInput input, QuranPageStyle style, QSize size = {900, 760})
    {
        QuranPageWidget widget(std::move(input), commonData(), std::move(style));
        showAt(widget, size);
        save(widget, name);
    }
};

TEST_F(PageScreenshots, FirstPageOfTheMushaf)
{
    page(QStringLiteral("page-001-ar"), pageInput(mushafPage(1)), pageStyle(QStringLiteral("ar"), NumeralSystem::indian),
         {900, 560});
    page(QStringLiteral("page-001-en"), pageInput(mushafPage(1)), pageStyle(QStringLiteral("en")), {900, 560});
}

TEST_F(PageScreenshots, EndOfAlFatihaAndStartOfAlBaqara)
{
    QuranPageInput input = pageInput(hafsUnit({1, 5}, {2, 7}));
    input.displayMode = ReaderDisplayMode::tadabbur;
    input.granularity = ReaderGranularity::eighthHizb;
    page(QStringLiteral("span-1-2-fr"), input, pageStyle(QStringLiteral("fr")), {900, 700});
    page(QStringLiteral("span-1-2-ar"), input, pageStyle(QStringLiteral("ar"), NumeralSystem::indian), {900, 700});
}

TEST_F(PageScreenshots, LongUnitOfAlBaqara)
{
    QuranPageInput input = pageInput(hafsUnit({2, 142}, {2, 176}));
    input.displayMode = ReaderDisplayMode::traditional;
    input.granularity = ReaderGranularity::quarterHizb;
    page(QStringLiteral("baqara-light-ar"), input, pageStyle(QStringLiteral("ar"), NumeralSystem::indian));
    page(QStringLiteral("baqara-dark-en"), input,
         pageStyle(QStringLiteral("en"), NumeralSystem::arabic, Brightness::dark));
    page(QStringLiteral("baqara-plain-markers-ar"), input,
         pageStyle(QStringLiteral("ar"), NumeralSystem::indian, Brightness::light, false));
}

TEST_F(PageScreenshots, MushafPage)
{
    page(QStringLiteral("page-050-en"), pageInput(mushafPage(50)), pageStyle(QStringLiteral("en")), {1200, 1150});
    page(QStringLiteral("page-604-ar"), pageInput(mushafPage(604)), pageStyle(QStringLiteral("ar")), {700, 1300});
}

TEST_F(PageScreenshots, FocusModePrayer)
{
    QuranPageInput input = pageInput(hafsUnit({2, 30}, {2, 39}));
    input.focusMode = true;
    input.unitIndex = 3;
    input.plan = QuranPagePlan{.type = PlanType::prayer, .sessionsPerDay = 8, .showsLastLevel = true};
    page(QStringLiteral("prayer-focus-en"), input, pageStyle(QStringLiteral("en")), {800, 800});
    page(QStringLiteral("prayer-focus-dark-ar"), input,
         pageStyle(QStringLiteral("ar"), NumeralSystem::indian, Brightness::dark), {800, 800});
}

TEST_F(PageScreenshots, Legend)
{
    for (const auto &[name, style] :
         {std::pair{QStringLiteral("legend-ar"), pageStyle(QStringLiteral("ar"), NumeralSystem::indian)},
          std::pair{QStringLiteral("legend-en-dark"),
                    pageStyle(QStringLiteral("en"), NumeralSystem::arabic, Brightness::dark)},
          std::pair{QStringLiteral("legend-fr"), pageStyle(QStringLiteral("fr"))}}) {
        QFrame frame;
        frame.setAutoFillBackground(true);
        QPalette palette = frame.palette();
        palette.setColor(QPalette::Window, style.colors.surface);
        frame.setPalette(palette);
        auto *layout = new QVBoxLayout(&frame);
        layout->setContentsMargins(20, 20, 20, 20);
        layout->addWidget(new AyahMarkerLegend(style));
        showAt(frame, {480, 260});
        save(frame, name);
    }
}

} // namespace
} // namespace nivora
