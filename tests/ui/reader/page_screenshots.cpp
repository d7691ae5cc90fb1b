// Renders reader pages to PNG files for looking at them: set
// NIVORA_SCREENSHOT_DIR to a folder to write them; otherwise these tests are
// skipped.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QFrame>
#include <QImage>
#include <QVBoxLayout>

#include "data/bytes/gzip.h"
#include "engine/json_access.h"
#include "page_fixture.h"
#include "services/reader/reader_unit_builder.h"
#include "ui/reader/ayah_marker_legend.h"

namespace nivora {
namespace {

using namespace test;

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

// The narration add-ons as nivora-content --addons-out writes them, in the
// folder NIVORA_ADDON_DIR.
TEST_F(PageScreenshots, AddOnNarrations)
{
    const QString addons = qEnvironmentVariable("NIVORA_ADDON_DIR");
    if (addons.isEmpty())
        GTEST_SKIP() << "NIVORA_ADDON_DIR is not set";
    const auto read = [&](const QString &name) {
        QFile file(QDir(addons).filePath(name));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
        return file.readAll();
    };
    for (const auto &[code, family] : {std::pair{QStringLiteral("warsh"), QStringLiteral("UthmanicWarsh")},
                                       std::pair{QStringLiteral("qaloun"), QStringLiteral("UthmanicQaloun")}}) {
        const QByteArray text = gunzip(read(QStringLiteral("riwaya_") + code + QStringLiteral(".json.gz")));
        const Json document = json::parseObject(text.toStdString(), code.toStdString());
        std::vector<QuranAyah> ayahs;
        for (const Json &row : document.at("ayahs"))
            ayahs.push_back(QuranAyah::fromCompact(row));
        const auto riwaya = std::make_shared<const RiwayaData>(
            std::move(ayahs), RiwayaCatalogEntry::fromJson(document.at("riwaya")));
        const int font = QFontDatabase::addApplicationFontFromData(read(family + QStringLiteral(".ttf")));
        ASSERT_GE(font, 0);

        QuranPageStyle arabic = pageStyle(QStringLiteral("ar"), NumeralSystem::indian);
        arabic.fonts.text = QFontDatabase::applicationFontFamilies(font).value(0);
        QuranPageInput first = pageInput(ReaderUnitBuilder::pages(riwaya).front());
        first.riwayaCode = code;
        page(QStringLiteral("addon-") + code + QStringLiteral("-page-001-ar"), first, arabic, {900, 560});

        QuranPageStyle english = pageStyle(QStringLiteral("en"));
        english.fonts.text = arabic.fonts.text;
        QuranPageInput opening(
            ReaderUnit(QStringLiteral("2:1-2:5"), riwaya, riwaya->indexOf({2, 1}), riwaya->indexOf({2, 5})));
        opening.riwayaCode = code;
        page(QStringLiteral("addon-") + code + QStringLiteral("-2-1-to-2-5-en"), opening, english, {900, 700});
    }
}

} // namespace
} // namespace nivora
