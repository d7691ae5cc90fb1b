// The plans screen on the real controller: the description of each plan
// shape, the active chip on one card only, reset from the card's menu, a
// deletion undone from its notice, the open arrow in the reading direction,
// the empty state, and the plan builder opened once after onboarding asked
// for it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include "l10n/app_strings.h"
#include "screen_fixture.h"
#include "state/controller/controller_test_support.h"
#include "support/qt/wait_for_task.h"
#include "ui/builder/plan_builder_screen.h"
#include "ui/plans/plans_screen.h"
#include "ui/widgets/notice_area.h"
#include "ui/widgets/progress_indicators.h"

namespace nivora {
namespace {

using namespace test;

// Cards are found by object name, the prefix followed by the plan's id: the id "a" gives
// "plan-card-a". The tests therefore give their plans fixed ids.
QWidget *cardOf(QWidget &screen, const char *id)
{
    return child<QWidget>(screen, QStringLiteral("plan-card-") + QString::fromLatin1(id));
}

// Searches below one card only. Every card has labels with the same names, such as "plan-count",
// so a search from the screen could return another plan's text.
QString labelIn(QWidget *card, const char *name)
{
    return child<QLabel>(*card, QString::fromLatin1(name))->text();
}

// Calls the description function directly with a plan and a set of strings; no screen or
// controller is needed to check the wording.
TEST(PlansScreen, DescriptionFollowsThePlanShape)
{
    // The first member only labels a failure. The shape leaves out whatever does not matter to the
    // case, and the test plan's own defaults fill it in.
    struct Case {
        const char *what;
        TestPlanShape shape;
        const char *locale;
        QString expected;
    };
    // A division is described by its levels: counts 30 and 2 with the single label "Part" give "30
    // Part × 2 Section", the second level taking a default name. Without counts it falls back to
    // days and readings, as a khatma does. The cases with one day and one reading cover the
    // singular, and the Arabic case covers the phrases that go with a number.
    const std::vector<Case> cases = {
        {"prayer", {.type = PlanType::prayer, .days = 29, .sessionsPerDay = 8}, "en",
         "29 days • 8 rakats a day"},
        {"khatma", {.type = PlanType::khatma, .days = 7, .sessionsPerDay = 2}, "en",
         "7 days • 2 readings a day"},
        {"division with one label for two levels",
         {.type = PlanType::nivora, .levelCounts = {30, 2}, .levelLabels = {"Part"}}, "en", "30 Part × 2 Section"},
        {"division with every label",
         {.type = PlanType::nivora, .levelCounts = {30, 2, 8}, .levelLabels = {"Juz", "Half", "Eighth"}}, "en",
         "30 Juz × 2 Half × 8 Eighth"},
        {"division without counts", {.type = PlanType::nivora, .days = 10, .sessionsPerDay = 3}, "en",
         "10 days • 3 readings a day"},
        {"one day, one reading", {.type = PlanType::khatma, .days = 1, .sessionsPerDay = 1}, "en",
         "1 day • 1 reading a day"},
        {"Arabic counted phrases", {.type = PlanType::khatma, .days = 7, .sessionsPerDay = 1}, "ar",
         "7 أيام • قراءة واحدة يوميًا"},
    };
    for (const Case &c : cases) {
        const AppStrings strings = AppStrings::forLocale(QString::fromLatin1(c.locale));
        EXPECT_EQ(planDescription(testPlan(c.shape), strings), c.expected) << c.what;
    }
    // The French texts take the same places; a level name the application
    // suggested in English reads in French.
    const AppStrings french = AppStrings::forLocale(QStringLiteral("fr"));
    // The expected text is put together from the string table, so the test fixes the places and
    // the lookup but not the French words. The stored label stays "Part"; only its display
    // changes.
    EXPECT_EQ(planDescription(testPlan({.type = PlanType::nivora, .levelCounts = {30, 2}, .levelLabels = {"Part"}}),
                              french),
              QStringLiteral("30 ") + french.t(QStringLiteral("partName")) + QStringLiteral(" × 2 ")
                  + french.t(QStringLiteral("sectionName")));
}

TEST(PlansScreen, CardsShowEveryPlanAndOnlyTheActiveOneHasTheChip)
{
    // Three sections of eight are done, which gives the count "3 / 8" and the bar's 3 / 8 = 0.375
    // checked further down.
    const SavedPlan first = testPlan({.id = "a", .name = "First", .leaves = 8, .completed = 3});
    const SavedPlan second = testPlan({.id = "b", .name = "Second", .type = PlanType::prayer, .leaves = 4,
                                       .completed = 0, .days = 29, .sessionsPerDay = 8});
    // The second plan is the active one, so a screen that simply marked the first card would fail.
    ScreenWorld world(launchedSession("ar", NumeralSystem::indian).copyWith({.activePlanId = std::string("b")}),
                      {first, second});
    ScreenWindow window(world.controller());
    PlansScreen *screen = window.show(new PlansScreen(world.controller()));

    ASSERT_EQ(world.controller().plans().size(), 2u);
    QWidget *a = cardOf(*screen, "a");
    QWidget *b = cardOf(*screen, "b");
    // Both cards own a chip widget and only its visibility differs, which is why the test asks
    // whether it is visible and not whether it exists.
    EXPECT_FALSE(child<QWidget>(*a, "plan-active-chip")->isVisible());
    EXPECT_TRUE(child<QWidget>(*b, "plan-active-chip")->isVisible());
    // Only the beginning is compared: the digits must follow the Indian numeral setting, while the
    // words after them stay open.
    EXPECT_TRUE(labelIn(a, "plan-count").startsWith(QStringLiteral("٣ / ٨ ")));
    EXPECT_TRUE(labelIn(b, "plan-description").startsWith(QStringLiteral("٢٩ "))) << labelIn(b, "plan-description").toStdString();
    // The fraction is optional. The fallback of -1 lies outside the range of a fraction, so a bar
    // without a value fails instead of passing by chance.
    EXPECT_DOUBLE_EQ(child<LinearProgressBar>(*a, "plan-bar")->fraction().value_or(-1), 0.375);
    EXPECT_FALSE(child<QWidget>(*screen, "plans-empty")->isVisible());
    EXPECT_TRUE(child<QWidget>(*screen, "plans-new-plan")->isVisible());
}

TEST(PlansScreen, ResetFromTheMenuEmptiesTheBarAtOnce)
{
    const SavedPlan plan = testPlan({.id = "a", .leaves = 8, .completed = 3});
    ScreenWorld world(launchedSession("en"), {plan});
    ScreenWindow window(world.controller());
    PlansScreen *screen = window.show(new PlansScreen(world.controller()));
    // The card is looked up once and read again after the reset, so the screen has to update this
    // widget in place and not replace it.
    QWidget *card = cardOf(*screen, "a");
    auto *menuButton = child<QToolButton>(*card, "plan-menu");
    // Named for what it is; what it offers is its description.
    EXPECT_EQ(menuButton->accessibleName(), "Plan actions");
    EXPECT_EQ(menuButton->accessibleDescription(), "Reset, Delete");

    // The menu runs its own loop: choose its first item from inside it.
    bool chosen = false;
    // Must be scheduled before the click, because the click does not return while the menu is
    // open. The timer fires inside the menu's loop. If no menu is open, the assertion leaves only
    // this lambda, the flag stays false and the wait below fails.
    QTimer::singleShot(0, [&chosen] {
        QWidget *menu = QApplication::activePopupWidget();
        ASSERT_TRUE(menu);
        // A menu opened with the mouse starts without a highlighted item, so one Down reaches the
        // first, which is Reset.
        QTest::keyClick(menu, Qt::Key_Down);
        QTest::keyClick(menu, Qt::Key_Return);
        chosen = true;
    });
    QTest::mouseClick(menuButton, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return chosen && world.controller().plans().front().progress().completedIndexes.empty(); }));

