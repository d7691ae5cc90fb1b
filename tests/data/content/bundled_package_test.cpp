/*
 * Loads the real assets folder of the source tree through QuranAssetService and compares the sizes
 * and end points of the results with fixed figures. Each test builds its own service, so nothing
 * is cached between them. The second test follows a font from the narration's code through its
 * declared family to the name it is drawn with.
 */
#include <QString>

#include <gtest/gtest.h>

#include "data/content/narration_fonts.h"
#include "data/content/quran_asset_service.h"
#include "support/qt/wait_for_task.h"
#include "support/test_paths.h"
#include "ui/theme/application_font_loader.h"

using namespace nivora;

// The package the application ships must load completely through the same
// service and checks the application uses.
TEST(BundledContentPackage, LoadsCompletely)
{
    QuranAssetService assets(std::make_shared<FolderAssetBundle>(QString::fromStdString(test::sourceDir().string())),
                             std::make_shared<ApplicationFontLoader>());

    const auto common = test::waitForTask(assets.loadCommon());
    EXPECT_EQ(common->catalog().size(), 20u);
    EXPECT_EQ(common->surahs().size(), 114u);

    const auto hafs = test::waitForTask(assets.prepareRiwaya(QStringLiteral("hafs")));
    // Asserted rather than expected, because front() and back() below are undefined on an empty
    // list.
    ASSERT_EQ(hafs->ayahs().size(), 6236u);
    EXPECT_EQ(hafs->ayahs().front().ref, (AyahRef{1, 1}));
    EXPECT_EQ(hafs->ayahs().back().ref, (AyahRef{114, 6}));
    EXPECT_EQ(hafs->ayahs().back().page, 604);

    EXPECT_EQ(test::waitForTask(assets.loadReaderDivisions())->size(), 3u);
    const auto plans = test::waitForTask(assets.loadReadyPlans());
    EXPECT_EQ(plans->size(), 5u);
    for (const ReadyPlanTemplate &plan : *plans) {
        const auto [object, decoded] = test::waitForTask(assets.loadReadyPlan(plan));
        // The last level of a plan holds its finest pieces here, and their number must equal the
        // count the template announces.
        EXPECT_EQ(static_cast<int>(decoded.levels.back().second.size()), plan.expectedSegments) << plan.id.toStdString();
    }

    const auto defaultPlan = test::waitForTask(assets.loadDefaultHafsPlan());
    // Stops the test before levels[0] and levels[2] could index past the end.
    ASSERT_EQ(defaultPlan->levels.size(), 3u);
    EXPECT_EQ(defaultPlan->levels[0].second.size(), 30u);
    EXPECT_EQ(defaultPlan->levels[2].second.size(), 480u);

    const auto baseline = test::waitForTask(assets.loadHafsBaseline());
    ASSERT_NE(baseline->level("juz"), nullptr);
    EXPECT_EQ(baseline->level("juz")->size(), 30u);
    EXPECT_EQ(baseline->level("page")->size(), 604u);

    // This call does not load anything: it needs the narration prepared above and throws
    // StateError otherwise. The comparison below is of pointers, so the payload must share the
    // cached document, not hold an equal copy.
    const GenerationPayload payload = assets.generationPayload(QStringLiteral("hafs"));
    EXPECT_EQ(payload.common, common->raw());
}

// The two families the application declares itself are drawn with the files
// the manifest names for them, not with whatever the toolkit falls back to.
TEST(BundledContentPackage, PreparingHafsRegistersItsFontAndTheMarkerFont)
{
    QuranAssetService assets(std::make_shared<FolderAssetBundle>(QString::fromStdString(test::sourceDir().string())),
                             std::make_shared<ApplicationFontLoader>());
    test::waitForTask(assets.prepareRiwaya(QStringLiteral("hafs")));

    const QString text = assets.fontFamilyForRiwaya(QStringLiteral("hafs"));
    EXPECT_EQ(text.toStdString(), "UthmanicHafs");
    // A declared family is a key, not necessarily the name inside the font file. After
    // registration drawingFamily translates it, here from UthmanicHafs to KFGQPC HAFS Uthmanic
    // Script.
    EXPECT_EQ(assets.drawingFamily(text).toStdString(), "KFGQPC HAFS Uthmanic Script");
    EXPECT_EQ(assets.drawingFamily(kMarkerFontFamily).toStdString(), "Amiri Quran");
}
