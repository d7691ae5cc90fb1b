// The surah index on the real controller and the shipped content: search
// and opening a surah.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

#include "page_fixture.h"
#include "state/controller/controller_test_support.h"
#include "support/qt/type_text.h"
#include "support/qt/wait_for_task.h"
#include "ui/surahs/surah_index_screen.h"
#include "ui/surahs/surah_search.h"
#include "ui/theme/app_theme.h"

namespace nivora {
namespace {

using namespace test;
using namespace std::chrono_literals;

// Each test runs on a new fixture object, with its own temporary folder, controller and screen, so
// a locale or numeral system set in one test does not carry into the next.
class SurahIndex : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        pageFonts();
        controller = std::make_unique<AppController>(shippedContentService(), nullptr, nullptr,
                                                     controllerOptions(m_dir.path(), QLocale(QLocale::English), 50ms));
        // Start-up is a task: it has to run to its end before startupError() says anything about
        // it.
        waitForTask(controller->initialize());
        ASSERT_FALSE(controller->startupError());
        // The expected texts below, such as "Page 2", are English, so the locale is set before the
        // screen is built.
        waitForTask(controller->setLocale(QStringLiteral("en")));
        screen = std::make_unique<SurahIndexScreen>(*controller);
        showAt(*screen, {900, 760});
    }
    void TearDown() override
    {
        // The screen was built on a reference to the controller, so it goes first; the dispose
        // task then ends while the controller object still exists.
        screen.reset();
        waitForTask(controller->dispose());
    }

    // Replaces the query rather than adding to it: without the clear(), "18" followed by "11"
    // would search for "1811". The event pass lets queued updates reach the list before the test
    // reads it.
    void type(const QString &text)
    {
        screen->searchField()->clear();
        typeText(screen->searchField(), text);
        QApplication::processEvents();
    }

    // Declared first, hence destroyed last: the folder outlives the controller that was given its
    // path.
    QTemporaryDir m_dir;
    std::unique_ptr<AppController> controller;
    std::unique_ptr<SurahIndexScreen> screen;
};

std::vector<int> allSurahs()
{
    std::vector<int> all(114);
    for (int i = 0; i < 114; ++i)
        all[static_cast<std::size_t>(i)] = i + 1;
    return all;
}

TEST_F(SurahIndex, BlanksListEverySurah)
{
    EXPECT_EQ(screen->listedSurahs(), allSurahs());
    type(QStringLiteral("   "));
    EXPECT_EQ(screen->listedSurahs(), allSurahs());
}

TEST_F(SurahIndex, IndicDigitsAreShownAndFindTheSurahByItsExactNumber)
{
    controller->setNumeralSystem(NumeralSystem::indian);
    QApplication::processEvents();
    type(QStringLiteral("18"));
    EXPECT_EQ(screen->searchField()->text(), QStringLiteral("١٨"));
    EXPECT_EQ(screen->listedSurahs(), std::vector<int>{18});
    // The numbers 110 to 114 also begin with 11, so a match by prefix would list them too.
    type(QStringLiteral("11"));
    EXPECT_EQ(screen->listedSurahs(), std::vector<int>{11});
}

TEST_F(SurahIndex, NamesMatchInAnyCase)
{
    type(QStringLiteral("KAHF"));
    EXPECT_EQ(screen->listedSurahs(), std::vector<int>{18});
    // The Arabic name finds the surah although the interface is in English.
    type(QStringLiteral("الكهف"));
    EXPECT_EQ(screen->listedSurahs(), std::vector<int>{18});
}

TEST_F(SurahIndex, SearchWithoutAMatchSaysSoInsteadOfAnEmptyPage)
{
    type(QStringLiteral("zzqx"));
    EXPECT_TRUE(screen->listedSurahs().empty());
    // The pointer is used again after the next query, so the screen must hide this label, not
    // delete it.
    auto *empty = screen->findChild<QLabel *>(QStringLiteral("surah-search-no-match"));
    ASSERT_NE(empty, nullptr);
    EXPECT_TRUE(empty->isVisible());
    EXPECT_EQ(empty->text(), QStringLiteral("No surah matches “zzqx”."));
    type(QStringLiteral("kahf"));
    EXPECT_FALSE(empty->isVisible());
}