    EXPECT_EQ(labelIn(card, "plan-count"), "0 / 8 sections");
    // Here the fallback matters most: an empty bar has the value 0, which must be told apart from
    // a bar that has no value.
    EXPECT_DOUBLE_EQ(child<LinearProgressBar>(*card, "plan-bar")->fraction().value_or(-1), 0.0);
    EXPECT_TRUE(readStore(world.storeDirectory()).plans.front().progress().completedIndexes.empty());
}

// Whether an arrow icon points to the left: its head, the part of the glyph
// that spans the most rows, lies in its left half.
bool pointsLeft(const QIcon &icon)
{
    // The drawn icon is examined, not its name, so a mirrored arrow is recognised however it was
    // produced. Later code uses the image's real size, which may differ from the 48 asked for.
    const QImage image = icon.pixmap(48, 48).toImage();
    // Counts the pixels in one column that are more than half opaque. Only alpha is read, so the
    // colour of the theme plays no part.
    auto inkedRows = [&image](int x) {
        int rows = 0;
        for (int y = 0; y < image.height(); ++y)
            rows += qAlpha(image.pixel(x, y)) > 128 ? 1 : 0;
        return rows;
    };
    // Samples a quarter and three quarters of the way across, columns 12 and 36 at a width of 48.
    // The column through the head has more inked rows than the one crossing only the shaft.
    return inkedRows(image.width() / 4) > inkedRows(image.width() * 3 / 4);
}

