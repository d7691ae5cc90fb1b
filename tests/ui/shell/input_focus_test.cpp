// Mouse and keyboard across the window: the wheel scrolls pages and leaves
// drop-downs alone, the keyboard stays inside pages that cover the window,
// Enter activates what Space does, dialogs take the keyboard, and the
// reader's keys and focus mode.

#include <algorithm>
#include <functional>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QTest>
#include <QToolButton>
#include <QWheelEvent>
#include <QWindow>
#include <QtTest/qtestspontaneevent.h>

#include <gtest/gtest.h>

#include "state/controller/controller_test_support.h"
#include "ui/builder/plan_builder_screen.h"
#include "ui/licenses/nivora_licenses.h"
#include "ui/reader/reader_pager.h"
#include "ui/reader/reader_screen.h"
#include "ui/shell/app_root.h"
#include "ui/shell/app_shell.h"
#include "ui/shell/shell_fixture.h"

namespace nivora {
namespace {

// A wheel notch at `widget`'s centre, delivered to its window as the window
// system delivers it: the window finds the widget under the pointer, and
// the event travels up from there while widgets leave it.
void wheelOver(QWidget *widget, int angleY)
{
    // Works on the top-level window because that is where the window system would send the event.
    // Positions are computed afresh on each call, so the pointer is over the widget even after the
    // page has scrolled.
    QWidget *window = widget->window();
    const QPoint at = widget->mapTo(window, widget->rect().center());
    // The empty point is the pixel delta, which a plain mouse wheel does not supply. The angle
    // delta is in eighths of a degree: 120 is one notch of 15 degrees, and a negative value
    // scrolls down.
    QWheelEvent event(at, widget->mapToGlobal(widget->rect().center()), QPoint(), QPoint(0, angleY), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    // A widget has a window handle only once its native window exists, so the window must have
    // been shown.
    ASSERT_TRUE(window->windowHandle());
    QSpontaneKeyEvent::setSpontaneous(&event);
    // notify(), not sendEvent(), which would make the event synthetic.
    qApp->notify(window->windowHandle(), &event);
    QCoreApplication::processEvents();
}

// Returns the nearest scroll area around the widget, or null when there is none. The search starts
// at the parent, so a scroll area passed in is not its own answer, and areas without a content
// widget are skipped.
QScrollArea *enclosingScrollArea(QWidget *widget)
{
    for (QWidget *parent = widget->parentWidget(); parent; parent = parent->parentWidget()) {
        if (auto *area = qobject_cast<QScrollArea *>(parent); area && area->widget())
            return area;
    }
    return nullptr;
}

// Sends the key to whatever has the focus now, as a real keyboard would, then lets queued
// reactions run. The target is looked up on each call because the key before may have moved the
// focus. A failed assertion here leaves this helper only, not the calling test.
void keyToFocus(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QWidget *target = QApplication::focusWidget();
    ASSERT_TRUE(target);
    QTest::keyClick(target, static_cast<Qt::Key>(key), modifiers);
    QCoreApplication::processEvents();
}

// Runs the whole window on a fresh world for each test. Its members are public because the
// parameter tables further down reach them from lambdas outside the class.
class InputFocusTest : public testing::Test {
public:
    void SetUp() override
    {
        world.start();
        root = std::make_unique<AppRoot>(world.controller());
        root->resize(1200, 640);
        root->show();
        // The tests depend on a window that is really on screen: wheel events need its native
        // handle and keys need its focus.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(root.get()));
        root->activateWindow();
        // shell() is null until the root has put the shell up, and the accessor below dereferences
        // it without a check.
        ASSERT_TRUE(test::waitUntil([this] { return root->shell() != nullptr; }));
    }

    void TearDown() override
    {
        // Closes windows a test left open, such as the licence dialog of the "licence entry" case.
        // topLevelWidgets() returns a list of its own, so closing a window does not disturb the
        // loop.
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            if (widget != root.get() && widget->isVisible())
                widget->close();
        }
        root.reset();
    }

    AppShell &shell() { return *root->shell(); }

    // Navigates through the controller and waits until the shell shows the matching screen. Until
    // then the current screen can be null or still the previous one, so it is told apart by its
    // section property.
    void go(AppSection section)
    {
        world.controller().navigate(section);
        ASSERT_TRUE(test::waitUntil([&] {
            return shell().currentScreen() && shell().currentScreen()->property("nivoraSection").toInt()
                                                  == static_cast<int>(section);
        }));
        QCoreApplication::processEvents();
    }

    // Opens the plan builder over the window and returns it, or null when it did not come up. The
    // check is an EXPECT because gtest's fatal assertions cannot be used in a function that
    // returns a value, so callers have to test the pointer.
    PlanBuilderScreen *openBuilder()
    {
        openPlanBuilder(root.get(), world.controller());
        // The empty name matches any object name. Only direct children are searched, since the
        // builder covers the window as a child of the root itself.
        auto *builder = root->findChild<PlanBuilderScreen *>(QString(), Qt::FindDirectChildrenOnly);
        EXPECT_TRUE(builder && builder->isVisible());
        QCoreApplication::processEvents();
        return builder;
    }

    // Declared before the root, so the controller in it outlives the window that refers to it.
    test::ShellWorld world;
    std::unique_ptr<AppRoot> root;
};

// ---- the wheel ------------------------------------------------------------------

struct WheelCase {
    // Shown in failure messages and, with its spaces replaced, used as the end of the test's name.
    const char *name;
    // Brings the page with the control up; returns the control.
    std::function<QWidget *(InputFocusTest &)> open;
};

// The helpers bring up the page that holds a control and return the control, or null when
// something on the way is missing. The test asserts on the result, so a broken path shows up as a
// failure under the case's name.
class WheelOverValueControlTest : public InputFocusTest, public testing::WithParamInterface<WheelCase> {
public:
    QWidget *settingsControl(const QString &name)
    {
        go(AppSection::settings);
        return shell().currentScreen()->findChild<QWidget *>(name);
    }
    QWidget *builderOptionsControl(const QString &name)
    {
        go(AppSection::plans);
        PlanBuilderScreen *builder = openBuilder();
        if (!builder)
            return nullptr;
        // Type, range, then the options.
        for (int step = 0; step < 2; ++step) {
            // Looked up again for each step rather than kept, so the loop does not rely on the
            // button surviving the change of step.
            auto *primary = builder->findChild<QPushButton *>(QStringLiteral("step-primary"));
            if (!primary)
                return nullptr;
            QTest::mouseClick(primary, Qt::LeftButton);
            QCoreApplication::processEvents();
        }
        // Two clicks lead from step 0 to step 2. If a step refused to go on, the result is null
        // rather than a control from the wrong step.
        return builder->currentStep() == 2 ? builder->findChild<QWidget *>(name) : nullptr;
    }
};

TEST_P(WheelOverValueControlTest, TheWheelScrollsThePageAndLeavesTheValue)
{
    QWidget *control = GetParam().open(*this);
    ASSERT_TRUE(control) << GetParam().name;
    QScrollArea *page = enclosingScrollArea(control);
    ASSERT_TRUE(page);
    // The control in view, some way down a page that can scroll further.
    page->ensureWidgetVisible(control, 0, page->viewport()->height() / 3);
    QCoreApplication::processEvents();
    QScrollBar *bar = page->verticalScrollBar();
    // On a page already at its end, a notch down could not move the bar, and the check on the page
    // would fail whatever the control did.
    ASSERT_LT(bar->value(), bar->maximum()) << "the page has nothing left to scroll";
    // The first part is about a control without focus; focused drop-downs are tried separately
    // below.
    ASSERT_FALSE(control->hasFocus());
    EXPECT_NE(control->focusPolicy(), Qt::WheelFocus);

    auto *combo = qobject_cast<QComboBox *>(control);
    auto *slider = qobject_cast<QSlider *>(control);
    ASSERT_TRUE(combo || slider);
    // One number stands for the value of either kind of control: the index of a drop-down or the
    // position of a slider. The assertion above guarantees that one of the two pointers is set.
    const int before = combo ? combo->currentIndex() : slider->value();
    const int scrolled = bar->value();
    // A notch down: the bar's value has to grow while the control keeps its value and does not
    // pick up the focus.
    wheelOver(control, -120);
    EXPECT_EQ(combo ? combo->currentIndex() : slider->value(), before);
    EXPECT_GT(bar->value(), scrolled);
    EXPECT_FALSE(control->hasFocus());
    // Back up: the same.
    wheelOver(control, 120);
    EXPECT_EQ(combo ? combo->currentIndex() : slider->value(), before);

    if (combo) {
        // A focused drop-down still leaves the wheel to the page; its keys
        // change it.
        combo->setFocus();
        const int at = bar->value();
        wheelOver(control, -120);
        EXPECT_EQ(combo->currentIndex(), before);
        EXPECT_NE(bar->value(), at);
        // Picks a direction that has an entry to go to. With three entries, index 0 goes down to
        // 1, while index 2 is the last and goes up to 1.
        QTest::keyClick(combo, before + 1 < combo->count() ? Qt::Key_Down : Qt::Key_Up);
        EXPECT_NE(combo->currentIndex(), before);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Controls, WheelOverValueControlTest,
    testing::Values(
        WheelCase{"settings quantity metric",
                  [](InputFocusTest &test) {
                      // The cast is valid because this table feeds only WheelOverValueControlTest,
                      // whose test body passes itself. WheelCase is declared before that class and
                      // so can name just its base.
                      return static_cast<WheelOverValueControlTest &>(test).settingsControl(
                          QStringLiteral("quantity-metric"));
                  }},
        WheelCase{"settings range adjustment",
                  [](InputFocusTest &test) {
                      return static_cast<WheelOverValueControlTest &>(test).settingsControl(
                          QStringLiteral("range-adjustment"));
                  }},
        WheelCase{"builder quantity metric",
                  [](InputFocusTest &test) {
                      return static_cast<WheelOverValueControlTest &>(test).builderOptionsControl(
                          QStringLiteral("quantity-metric"));
                  }},
        WheelCase{"builder range adjustment",
                  [](InputFocusTest &test) {
                      return static_cast<WheelOverValueControlTest &>(test).builderOptionsControl(
                          QStringLiteral("range-adjustment"));
                  }}),
    [](const testing::TestParamInfo<WheelCase> &info) {
        // gtest does not accept spaces in a parameter name, so "settings quantity metric" becomes
        // "settings_quantity_metric".
        std::string name = info.param.name;
        for (char &c : name)
            if (c == ' ')
                c = '_';
        return name;
    });

// ---- keyboard focus inside covering pages -------------------------------------------

TEST_F(InputFocusTest, TabNeverLeavesThePlanBuilderAndTheShellBehindItIsOutOfReach)
{
    go(AppSection::plans);
    // Remembered before the builder covers it, so its buttons can be examined while it lies
    // underneath.
    QWidget *behind = shell().currentScreen();
    PlanBuilderScreen *builder = openBuilder();
    ASSERT_TRUE(builder);
    // Opening the builder must already have moved the focus into it, either to the page itself or
    // to something on it.
    ASSERT_TRUE(builder->isAncestorOf(QApplication::focusWidget()) || builder->hasFocus());
    // Even rounds go back and then forward, odd rounds go forward twice. If each key moves one
    // stop, the first round steps back over the starting point and returns, and 80 rounds advance
    // 80 stops in all, enough to pass the ends of the page repeatedly.
    for (int press = 0; press < 80; ++press) {
        keyToFocus(press % 2 ? Qt::Key_Tab : Qt::Key_Backtab);
        keyToFocus(Qt::Key_Tab);
        QWidget *focus = QApplication::focusWidget();
        ASSERT_TRUE(focus == builder || builder->isAncestorOf(focus))
            << "focus went to " << (focus ? focus->objectName().toStdString() : std::string("nothing"))
            << " after " << press << " presses";
    }
    // Nothing under the page takes keys or clicks.
    EXPECT_FALSE(shell().isEnabled());
    // Disabling a parent widget disables its children, so the buttons of the covered screen must
    // report it as well.
    for (QAbstractButton *button : behind->findChildren<QAbstractButton *>())
        EXPECT_FALSE(button->isEnabled());
    // Space on a shell button that had been focused before the page came
    // does nothing either.
    QAbstractButton *plansRail = shell().railButtons()[2];
    // Qt does not give the focus to a disabled widget, so this request must have no effect.
    plansRail->setFocus();
    EXPECT_FALSE(plansRail->hasFocus());

    // Closed, the shell is back with the keyboard.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    // Waits until the builder is no longer a child of the root, not merely hidden, before looking
    // at the shell.
    ASSERT_TRUE(test::waitUntil([this] {
        return !root->findChild<PlanBuilderScreen *>(QString(), Qt::FindDirectChildrenOnly);
    }));
    EXPECT_TRUE(shell().isEnabled());
    EXPECT_TRUE(shell().railButtons()[2]->isEnabled());
}

TEST_F(InputFocusTest, TabStaysInTheOpenDrawer)
{
    // Narrow enough for the shell to use a drawer and a bottom bar, which the next assertion
    // confirms.
    root->resize(800, 640);
    QCoreApplication::processEvents();
    ASSERT_TRUE(shell().hasDrawer());
    shell().openDrawer();
    ASSERT_TRUE(shell().isDrawerOpen());
    // The focus is checked after each press, so a single step out of the drawer is enough to fail.
    for (int press = 0; press < 30; ++press) {
        keyToFocus(Qt::Key_Tab);
        QWidget *focus = QApplication::focusWidget();
        ASSERT_TRUE(focus && shell().drawer()->isAncestorOf(focus))
            << "focus went to " << (focus ? focus->objectName().toStdString() : std::string("nothing"));
    }
    // The bar stays in the window beside the drawer, so it has to be disabled to keep keys and
    // clicks away, and enabled again once Escape has closed the drawer.
    EXPECT_FALSE(shell().bottomBar()->isEnabled());
    keyToFocus(Qt::Key_Escape);
    EXPECT_FALSE(shell().isDrawerOpen());
    EXPECT_TRUE(shell().bottomBar()->isEnabled());
}

// ---- Enter activates -------------------------------------------------------------------

struct EnterCase {
    const char *name;
    // Key_Return is the key of the main block and Key_Enter the one on the keypad. Qt reports them
    // as different keys, so both need a case.
    int key;
    // Focuses the control; returns a check that its action happened.
    std::function<std::function<bool()>(InputFocusTest &)> prepare;
};

class EnterActivatesTest : public InputFocusTest, public testing::WithParamInterface<EnterCase> {};

TEST_P(EnterActivatesTest, EnterDoesWhatSpaceDoes)
{
    const std::function<bool()> happened = GetParam().prepare(*this);
    ASSERT_TRUE(happened) << GetParam().name;
    // The action must not have happened yet, or the wait below would succeed without the key doing
    // anything.
    ASSERT_FALSE(happened());
    QWidget *focus = QApplication::focusWidget();
    ASSERT_TRUE(focus);
    // A keypad key arrives from the window system with the keypad modifier, so the simulated press
    // carries it too.
    QTest::keyClick(focus, static_cast<Qt::Key>(GetParam().key),
                    GetParam().key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
    EXPECT_TRUE(test::waitUntil(happened, std::chrono::seconds(5))) << GetParam().name;
}

// Focuses the third rail button and returns a check that the plans section is showing. The check
// keeps a plain pointer to the controller, which is fine because the fixture's world lives until
// the test is over.
std::function<bool()> focusRailItem(InputFocusTest &test, AppShell &shell)
{
    QToolButton *plans = shell.railButtons()[2];
    plans->setFocus();
    AppController *controller = &test.world.controller();
    return [controller] { return controller->session().section == AppSection::plans; };
}

INSTANTIATE_TEST_SUITE_P(
    Controls, EnterActivatesTest,
    testing::Values(
        EnterCase{"rail item",
                  Qt::Key_Return,
                  [](InputFocusTest &test) { return focusRailItem(test, *test.root->shell()); }},
        EnterCase{"rail item by keypad Enter",
                  Qt::Key_Enter,
                  [](InputFocusTest &test) { return focusRailItem(test, *test.root->shell()); }},
        EnterCase{"bottom bar item",
                  Qt::Key_Return,
                  [](InputFocusTest &test) {
                      // The bottom bar belongs to the narrow layout, so the window is resized and
                      // the change processed before a button is focused.
                      test.root->resize(800, 640);
                      QCoreApplication::processEvents();
                      test.root->shell()->bottomBarButtons()[4]->setFocus();
                      AppController *controller = &test.world.controller();
                      return std::function<bool()>(
                          [controller] { return controller->session().section == AppSection::settings; });
                  }},
        EnterCase{"push button",
                  Qt::Key_Return,
                  [](InputFocusTest &test) {
                      test.go(AppSection::reader);
                      auto *next = test.root->shell()->currentScreen()->findChild<QPushButton *>(
                          QStringLiteral("reader-next"));
                      if (!next)
                          return std::function<bool()>();
                      next->setFocus();
                      AppController *controller = &test.world.controller();
                      // The position is remembered instead of assumed, so the case works from any
                      // starting unit: from 0 the check waits for 1.
                      const int start = controller->session().unitIndex;
                      // Wrapped explicitly because both returns of the lambda must have the same
                      // type for it to be deduced, and the one above is an empty std::function.
                      return std::function<bool()>(
                          [controller, start] { return controller->session().unitIndex == start + 1; });
                  }},
        EnterCase{"segment",
                  Qt::Key_Enter,
                  [](InputFocusTest &test) {
                      test.go(AppSection::reader);
                      // The mode is switched before the lookup, so the segment comes from the
                      // reader as it looks in that mode.
                      test.world.controller().setReaderMode(ReaderDisplayMode::traditional);
                      QCoreApplication::processEvents();
                      auto *segment = test.root->shell()->currentScreen()->findChild<QPushButton *>(
                          QStringLiteral("reader-granularity-halfHizb"));
                      if (!segment)
                          return std::function<bool()>();
                      segment->setFocus();
                      AppController *controller = &test.world.controller();
                      return std::function<bool()>(
                          [controller] { return controller->session().granularity == ReaderGranularity::halfHizb; });
                  }},
        EnterCase{"licence entry",
                  Qt::Key_Return,
                  [](InputFocusTest &test) {
                      showLicensePage(test.root.get());
                      QDialog *dialog = nullptr;
                      // A dialog is a window of its own, so it is looked for among the
                      // application's top-level widgets, by name and by being visible.
                      for (QWidget *widget : QApplication::topLevelWidgets()) {
                          if (widget->objectName() == QStringLiteral("licenseDialog") && widget->isVisible())
                              dialog = qobject_cast<QDialog *>(widget);
                      }
                      if (!dialog)
                          return std::function<bool()>();
                      auto *list = dialog->findChild<QListWidget *>(QStringLiteral("licenseEntries"));
                      if (!list)
                          return std::function<bool()>();
                      // The test sends its key to the application's focus widget, which belongs to
                      // the active window. Without this, the key could go to the main window
                      // instead of the list.
                      QApplication::setActiveWindow(dialog);
                      list->setFocus();
                      // Row 0 is the entry that the check below expects to find opened.
                      list->setCurrentRow(0);
                      // The check is polled after the key press, when the dialog may already be
                      // gone. QPointer becomes null when its object is deleted, so a closed dialog
                      // counts as "not happened" instead of being a dangling pointer.
                      QPointer<QDialog> guarded(dialog);
                      return std::function<bool()>([guarded] {
                          // The entry's text is open, in a dialog still showing.
                          if (!guarded || !guarded->isVisible())
                              return false;
                          auto *page = guarded->findChild<LicensePage *>();
                          return page && page->openedEntry() == 0 && !page->shownText().isEmpty();
                      });
                  }}),
    [](const testing::TestParamInfo<EnterCase> &info) {
        std::string name = info.param.name;
        for (char &c : name)
            if (c == ' ')
                c = '_';
        return name;
    });

// ---- focus mode ------------------------------------------------------------------------

TEST_F(InputFocusTest, FocusModeIsFullScreenAndGivesTheWindowBackItsState)
{
    // Run from a normal and from a maximized window: coming back as a normal window would be right
    // for the first and wrong for the second.
    for (const Qt::WindowState before : {Qt::WindowNoState, Qt::WindowMaximized}) {
        root->setWindowState(before);
        QCoreApplication::processEvents();
        go(AppSection::reader);
        auto *reader = qobject_cast<ReaderScreen *>(shell().currentScreen());
        ASSERT_TRUE(reader);
        ASSERT_TRUE(test::waitUntil([reader] { return reader->pager()->isVisible(); }));
        // F11 goes to the focused widget, so the focus is put inside the reader first.
        reader->pager()->setFocus();
        keyToFocus(Qt::Key_F11);
        ASSERT_TRUE(test::waitUntil([this] { return root->isFullScreen(); }));
        EXPECT_TRUE(world.controller().readerFocusMode());
        EXPECT_FALSE(shell().navigationRail()->isVisible());
        // Fetched again after the switch, so the check does not depend on the reader screen from
        // before still being the current one.
        auto *shown = qobject_cast<ReaderScreen *>(shell().currentScreen());
        ASSERT_TRUE(shown);
        EXPECT_TRUE(shown->exitFocusButton()->isVisible());

        keyToFocus(Qt::Key_Escape);
        ASSERT_TRUE(test::waitUntil([this] { return !root->isFullScreen(); }));
        EXPECT_FALSE(world.controller().readerFocusMode());
        EXPECT_EQ(root->windowState(), before);

        // The exit control leaves it too.
        keyToFocus(Qt::Key_F11);
        ASSERT_TRUE(test::waitUntil([this] { return root->isFullScreen(); }));
        shown = qobject_cast<ReaderScreen *>(shell().currentScreen());
        QTest::mouseClick(shown->exitFocusButton(), Qt::LeftButton);
        ASSERT_TRUE(test::waitUntil([this] { return !root->isFullScreen(); }));
        EXPECT_EQ(root->windowState(), before);

        // Another section ends focus mode and full screen with it.
        keyToFocus(Qt::Key_F11);
        ASSERT_TRUE(test::waitUntil([this] { return root->isFullScreen(); }));
        // Goes through the controller and not a key, so leaving full screen has to follow from the
        // change of section itself.
        world.controller().navigate(AppSection::home);
        ASSERT_TRUE(test::waitUntil([this] { return !root->isFullScreen(); }));
        EXPECT_EQ(root->windowState(), before);
        // If the mode is still set after leaving the reader, it is switched off so that the second
        // pass starts outside it. The condition matters because the call is a toggle and would
        // otherwise turn the mode on.
        if (world.controller().readerFocusMode())
            world.controller().toggleReaderFocusMode();
    }
    root->setWindowState(Qt::WindowNoState);
}

// ---- dialogs take the keyboard -------------------------------------------------------

struct DialogCase {
    const char *name;
    AppSection section;
    // Object names: the button that opens the dialog, and below it the dialog to wait for.
    const char *opener;
    const char *dialog;
};

class DialogKeyboardTest : public InputFocusTest, public testing::WithParamInterface<DialogCase> {};

TEST_P(DialogKeyboardTest, TheDialogHasTheKeyboardAndEscapeClosesIt)
{
    const DialogCase &param = GetParam();
    go(param.section);
    auto *opener = shell().currentScreen()->findChild<QAbstractButton *>(QLatin1String(param.opener));
    ASSERT_TRUE(opener) << param.opener;
    // The main window keeps the focus it had; the dialog must take it.
    opener->setFocus();
    QTest::keyClick(opener, Qt::Key_Space);
    QDialog *dialog = nullptr;
    // The dialog is looked for on each poll, since it may appear some time after the key. The
    // pointer is set from inside the condition and is not null once the wait has succeeded.
    ASSERT_TRUE(test::waitUntil([&] {
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            if (widget->objectName() == QLatin1String(param.dialog) && widget->isVisible())
                dialog = qobject_cast<QDialog *>(widget);
        }
        return dialog != nullptr;
    }));
    // Being visible is not enough: the dialog must be the active window and the focus must be on
    // something inside it. The window system can activate a window late, so this is waited for.
    ASSERT_TRUE(test::waitUntil([&] {
        QWidget *focus = QApplication::focusWidget();
        return QApplication::activeWindow() == dialog && focus && dialog->isAncestorOf(focus);
    })) << "the keyboard is at " << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : "nothing");
    QPointer<QDialog> guarded(dialog);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    // Escape may hide the dialog or delete it. Either counts as closed, and the guarded pointer
    // makes the deleted case testable.
    EXPECT_TRUE(test::waitUntil([guarded] { return !guarded || !guarded->isVisible(); }));
}

INSTANTIATE_TEST_SUITE_P(
    Dialogs, DialogKeyboardTest,
    testing::Values(DialogCase{"reader_legend", AppSection::reader, "reader-legend-button", "reader-legend-dialog"},
                    DialogCase{"settings_licences", AppSection::settings, "licenses-and-attributions",
                               "licenseDialog"}),
    [](const testing::TestParamInfo<DialogCase> &info) { return std::string(info.param.name); });

// ---- Tab in the order shown -----------------------------------------------------------

// Whether Tab from `was` to `is` goes on in the order shown: down the page,
// or along a row from its start in `direction`.
bool goesOn(const QRect &was, const QRect &is, Qt::LayoutDirection direction)
{
    // The height the two rectangles share, negative when one lies wholly below the other. With
    // tops at 100 and 110 and heights of 40, the bottoms are 139 and 149 and the overlap is 139 -
    // 110 = 29.
    const int overlap = std::min(was.bottom(), is.bottom()) - std::max(was.top(), is.top());
    // More than half of the smaller height counts as one row, so 29 against 20 compares the
    // centres sideways. With the second top at 130 the overlap is 9, and the centres are compared
    // downwards instead: 149 after 119 goes on. Equal centres do not.
    if (overlap > std::min(was.height(), is.height()) / 2)
        return direction == Qt::LeftToRight ? is.center().x() > was.center().x() : is.center().x() < was.center().x();
    return is.center().y() > was.center().y();
}

TEST(OnboardingTabOrder, TabFollowsTheScreenAfterALanguageSwitch)
{
    // Built without a stored session, unlike the fixture's world, so that the root opens on the
    // onboarding page; the assertion on page() below depends on it.
    test::ShellWorld world(std::nullopt);
    world.start();
    AppRoot root(world.controller());
    root.resize(1200, 800);
    root.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&root));
    ASSERT_EQ(root.page(), AppRoot::Page::onboarding);
    // Arabic comes first and last, so the order is checked on the first switch and again after
    // left-to-right languages have been used in between.
    for (const char *language : {"ar", "en", "fr", "ar"}) {
        auto *chip = root.findChild<QAbstractButton *>(QStringLiteral("language-option-") + QLatin1String(language));
        ASSERT_TRUE(chip) << language;
        QTest::mouseClick(chip, Qt::LeftButton);
        ASSERT_TRUE(test::waitUntil([&] { return world.controller().session().localeCode == language; }));
        // The direction the application object gives the interface.
        const Qt::LayoutDirection direction = QLatin1String(language) == QLatin1String("ar") ? Qt::RightToLeft
                                                                                             : Qt::LeftToRight;
        QApplication::setLayoutDirection(direction);
        QCoreApplication::processEvents();

        QWidget *page = root.pageWidget();
        QList<QWidget *> stops;
        QWidget *first = nullptr;
        // The focus chain is a ring, so the walk ends when it is back at the page. It also passes
        // through widgets outside the page and ones that Tab would skip, which the condition
        // filters out.
        for (QWidget *candidate = page->nextInFocusChain(); candidate != page; candidate = candidate->nextInFocusChain()) {
            if (page->isAncestorOf(candidate) && candidate->isVisible() && candidate->isEnabled()
                && (candidate->focusPolicy() & Qt::TabFocus)) {
                first = candidate;
                break;
            }
        }
        ASSERT_TRUE(first);
        // From the chain's first stop on the page, by Tab, until it comes round.
        first->setFocus(Qt::TabFocusReason);
        stops << first;
        // The limit keeps a chain that never repeats from running forever. Normally the loop ends
        // at the first widget already seen.
        for (int step = 0; step < 80; ++step) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QWidget *now = QApplication::focusWidget();
            ASSERT_TRUE(now && page->isAncestorOf(now));
            if (stops.contains(now))
                break;
            stops << now;
        }
        // The top stop first, the pinned Continue last, and in between the
        // page's content in the order it shows, in its own coordinates (it
        // scrolls as the focus moves).
        QScrollArea *content = nullptr;
        // Stops outside any scroll area, such as a pinned button, leave the pointer alone, so it
        // ends up as the page's scrolling content.
        for (QWidget *stop : stops) {
            if (QScrollArea *area = enclosingScrollArea(stop))
                content = area;
        }
        ASSERT_TRUE(content);
        const auto place = [content](QWidget *widget) {
            return QRect(widget->mapTo(content->widget(), QPoint(0, 0)), widget->size());
        };
        EXPECT_EQ(stops.last()->objectName(), QStringLiteral("onboarding-continue")) << language;
        QStringList names;
        // Builds a readable trail of object names and class names for the failure message, since
        // an index alone would not tell which stop is out of order.
        for (QWidget *stop : stops)
            names << stop->objectName() + QLatin1Char('(') + stop->metaObject()->className() + QLatin1Char(')');
        // Compares each stop with the one before it and leaves out the last, which is not part of
        // the scrolling content. With nine stops, i runs from 1 to 7.
        for (qsizetype i = 1; i + 1 < stops.size(); ++i) {
            ASSERT_TRUE(content->widget()->isAncestorOf(stops[i]));
            EXPECT_TRUE(goesOn(place(stops[i - 1]), place(stops[i]), direction))
                << language << ": stop " << i << " of " << names.join(QStringLiteral(" → ")).toStdString();
        }
        // At least nine stops are needed, so a walk that came round too early cannot pass with
        // hardly anything compared.
        EXPECT_GT(stops.size(), 8);
    }
    // The direction belongs to the application, not to this window, so it is put back for the
    // tests that follow.
    QApplication::setLayoutDirection(Qt::LeftToRight);
}

} // namespace
} // namespace nivora