TEST_F(SurahIndex, FrenchCardsShowTransliteratedNamesAndASpacedColon)
{
    waitForTask(controller->setLocale(QStringLiteral("fr")));
    QApplication::processEvents();
    // Looked up after the locale change and the event pass, so that the card is the one shown in
    // French.
    QWidget *card = screen->card(1);
    ASSERT_NE(card, nullptr);
    EXPECT_TRUE(card->accessibleName().contains(QStringLiteral("Al-Fatihah"))) << card->accessibleName().toStdString();
    EXPECT_FALSE(card->accessibleName().contains(QStringLiteral("The Opening"))) << card->accessibleName().toStdString();
    // A no-break space stands before the colon; an ordinary space there would not match.
    EXPECT_TRUE(card->accessibleName().contains(QStringLiteral("versets\u00a0: 7"))) << card->accessibleName().toStdString();
}

TEST(SurahSearch, NumberMatchesExactlyAfterDigitNormalisation)
{
    SurahInfo surah;
    surah.surahNumber = 110;
    surah.nameAr = "النصر";
    surah.nameEn = "An-Nasr";
    // The two spellings use different Unicode digit ranges, Arabic-Indic here and the extended
    // (Persian) one in the next line. Both must come out as 110, here with the blanks around it
    // dropped.
    EXPECT_TRUE(surahMatches(surah, normalizedSurahQuery(QStringLiteral(" ١١٠ "))));
    EXPECT_TRUE(surahMatches(surah, normalizedSurahQuery(QStringLiteral("۱۱۰"))));
    EXPECT_FALSE(surahMatches(surah, normalizedSurahQuery(QStringLiteral("11"))));
    EXPECT_TRUE(surahMatches(surah, normalizedSurahQuery(QStringLiteral("nas"))));
    // An empty query matches, which is what makes a cleared field list all surahs.
    EXPECT_TRUE(surahMatches(surah, normalizedSurahQuery(QString())));
}

TEST_F(SurahIndex, CardsShowTheNarrationsCountsAndPages)
{
    QWidget *card = screen->card(2);
    ASSERT_TRUE(card);
    EXPECT_EQ(card->findChild<QLabel *>(QStringLiteral("surah-name"))->text(), QStringLiteral("Al-Baqarah (The Cow)"));
    EXPECT_EQ(card->findChild<QLabel *>(QStringLiteral("surah-details"))->text(), QStringLiteral("Medinan • Ayahs: 286"));
    EXPECT_EQ(card->findChild<QLabel *>(QStringLiteral("surah-first-page"))->text(), QStringLiteral("Page 2"));
}

TEST_F(SurahIndex, ActivatingACardOpensTheSurahInTheReader)
{
    type(QStringLiteral("18"));
    QTest::mouseClick(screen->card(18), Qt::LeftButton);
    // The session may change some time after the click, so it is polled instead of read once.
    ASSERT_TRUE(waitUntil([this] { return controller->session().section == AppSection::reader; }));
    EXPECT_EQ(controller->session().displayMode, ReaderDisplayMode::surah);
    // Units count from zero: surah 18 has index 17, and surah 36 below has 35.
    EXPECT_EQ(controller->session().unitIndex, 17);

    // And by keyboard.
    screen->card(36)->setFocus();
    QTest::keyClick(screen->card(36), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([this] { return controller->session().unitIndex == 35; }));
}

TEST_F(SurahIndex, Screenshot)
{
    const QString dir = qEnvironmentVariable("NIVORA_SCREENSHOT_DIR");
    if (dir.isEmpty())
        GTEST_SKIP() << "NIVORA_SCREENSHOT_DIR is not set";
    AppTheme::apply(AppThemeMode::light);
    QApplication::setLayoutDirection(Qt::RightToLeft);
    waitForTask(controller->setLocale(QStringLiteral("ar")));
    controller->setNumeralSystem(NumeralSystem::indian);
    // The new screen is built in Arabic before the assignment destroys the old one.
    screen = std::make_unique<SurahIndexScreen>(*controller);
    screen->setLayoutDirection(Qt::RightToLeft);
    showAt(*screen, {900, 560});
    type(QStringLiteral("18"));
    QDir().mkpath(dir);
    // RGB32 drops the alpha channel, and quality 0 asks for the strongest PNG compression.
    EXPECT_TRUE(screen->grab().toImage().convertToFormat(QImage::Format_RGB32).save(
        QDir(dir).filePath(QStringLiteral("surah-index-search-ar.png")), "PNG", 0));
    // The direction belongs to the whole application, so later tests in this process would inherit
    // it.
    QApplication::setLayoutDirection(Qt::LeftToRight);
}

} // namespace
} // namespace nivora