TEST(PlansScreen, OpenArrowPointsTheReadingDirection)
{
    // Each language is tested in its own direction and then with the direction turned over, so
    // both ways of turning a shown arrow are covered. The icon is read anew after the change.
    for (const char *locale : {"en", "ar"}) {
        const bool arabic = std::string(locale) == "ar";
        ScreenWorld world(launchedSession(locale), {testPlan({.id = "a"})});
        ScreenWindow window(world.controller());
        PlansScreen *screen = window.show(new PlansScreen(world.controller()));
        auto *open = child<QPushButton>(*cardOf(*screen, "a"), "plan-open");
        EXPECT_EQ(pointsLeft(open->icon()), arabic) << locale;
        // A shown screen follows the application's direction when it changes.
        QApplication::setLayoutDirection(arabic ? Qt::LeftToRight : Qt::RightToLeft);
        EXPECT_EQ(pointsLeft(open->icon()), !arabic) << locale << ", direction changed";
    }
    // The layout direction belongs to the whole application and outlives the loop's windows, so it
    // is set back for the tests that follow.
    QApplication::setLayoutDirection(Qt::LeftToRight);
}

TEST(PlansScreen, WithoutPlansOnlyTheEmptyStateAndTheFloatingButton)
{
    ScreenWorld world(launchedSession("en"));
    ScreenWindow window(world.controller());
    PlansScreen *screen = window.show(new PlansScreen(world.controller()));
    // The empty state replaces the list, while all the ways to begin a plan keep their own
    // wording: the button inside the empty state, the floating one and the add button with its
    // tooltip.
    EXPECT_TRUE(child<QWidget>(*screen, "plans-empty")->isVisible());
    EXPECT_FALSE(child<QWidget>(*screen, "plans-list")->isVisible());
    EXPECT_EQ(child<QPushButton>(*screen, "plans-empty-create")->text(), "Create a plan");
    EXPECT_EQ(child<QPushButton>(*screen, "plans-new-plan")->text(), "New plan");
    EXPECT_EQ(child<QToolButton>(*screen, "plans-add")->toolTip(), "New plan");
}

TEST(PlansScreen, DeletingAPlanRemovesItsCard)
{
    ScreenWorld world(launchedSession("en"), {testPlan({.id = "a"}), testPlan({.id = "b", .name = "Other"})});
    ScreenWindow window(world.controller());
    PlansScreen *screen = window.show(new PlansScreen(world.controller()));
    QWidget *card = cardOf(*screen, "a");
    bool chosen = false;
    QTimer::singleShot(0, [&chosen] {
        QWidget *menu = QApplication::activePopupWidget();
        ASSERT_TRUE(menu);
        QTest::keyClick(menu, Qt::Key_Down);
        QTest::keyClick(menu, Qt::Key_Down); // the second item
        QTest::keyClick(menu, Qt::Key_Return);
        chosen = true;
    });
    QTest::mouseClick(child<QToolButton>(*card, "plan-menu"), Qt::LeftButton);
    // Waits for the card as well as for the plan, since the widget may disappear later than the
    // data. The search returns null once the card is gone.
    ASSERT_TRUE(waitUntil([&] {
        return chosen && world.controller().plans().size() == 1
            && !screen->findChild<QWidget *>(QStringLiteral("plan-card-a"));
    }));
    EXPECT_EQ(readStore(world.storeDirectory()).plans.size(), 1u);
    // The neighbouring plan must keep its card: an emptied list would also have removed the first
    // one.
    EXPECT_TRUE(screen->findChild<QWidget *>(QStringLiteral("plan-card-b")));
}

