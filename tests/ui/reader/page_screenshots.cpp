// Renders reader pages and checks what they draw: the page's own ground
// (light or dark as its colours are) with text inked on it. With
// NIVORA_SCREENSHOT_DIR set to a folder, the pictures are also written there
// as PNG files for looking at them.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QFrame>
#include <QHash>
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

// What a rendered page must show: a ground on the same side of mid-grey as
// the style's surface, and ink, pixels far from the ground, on at least
// `minimumInk` of it.
void expectDrawn(QWidget &widget, const QuranPageStyle &style, const QString &name, double minimumInk = 0.005)
{
    SCOPED_TRACE(name.toStdString());
    // RGB32 stores each pixel as one QRgb with the same alpha, which the cast below needs and
    // which lets equal colours share a key.
    const QImage image = widget.grab().toImage().convertToFormat(QImage::Format_RGB32);
    // Holds at a device pixel ratio of 1; at 2 the grabbed image has twice the width and height. A
    // failure leaves this function only, and the calling test goes on.
    ASSERT_EQ(image.size(), widget.size());

    QHash<QRgb, qint64> counts;
    for (int y = 0; y < image.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            ++counts[line[x]];
    }
    // The commonest colour is taken as the ground, as text covers far less than the surface behind
    // it. On a tie the first one met stays.
    QRgb ground = 0;
    qint64 groundCount = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() > groundCount) {
            ground = it.key();
            groundCount = it.value();
        }
    }
    // Only the side of mid-grey is compared, so a ground slightly off the surface colour still
    // passes.
    const bool darkStyle = style.colors.surface.lightnessF() < 0.5;
    EXPECT_EQ(QColor(ground).lightnessF() < 0.5, darkStyle) << "ground " << QColor(ground).name().toStdString();

    qint64 ink = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        // Sum of the three channel differences, from 0 to 765. On white, a grey of 200 per channel
        // is 165 away and counts as ink, while 210 is 135 away and does not, which leaves out the
        // faint edges of glyphs.
        const int distance = std::abs(qRed(it.key()) - qRed(ground)) + std::abs(qGreen(it.key()) - qGreen(ground))
                             + std::abs(qBlue(it.key()) - qBlue(ground));
        if (distance > 150)
            ink += it.value();
    }
    // The cast comes first, so the product is a double and cannot overflow an int. At the default
    // of 0.005, a 900 by 760 page needs more than 3420 ink pixels.
    const double pixels = static_cast<double>(image.width()) * image.height();
    EXPECT_GT(static_cast<double>(ink) / pixels, minimumInk) << "hardly anything is drawn";

    // The expectations above do not stop the function, so a page that fails them is still saved to
    // look at.
    if (!screenshotDir().isEmpty())
        save(widget, name);
}

class PageScreenshots : public ::testing::Test {
protected:
    // The input is taken by value and moved into the widget, so a test can render one input in
    // several styles. The style is needed again for the check against its surface colour.
    void page(const QString &name, QuranPageInput input, QuranPageStyle style, QSize size = {900, 760})
    {
        QuranPageWidget widget(std::move(input), commonData(), style);
        showAt(widget, size);
        expectDrawn(widget, style, name);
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
    // Three verses of surah 1 and seven of surah 2, so one page holds the break between two
    // surahs.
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
    // The last argument turns coloured markers off; the brightness before it has to be spelled out
    // to reach it.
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
    // Counted from 0, so this is the fourth unit.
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
        // The legend is drawn without a page here, so the frame paints the surface itself.
        // Otherwise the commonest colour would be the default window colour, and the dark style
        // would fail under a light palette.
        frame.setAutoFillBackground(true);
        QPalette palette = frame.palette();
        palette.setColor(QPalette::Window, style.colors.surface);
        frame.setPalette(palette);
        // The layout's parent is the frame, and addWidget gives the legend the same parent, so
        // both are deleted with the frame at the end of each round.
        auto *layout = new QVBoxLayout(&frame);
        layout->setContentsMargins(20, 20, 20, 20);
        layout->addWidget(new AyahMarkerLegend(style));
        showAt(frame, {480, 260});
        expectDrawn(frame, style, name);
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
        // ASSERT_TRUE returns without a value and cannot be used in a lambda that returns the
        // bytes, so a file that does not open is recorded as a failure and the test goes on.
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
        return file.readAll();
    };
    // Code of the text, then file stem of the font: the first pair reads riwaya_warsh.json.gz and
    // UthmanicWarsh.ttf.
    const std::pair<QString, QString> narrations[] = {
        {QStringLiteral("warsh"), QStringLiteral("UthmanicWarsh")},
        {QStringLiteral("qaloun"), QStringLiteral("UthmanicQaloun")},
        {QStringLiteral("douri_abu_amr"), QStringLiteral("UthmanicDouri")},
        {QStringLiteral("sousi"), QStringLiteral("UthmanicSousi")},
        {QStringLiteral("bazzi"), QStringLiteral("UthmanicBazzi")},
        {QStringLiteral("qunbul"), QStringLiteral("UthmanicQunbul")},
    };
    for (const auto &[code, family] : narrations) {
        const QByteArray text = gunzip(read(QStringLiteral("riwaya_") + code + QStringLiteral(".json.gz")));
        const Json document = json::parseObject(text.toStdString(), code.toStdString());
        std::vector<QuranAyah> ayahs;
        for (const Json &row : document.at("ayahs"))
            ayahs.push_back(QuranAyah::fromCompact(row));
        const auto riwaya = std::make_shared<const RiwayaData>(
            std::move(ayahs), RiwayaCatalogEntry::fromJson(document.at("riwaya")));
        const int font = QFontDatabase::addApplicationFontFromData(read(family + QStringLiteral(".ttf")));
        // Font ids start at 0, and -1 means the data was refused. A failure here ends the test,
        // leaving the remaining narrations undrawn.
        ASSERT_GE(font, 0);

        QuranPageStyle arabic = pageStyle(QStringLiteral("ar"), NumeralSystem::indian);
        // The family is asked of the font itself, as its name need not match the file's.
        arabic.fonts.text = QFontDatabase::applicationFontFamilies(font).value(0);
        QuranPageInput first = pageInput(ReaderUnitBuilder::pages(riwaya).front());
        first.riwayaCode = code;
        page(QStringLiteral("addon-") + code + QStringLiteral("-page-001-ar"), first, arabic, {900, 560});

        QuranPageStyle english = pageStyle(QStringLiteral("en"));
        english.fonts.text = arabic.fonts.text;
        // Narrations can number verses differently, so both ends are looked up in this one's text,
        // not given as fixed positions.
        QuranPageInput opening(
            ReaderUnit(QStringLiteral("2:1-2:5"), riwaya, riwaya->indexOf({2, 1}), riwaya->indexOf({2, 5})));
        opening.riwayaCode = code;
        page(QStringLiteral("addon-") + code + QStringLiteral("-2-1-to-2-5-en"), opening, english, {900, 700});
        page(QStringLiteral("addon-") + code + QStringLiteral("-2-1-to-2-5-ar"), opening, arabic, {900, 700});
    }
}

} // namespace
} // namespace nivora
