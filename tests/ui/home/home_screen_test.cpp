// The home screen on the real controller: the active plan's percentage and
// count (digits in the user's system), the card without a plan, the resume
// card, where the cards lead, and the small actions side by side or stacked.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "l10n/app_numerals.h"
#include "screen_fixture.h"
#include "state/controller/controller_test_support.h"
#include "ui/home/card_button.h"
#include "ui/home/home_screen.h"
#include "ui/widgets/progress_indicators.h"

namespace nivora {
namespace {

using namespace test;

// The id has to be that of a plan handed to the same ScreenWorld, otherwise the session names a
// plan that the store does not hold.
AppSessionState withActivePlan(AppSessionState session, const std::string &id)
{
    return session.copyWith({.activePlanId = id});
}

// Goes through child(), so a missing label ends the test with an exception naming it.
QString textOf(QWidget &root, const char *name)
{
    return child<QLabel>(root, QString::fromLatin1(name))->text();
}

TEST(HomeScreen, PercentageIsRoundedHalfAwayFromZero)
{
    struct Case {
        std::size_t completed;
        std::size_t leaves;
        int percent;
    };
    // 3 of 8 is 37.5 and gives 38, 1 of 8 is 12.5 and gives 13, and 1 of 200 is exactly 0.5 and
    // gives 1, while 1 of 400 is 0.25 and gives 0. A plan without leaves gives 0, even with a
    // completed count of 5, so there is no division by zero.
    for (const Case &c : {Case{3, 8, 38}, Case{1, 8, 13}, Case{0, 0, 0}, Case{5, 0, 0}, Case{8, 8, 100},
                          Case{1, 3, 33}, Case{2, 3, 67}, Case{1, 200, 1}, Case{1, 400, 0}})
        EXPECT_EQ(planPercent(c.completed, c.leaves), c.percent) << c.completed << " of " << c.leaves;
}

TEST(HomeScreen, ActivePlanShowsItsPercentageAndCount)
{
    struct Case {
        std::string locale;
        NumeralSystem numerals;
        int leaves;
        int completed;
        QString percent;
        QString count;
        double fraction;
    };
    // The text shows the rounded percentage, but the bar keeps the exact fraction: 3 / 8 is 38% in
    // the label and 0.375 in the bar. The last row is a plan without sections, which has to show
    // zeros.
    for (const Case &c : {
             Case{"en", NumeralSystem::arabic, 8, 3, "38%", "3 / 8 sections", 0.375},
             Case{"ar", NumeralSystem::indian, 8, 3, QStringLiteral("٣٨%"), QStringLiteral("٣ / ٨ "), 0.375},
             Case{"en", NumeralSystem::arabic, 0, 0, "0%", "0 / 0 sections", 0.0},
         }) {
        SCOPED_TRACE(c.locale + " " + std::to_string(c.leaves));
        const SavedPlan plan = testPlan({.id = "p", .name = "Daily 8", .leaves = c.leaves, .completed = c.completed});
        // Each row needs a world of its own, because session and plans are written to the store
        // before the controller starts.
        ScreenWorld world(withActivePlan(launchedSession(c.locale, c.numerals), "p"), {plan});
        ScreenWindow window(world.controller());
        HomeScreen *home = window.show(new HomeScreen(world.controller()));

        EXPECT_FALSE(child<QWidget>(*home, "home-no-plan-card")->isVisible());
        EXPECT_TRUE(child<QWidget>(*home, "home-plan-card")->isVisible());
        EXPECT_EQ(textOf(*home, "home-plan-percent"), c.percent);
        // Only the start is compared, so the Arabic row checks the digits and spacing without
        // fixing the noun that follows them.
        EXPECT_TRUE(textOf(*home, "home-plan-count").startsWith(c.count)) << textOf(*home, "home-plan-count").toStdString();
        // The user's numerals apply to digits inside the plan's name too, though the name was
        // stored with an ASCII 8.
        EXPECT_EQ(textOf(*home, "home-plan-name"), c.numerals == NumeralSystem::indian ? QStringLiteral("Daily ٨")
                                                                                        : QStringLiteral("Daily 8"));
        // A bar without a fraction becomes -1 and fails the check; a fallback of 0 would pass
        // unnoticed in the row without sections.
        EXPECT_DOUBLE_EQ(child<LinearProgressBar>(*home, "home-plan-bar")->fraction().value_or(-1), c.fraction);
    }
}

TEST(HomeScreen, WithoutAPlanTheCardLeadsToThePlans)
{
    ScreenWorld world(launchedSession("en"));
    // The window is declared after the world and is therefore destroyed first, so the screen never
    // outlives the controller it refers to.
    ScreenWindow window(world.controller());
    HomeScreen *home = window.show(new HomeScreen(world.controller()));

    auto *card = child<CardButton>(*home, "home-no-plan-card");
    // An assertion that ends the test, since a click on a hidden card would say nothing about
    // where it leads.
    ASSERT_TRUE(card->isVisible());
    EXPECT_FALSE(child<QWidget>(*home, "home-plan-card")->isVisible());
    EXPECT_EQ(card->accessibleName(), "No active plan");
    EXPECT_EQ(textOf(*home, "home-no-plan-card-subtitle"), "Create a plan");

    QTest::mouseClick(card, Qt::LeftButton);
    // The result is read from the session: the card only changes the section there, and this
    // window goes on holding the home screen.
    EXPECT_EQ(world.controller().session().section, AppSection::plans);
}

TEST(HomeScreen, ResumeCardNamesTheNarrationAndPageAndOpensTheReader)
{
    AppSessionState session = launchedSession("ar", NumeralSystem::indian).copyWith({.unitIndex = 49});
    ScreenWorld world(session);
    ScreenWindow window(world.controller());
    HomeScreen *home = window.show(new HomeScreen(world.controller()));

    // The unit is dereferenced on the next line, so the test has to stop here when there is none.
    ASSERT_TRUE(world.controller().currentUnit());
    // The expected page comes from the controller, which keeps the test independent of how the
    // shipped content is divided into pages.
    const int page = world.controller().currentUnit()->startPage();
    const QString subtitle = textOf(*home, "home-resume-card-subtitle");
    EXPECT_TRUE(subtitle.endsWith(AppNumerals(NumeralSystem::indian).format(page))) << subtitle.toStdString();
    EXPECT_TRUE(subtitle.contains(QStringLiteral(" • "))) << subtitle.toStdString();
    // The subtitle is the narration, a bullet and the page. The part before the first bullet has
    // to be the same text as on the narration button.
    EXPECT_EQ(child<QPushButton>(*home, "home-riwaya-button")->text(), subtitle.section(QStringLiteral(" • "), 0, 0));

    auto *resume = child<CardButton>(*home, "home-resume-card");
    // Opens the card with focus and Return, where the card without a plan is tried with the mouse,
    // so both ways of pressing a card are covered.
    resume->setFocus();
    QTest::keyClick(resume, Qt::Key_Return);
    EXPECT_EQ(world.controller().session().section, AppSection::reader);
}

TEST(HomeScreen, SmallActionsStandSideBySideFrom650)
{
    ScreenWorld world(launchedSession("en"));
    // The two widths lie on either side of the switch. With the 650 of the test's name the bound
    // below is 690: 900 takes the first branch and 520 the second.
    for (const int width : {900, 520}) {
        ScreenWindow window(world.controller(), {width, 900});
        HomeScreen *home = window.show(new HomeScreen(world.controller()));
        QWidget *plans = child<QWidget>(*home, "home-action-plans");
        QWidget *settings = child<QWidget>(*home, "home-action-settings");
        if (width >= HomeScreen::sideBySideWidth + 40) {
            EXPECT_EQ(plans->y(), settings->y());
            // Side by side, the actions share a row and have equal widths; stacked, they share a
            // left edge and plans comes first.
            EXPECT_EQ(plans->width(), settings->width());
        } else {
            EXPECT_LT(plans->y(), settings->y());
            EXPECT_EQ(plans->x(), settings->x());
        }
    }
}

TEST(HomeScreen, SmallActionsGoToTheirSections)
{
    ScreenWorld world(launchedSession("en"));
    ScreenWindow window(world.controller());
    HomeScreen *home = window.show(new HomeScreen(world.controller()));
    // Each entry leads to a different section from the one before, so a click that did nothing
    // would leave the wrong section and fail. The same screen takes all three clicks, because the
    // window does not follow the session's section.
    for (const auto &[name, section] : {std::pair{"home-action-surahs", AppSection::surahs},
                                        std::pair{"home-action-settings", AppSection::settings},
                                        std::pair{"home-action-plans", AppSection::plans}}) {
        QTest::mouseClick(child<QWidget>(*home, QString::fromLatin1(name)), Qt::LeftButton);
        EXPECT_EQ(world.controller().session().section, section) << name;
    }
}

TEST(HomeScreen, ChangesOfTheControllerKeepFocusAndShowAtOnce)
{
    const SavedPlan plan = testPlan({.id = "p", .leaves = 8, .completed = 3});
    ScreenWorld world(withActivePlan(launchedSession("en"), "p"), {plan});
    ScreenWindow window(world.controller());
    HomeScreen *home = window.show(new HomeScreen(world.controller()));
    auto *settings = child<QWidget>(*home, "home-action-settings");
    settings->setFocus();

    // No events are processed between this call and the checks, so the screen has to update its
    // text within the call. The focus check fails if the refresh replaces the focused control with
    // a new one.
    world.controller().setNumeralSystem(NumeralSystem::indian);
    EXPECT_EQ(textOf(*home, "home-plan-percent"), QStringLiteral("٣٨%"));
    EXPECT_TRUE(settings->hasFocus());
}

TEST(HomeScreen, EveryControlIsNamedAndReachedByTab)
{
    const SavedPlan plan = testPlan({.id = "p", .leaves = 8, .completed = 3});
    ScreenWorld world(withActivePlan(launchedSession("ar"), "p"), {plan});
    ScreenWindow window(world.controller());
    HomeScreen *home = window.show(new HomeScreen(world.controller()));

    QStringList visited;
    QWidget *first = child<QWidget>(*home, "home-riwaya-button");
    first->setFocus();
    QWidget *current = first;
    // Follows the Tab chain until it returns to the first control or the focus is lost. The limit
    // of 8 is above the six expected stops and keeps a chain that never closes from looping
    // forever.
    for (int i = 0; i < 8; ++i) {
        EXPECT_FALSE(current->accessibleName().isEmpty()) << current->objectName().toStdString();
        visited << current->objectName();
        QTest::keyClick(current, Qt::Key_Tab);
        current = QApplication::focusWidget();
        if (!current || current == first)
            break;
    }
    const QStringList expected{"home-riwaya-button", "home-resume-card",    "home-plan-card",
                               "home-action-plans",  "home-action-surahs", "home-action-settings"};
    // Looks for each name without comparing the whole list, so further stops in the chain are
    // allowed.
    for (const QString &name : expected)
        EXPECT_TRUE(visited.contains(name)) << name.toStdString();
    // indexOf gives -1 for a missing name, which would pass as smaller; the presence checks above
    // are what give these comparisons meaning.
    EXPECT_LT(visited.indexOf("home-resume-card"), visited.indexOf("home-plan-card"));
    EXPECT_LT(visited.indexOf("home-action-plans"), visited.indexOf("home-action-settings"));
    // Right to left: the first small action stands at the right.
    EXPECT_GT(child<QWidget>(*home, "home-action-plans")->x(), child<QWidget>(*home, "home-action-settings")->x());
}

TEST(HomeScreen, Screenshots)
{
    // The skip leaves the test at once, so an ordinary run builds no controllers or windows here.
    if (!screenshotsWanted())
        GTEST_SKIP() << "NIVORA_SCREENSHOT_DIR is not set";
    const SavedPlan plan = testPlan({.id = "p", .name = "Seven-day khatma", .leaves = 8, .completed = 3, .days = 8});
    for (const bool dark : {false, true}) {
        // World and window are made anew for each theme, so every picture shows a freshly started
        // screen and not one restyled while open.
        ScreenWorld world(withActivePlan(launchedSession("en"), "p"), {plan});
        ScreenWindow window(world.controller(), {1000, 620}, dark);
        window.show(new HomeScreen(world.controller()));
        saveScreenshot(window.window(), dark ? QStringLiteral("home-plan-dark-en") : QStringLiteral("home-plan-light-en"));
    }
    for (const bool dark : {false, true}) {
        ScreenWorld world(launchedSession("ar", NumeralSystem::indian));
        // At 600 wide this is below the side-by-side bound, so these pictures show the stacked
        // actions, while the 1000 wide ones above show them in a row.
        ScreenWindow window(world.controller(), {600, 760}, dark);
        window.show(new HomeScreen(world.controller()));
        saveScreenshot(window.window(),
                       dark ? QStringLiteral("home-no-plan-dark-ar") : QStringLiteral("home-no-plan-light-ar"));
    }
}

} // namespace
} // namespace nivora