// Chooses "Delete" in the card's menu.
void deleteFromTheMenu(QWidget *card)
{
    // The timer's lambda refers to this local variable, so the function waits for the flag before
    // it returns.
    bool chosen = false;
    QTimer::singleShot(0, [&chosen] {
        QWidget *menu = QApplication::activePopupWidget();
        ASSERT_TRUE(menu);
        // The first Down highlights Reset and the second Delete. The order is the one the menu
        // button's description gives, so a new item above Delete changes the count of key presses.
        QTest::keyClick(menu, Qt::Key_Down);
        QTest::keyClick(menu, Qt::Key_Down);
        QTest::keyClick(menu, Qt::Key_Return);
        chosen = true;
    });
    QTest::mouseClick(child<QToolButton>(*card, "plan-menu"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return chosen; }));
}

TEST(PlansScreen, DeletedPlanCanBeBroughtBackFromTheNotice)
{
    // Both passes delete the same plan from a fresh world. One brings it back with the notice's
    // action, the other dismisses the notice and must end with the plan still gone.
    for (const bool undo : {true, false}) {
        SCOPED_TRACE(undo ? "undo" : "no undo");
        const SavedPlan plan = testPlan({.id = "a", .name = "Seven days", .leaves = 8, .completed = 3});
        ScreenWorld world(launchedSession("en").copyWith({.activePlanId = std::string("a")}),
                          {plan, testPlan({.id = "b", .name = "Other"})});
        ScreenWindow window(world.controller());
        PlansScreen *screen = window.show(new PlansScreen(world.controller()));
        // A copy of the whole list, taken before the deletion. Comparing with it later checks the
        // order and the progress too: the plan must return to the first place with its 3 of 8
        // sections.
        const std::vector<SavedPlan> before = world.controller().plans();

        deleteFromTheMenu(cardOf(*screen, "a"));
        // Three things have to happen before the notice can be examined: the plan leaves the
        // controller, the notice appears and the card goes. They need not happen in the same turn
        // of the event loop.
        ASSERT_TRUE(waitUntil([&] {
            return world.controller().plans().size() == 1 && window.notices().isShowing()
                && !screen->findChild<QWidget *>(QStringLiteral("plan-card-a"));
        }));
        EXPECT_EQ(window.notices().currentText(), "Plan deleted: Seven days");
        auto *action = child<QPushButton>(window.notices(), "notice-action");
        ASSERT_TRUE(action->isVisible());
        EXPECT_EQ(action->text(), "Undo");
        // The store already holds one plan while Undo is still on offer, so the deletion does not
        // wait for the notice to close.
        EXPECT_EQ(readStore(world.storeDirectory()).plans.size(), 1u);

        if (undo) {
            QTest::mouseClick(action, Qt::LeftButton);
            ASSERT_TRUE(waitUntil([&] { return screen->findChild<QWidget *>(QStringLiteral("plan-card-a")) != nullptr; }));
            EXPECT_FALSE(window.notices().isShowing());
            EXPECT_EQ(world.controller().plans(), before);
            // The deleted plan was the active one, and undoing has to restore that as well, not
            // just the entry in the list.
            EXPECT_EQ(world.controller().session().activePlanId, std::optional<std::string>("a"));
            EXPECT_EQ(labelIn(cardOf(*screen, "a"), "plan-count"), "3 / 8 sections");
            // The card can be back before the file is written, so the number of saved plans is
            // polled first and the contents are compared afterwards.
            ASSERT_TRUE(waitUntil([&] { return readStore(world.storeDirectory()).plans.size() == 2u; }));
            EXPECT_EQ(readStore(world.storeDirectory()).plans, before);
        } else {
            window.notices().dismiss();
            EXPECT_FALSE(action->isVisible());
            // Gives pending events a chance to run, so a card that came back late would be seen by
            // the checks below.
            QApplication::processEvents();
            EXPECT_FALSE(screen->findChild<QWidget *>(QStringLiteral("plan-card-a")));
            EXPECT_EQ(world.controller().plans().size(), 1u);
            EXPECT_EQ(readStore(world.storeDirectory()).plans.size(), 1u);
        }
    }
}

