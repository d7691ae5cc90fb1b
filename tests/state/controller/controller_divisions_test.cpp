// Reader modes that rest on complete divisions, on a small content package
// whose divisions list their ranges (the shipped ones document only counts).

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "data/content/asset_bundle.h"
#include "data/content/content_package_fixture.h"
#include "state/controller/controller_log.h"
#include "state/controller/controller_test_support.h"
#include "support/qt/qt_printers.h"
#include "support/qt/wait_for_task.h"
#include "ui/theme/application_font_loader.h"

using namespace nivora;
using namespace nivora::test;

namespace {

// The verse of the fixture's Hafs text at row `i`.
Json verseRow(int i)
{
    // Integer division spreads the rows over the surahs while the second number keeps counting on
    // without restarting. Row 0 is {1, 1}, row 5 is {1, 6} because 565 / 604 is 0, row 6 is {2, 7}
    // because 678 / 604 is 1, and row 47 is {9, 48}.
    return Json::array({1 + i * 113 / 604, i + 1});
}

// Writes its own content package to a temporary directory and starts a controller on it, with a
// second directory for the store. The content has to be on disk before the asset service opens it,
// so SetUp() finishes the package first.
class ControllerDivisions : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_content.isValid());
        ASSERT_TRUE(m_store.isValid());
        // The two ranges meet without a gap: the first ends on row 5, {1, 6}, and the second
        // starts on row 6, {2, 7}. That contiguity is what lets the division count as complete.
        ContentPackageFixture package(m_content.path());
        package.readerDivisions["divisions"][0]["ranges"] = Json::array({Json::array({1, 1, 1, 6}), Json::array({2, 7, 114, 6})});
        // Forty-eight maqra: one verse each, the last one running to the end.
        Json ranges = Json::array();
        // Rows 0 to 46 give 47 ranges whose start and end are the same verse.
        for (int i = 0; i < 47; ++i)
            ranges.push_back(Json::array({verseRow(i)[0], verseRow(i)[1], verseRow(i)[0], verseRow(i)[1]}));
        // The 48th range starts at row 47, {9, 48}, and covers the rest of the text, so the count
        // matches expected_count and no verse is left over.
        ranges.push_back(Json::array({verseRow(47)[0], verseRow(47)[1], 114, 6}));
        package.readerDivisions["divisions"].push_back(
            Json{{"availability", "complete"}, {"id", "tattawi_maqari_480"}, {"name_ar", "مقارئ"},
                 {"name_en", "Maqari"}, {"unit", "maqra"}, {"expected_count", 48}, {"ranges", ranges},
                 {"source", "test"}, {"note_ar", "ملاحظة"}, {"note_en", "Note"}});
        package.manifestCounts["reader_division_count"] = 3;
        package.manifestCounts["available_reader_division_count"] = 2;
        package.write();

        auto content = std::make_shared<QuranAssetService>(std::make_shared<FolderAssetBundle>(m_content.path()),
                                                           std::make_shared<ApplicationFontLoader>());
        controller = std::make_unique<AppController>(content, nullptr, nullptr, controllerOptions(m_store.path()));
        waitForTask(controller->initialize());
        ASSERT_FALSE(controller->startupError()) << failureText(controller->startupError()).toStdString();
    }
    // Waits until the controller has shut down, since the temporary directories are removed when
    // the fixture is destroyed right after this.
    void TearDown() override { waitForTask(controller->dispose()); }

    QTemporaryDir m_content;
    QTemporaryDir m_store;
    // Declared after the directories, so it is destroyed before them.
    std::unique_ptr<AppController> controller;
};

TEST_F(ControllerDivisions, CompleteDivisionsGiveTheirUnitsAndJuzGroupsSixteenMaqra)
{
    EXPECT_TRUE(controller->readerModeAvailable(ReaderDisplayMode::tajRukus));
    // The manifest counts in SetUp() announce three divisions with two of them available; this is
    // the one left without ranges.
    EXPECT_FALSE(controller->readerModeAvailable(ReaderDisplayMode::bukharaRukus));

    controller->setReaderMode(ReaderDisplayMode::tajRukus);
    EXPECT_EQ(controller->session().displayMode, ReaderDisplayMode::tajRukus);
    EXPECT_EQ(controller->session().granularity, ReaderGranularity::ruku);
    EXPECT_EQ(controller->readerUnits().size(), 2u);

    controller->setReaderMode(ReaderDisplayMode::tattawiMaqari);
    EXPECT_EQ(controller->session().granularity, ReaderGranularity::maqra);
    EXPECT_EQ(controller->readerUnits().size(), 48u);
    // Unit 20 is row 20, {4, 21}, as 20 * 113 / 604 is 3.
    controller->setReaderIndex(20);
    const AyahRef shown = controller->session().anchor;

    controller->setGranularity(ReaderGranularity::juz);
    ASSERT_EQ(controller->readerUnits().size(), 3u); // three groups of 16
    // Maqra 20 falls into group 20 / 16 = 1, which runs from row 16, {3, 17}, to row 31, {6, 32}.
    // The verse lies inside the group and not at its start, hence the two comparisons below.
    EXPECT_EQ(controller->session().unitIndex, 1);
    EXPECT_LE(controller->currentUnit()->start(), shown);
    EXPECT_GE(controller->currentUnit()->end(), shown);
}

TEST_F(ControllerDivisions, UnitsThatCannotBeBuiltLeaveTheReaderAsItWas)
{
    ControllerLog log;
    const AppSessionState before = controller->session();
    // A copy, because the controller it comes from is replaced below.
    const std::vector<ReaderUnit> units = controller->readerUnits();
    // A division whose ranges name verses the text does not have.
    waitForTask(controller->dispose());
    // No row is {1, 7}, since row 6 is already {2, 7}, and {2, 7} itself is left out between the
    // two ranges.
    ContentPackageFixture package(m_content.path());
    package.readerDivisions["divisions"][0]["ranges"] = Json::array({Json::array({1, 1, 1, 7}), Json::array({2, 8, 114, 6})});
    package.write();
    auto content = std::make_shared<QuranAssetService>(std::make_shared<FolderAssetBundle>(m_content.path()),
                                                       std::make_shared<ApplicationFontLoader>());
    // The new controller is built before the assignment destroys the old one, so the old one had
    // to be disposed beforehand: both use the same store directory.
    controller = std::make_unique<AppController>(content, nullptr, nullptr, controllerOptions(m_store.path()));
    waitForTask(controller->initialize());
    // Startup accepts the package; the ranges cause trouble only once the mode that needs them is
    // chosen.
    ASSERT_FALSE(controller->startupError());

    controller->setReaderMode(ReaderDisplayMode::tajRukus);
    // setReaderMode() throws nothing to the caller here. The failure shows as an unchanged mode
    // and a single log line.
    EXPECT_EQ(controller->session().displayMode, ReaderDisplayMode::mushafPages);
    EXPECT_EQ(controller->readerUnits().size(), units.size());
    EXPECT_EQ(log.linesStartingWith("Failed to build the reader's units: ").size(), 1);
}

} // namespace
