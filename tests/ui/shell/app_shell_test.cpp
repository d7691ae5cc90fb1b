// The shell's layouts by width, focus mode, the drawer and navigation.

#include <QApplication>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include "state/controller/controller_test_support.h"
#include "ui/shell/app_root.h"
#include "ui/shell/app_shell.h"
#include "ui/shell/shell_fixture.h"

namespace nivora {
namespace {

// Start-up is complete before the root is built, so tests begin on the shell and never see the
// loading page. `root` is declared after `world` and so destroyed before the controller it was
// built on.
class AppShellTest : public testing::Test {
protected:
    void SetUp() override
    {
        world.start();
        root = std::make_unique<AppRoot>(world.controller());
        root->show();
    }

    // Gives the root the width under test and processes pending events so that the layout has
    // followed. The shell is asked for again on each call, so use the returned reference after a
    // resize.
    AppShell &shellAt(int width)
    {
        root->resize(width, 700);
        QCoreApplication::processEvents();
        EXPECT_NE(root->shell(), nullptr);
        return *root->shell();
    }

    test::ShellWorld world;
    std::unique_ptr<AppRoot> root;
};

// What is expected at one window width. `labels` is compared only when `rail` is true, so its
// value has no effect in the narrow cases.
struct WidthCase {
    int width;
    bool rail;
    bool labels;
    bool bottomBar;
};

class AppShellWidthTest : public AppShellTest, public testing::WithParamInterface<WidthCase> {};

TEST_P(AppShellWidthTest, ChoosesTheNavigationByWidth)
{
    const WidthCase expected = GetParam();
    AppShell &shell = shellAt(expected.width);
    EXPECT_EQ(shell.navigationRail()->isVisible(), expected.rail);
    EXPECT_EQ(shell.bottomBar()->isVisible(), expected.bottomBar);
    // One flag covers both: the drawer exists exactly where the bottom bar is shown.
    EXPECT_EQ(shell.hasDrawer(), expected.bottomBar);
    if (expected.rail) {
        EXPECT_EQ(shell.railShowsLabels(), expected.labels);
        // The label state is checked twice, as the shell reports it and as each button really
        // draws itself.
        const Qt::ToolButtonStyle style = expected.labels ? Qt::ToolButtonTextBesideIcon : Qt::ToolButtonIconOnly;
        for (QToolButton *button : shell.railButtons())
            EXPECT_EQ(button->toolButtonStyle(), style);
    }
}

// The cases enclose both limits. At 899 there is the bottom bar and at 900 the rail with icons
// only; at 1000 the rail still has no labels, and from 1180 it has them. 800 and 1200 lie well
// inside the outer ranges.
INSTANTIATE_TEST_SUITE_P(Widths, AppShellWidthTest,
                         testing::Values(WidthCase{1000, true, false, false}, WidthCase{1200, true, true, false},
                                         WidthCase{800, false, false, true}, WidthCase{900, true, false, false},
                                         WidthCase{1180, true, true, false}, WidthCase{899, false, false, true}));

// The rail, the bottom bar and the drawer share one order, so an index means the same destination
// in each: 0 is Home, 4 is Settings. The names are required on all three although only the rail is
// visible at this width.
TEST_F(AppShellTest, EveryDestinationIsNamedAndTheCurrentSectionIsSelected)
{
    AppShell &shell = shellAt(1200);
    const QStringList labels = {"Home", "Reader", "Plans", "Surah index", "Settings"};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(shell.railButtons()[i]->accessibleName(), labels[i]);
        EXPECT_EQ(shell.bottomBarButtons()[i]->accessibleName(), labels[i]);
        EXPECT_EQ(shell.drawerButtons()[i]->accessibleName(), labels[i]);
        EXPECT_NE(shell.railButtons()[i]->focusPolicy() & Qt::TabFocus, 0);
        EXPECT_EQ(shell.railButtons()[i]->isChecked(), i == 0);
    }
}

// Index 2 is Plans. The click must move the checked state as well as the section, leaving Home
// unchecked.
TEST_F(AppShellTest, TheRailNavigatesAndTabReachesEveryDestinationInOrder)
{
    AppShell &shell = shellAt(1000);
    QTest::mouseClick(shell.railButtons()[2], Qt::LeftButton);
    EXPECT_EQ(world.controller().session().section, AppSection::plans);
    EXPECT_TRUE(shell.railButtons()[2]->isChecked());
    EXPECT_FALSE(shell.railButtons()[0]->isChecked());

    shell.railButtons()[0]->setFocus();
    for (int i = 1; i < 5; ++i) {
        // The key goes to whichever widget has the focus, as a real key press would. Starting at
        // index 0, four presses have to visit 1, 2, 3 and 4 with nothing in between; a wrong stop
        // is reported with its index.
        QTest::keyClick(root->focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(root->focusWidget(), shell.railButtons()[i]) << i;
    }
    // The focus is now on index 4, so Space has to open the settings.
    QTest::keyClick(root->focusWidget(), Qt::Key_Space);
    EXPECT_EQ(world.controller().session().section, AppSection::settings);
}

// The window is wide enough for a labelled rail, so a hidden rail can only be due to focus mode.
// The reader is opened first because the mode belongs to it; going home ends the mode without a
// second toggle.
TEST_F(AppShellTest, FocusModeHidesTheRailAndLeavingTheReaderEndsIt)
{
    AppShell &shell = shellAt(1200);
    world.controller().navigate(AppSection::reader);
    world.controller().toggleReaderFocusMode();
    EXPECT_TRUE(shell.isFocusMode());
    EXPECT_FALSE(shell.navigationRail()->isVisible());
    EXPECT_FALSE(shell.bottomBar()->isVisible());

    world.controller().navigate(AppSection::home);
    EXPECT_FALSE(shell.isFocusMode());
    EXPECT_TRUE(shell.navigationRail()->isVisible());
}

// At 800 the shell would normally offer both the bar and the drawer, and focus mode has to take
// away both. The current screen is asked for only after the mode has changed, so the menu button
// is sought on the reader.
TEST_F(AppShellTest, FocusModeOnANarrowWindowHasNeitherBarNorDrawer)
{
    AppShell &shell = shellAt(800);
    world.controller().navigate(AppSection::reader);
    world.controller().toggleReaderFocusMode();
    EXPECT_FALSE(shell.bottomBar()->isVisible());
    EXPECT_FALSE(shell.hasDrawer());
    EXPECT_EQ(appMenuButton(shell.currentScreen()), nullptr);
}

TEST_F(AppShellTest, TheMenuButtonOpensTheDrawerWhichNavigatesAndCloses)
{
    AppShell &shell = shellAt(800);
    ASSERT_TRUE(shell.hasDrawer());
    QToolButton *menu = nullptr;
    // The button is found by its accessible name, which ties the test to an English session and
    // also checks that the button has a name.
    for (QToolButton *button : shell.currentScreen()->findChildren<QToolButton *>())
        if (button->accessibleName() == QLatin1String("Open navigation menu"))
            menu = button;
    ASSERT_NE(menu, nullptr);
    QTest::mouseClick(menu, Qt::LeftButton);
    ASSERT_TRUE(shell.isDrawerOpen());
    EXPECT_TRUE(test::showsText(shell.drawer(), QStringLiteral("Nivora")));

    // Index 3 is the surah index. One click has to do both things: change the section and close
    // the drawer.
    QTest::mouseClick(shell.drawerButtons()[3], Qt::LeftButton);
    EXPECT_EQ(world.controller().session().section, AppSection::surahs);
    EXPECT_FALSE(shell.isDrawerOpen());

    // Opened directly this time, to test Escape as the second way out. The key is sent to the
    // focused widget, so it has to work from wherever the focus is after opening.
    shell.openDrawer();
    QTest::keyClick(root->focusWidget(), Qt::Key_Escape);
    EXPECT_FALSE(shell.isDrawerOpen());
}

// The same window is narrowed and then widened, so the menu button must disappear from a shell
// that had a drawer a moment before.
TEST_F(AppShellTest, TheBottomBarNavigatesAndTheWideLayoutHasNoMenuButton)
{
    AppShell &shell = shellAt(800);
    QTest::mouseClick(shell.bottomBarButtons()[1], Qt::LeftButton);
    EXPECT_EQ(world.controller().session().section, AppSection::reader);

    AppShell &wide = shellAt(1000);
    EXPECT_FALSE(wide.hasDrawer());
    EXPECT_EQ(appMenuButton(wide.currentScreen()), nullptr);
}

} // namespace
} // namespace nivora