// Counts builder pages at any depth below the window, hidden ones included, so a second page lying
// under the first would be counted too.
int builderPages(QWidget &window)
{
    return static_cast<int>(window.findChildren<PlanBuilderScreen *>().size());
}

TEST(PlansScreen, AskedForByOnboardingTheBuilderOpensOnce)
{
    ScreenWorld world(AppSessionState{}.copyWith({.localeCode = std::string("en"), .hasSelectedLocale = true}));
    // Runs onboarding to its end before any screen exists. The request is thus already waiting
    // when the plans screen is built, as after the real first run.
    waitForTask(world.controller().completeOnboarding(AppSection::plans, QStringLiteral("hafs")));
    ASSERT_TRUE(world.controller().planBuilderRequested());
    ScreenWindow window(world.controller());
    window.show(new PlansScreen(world.controller()));
    ASSERT_TRUE(waitUntil([&] { return builderPages(window.window()) == 1; }));

    world.controller().setNumeralSystem(NumeralSystem::indian); // another change, another build
    // Two rounds, so that work posted while the first is handled also gets its turn before the
    // pages are counted.
    QApplication::processEvents();
    QApplication::processEvents();
    EXPECT_EQ(builderPages(window.window()), 1);
    // Opening the builder must use up the request; if it stayed set, the next change could open
    // another page.
    EXPECT_FALSE(world.controller().planBuilderRequested());
}

TEST(PlansScreen, NewPlanButtonsOpenTheBuilder)
{
    ScreenWorld world(launchedSession("en"));
    ScreenWindow window(world.controller());
    PlansScreen *screen = window.show(new PlansScreen(world.controller()));
    QTest::mouseClick(child<QPushButton>(*screen, "plans-new-plan"), Qt::LeftButton);
    // Checked without a wait: the page has to be there when the click returns.
    ASSERT_EQ(builderPages(window.window()), 1);
}

TEST(PlansScreen, Screenshots)
{
    if (!screenshotsWanted())
        GTEST_SKIP() << "NIVORA_SCREENSHOT_DIR is not set";
    {
        // The division and the prayer plan show two different descriptions in one picture. The
        // division is active but stands second in the list, so the chip appears away from the
        // first card.
        const SavedPlan division = testPlan({.id = "a", .name = "Whole Quran in levels", .type = PlanType::nivora,
                                             .leaves = 8, .completed = 3, .levelCounts = {30, 2, 8},
                                             .levelLabels = {"Juz", "Half", "Eighth"}});
        const SavedPlan prayer = testPlan({.id = "b", .name = "Ramadan in prayer", .type = PlanType::prayer,
                                           .leaves = 8, .completed = 0, .days = 29, .sessionsPerDay = 8});
        ScreenWorld world(launchedSession("en").copyWith({.activePlanId = std::string("a")}), {prayer, division});
        ScreenWindow window(world.controller(), {1000, 640});
        window.show(new PlansScreen(world.controller()));
        saveScreenshot(window.window(), QStringLiteral("plans-list-light-en"));
        ScreenWorld arabic(launchedSession("ar", NumeralSystem::indian).copyWith({.activePlanId = std::string("a")}),
                           {prayer, division});
        // The last argument selects the dark theme. The narrower window also shows how the cards
        // cope with less width in Arabic.
        ScreenWindow narrow(arabic.controller(), {800, 640}, true);
        narrow.show(new PlansScreen(arabic.controller()));
        saveScreenshot(narrow.window(), QStringLiteral("plans-list-dark-ar"));
    }
    {
        // A separate block, so the worlds and windows of the list pictures are gone before the
        // empty state is drawn.
        ScreenWorld world(launchedSession("ar", NumeralSystem::indian));
        ScreenWindow window(world.controller(), {800, 560}, true);
        window.show(new PlansScreen(world.controller()));
        saveScreenshot(window.window(), QStringLiteral("plans-empty-dark-ar"));
    }
}

} // namespace
} // namespace nivora
