// The reader screen on the real controller and the shipped content, driven
// by Qt Test input.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTest>
#include <QTextLayout>
#include <QTextBlock>
#include <QWheelEvent>

#include "reader_screen_fixture.h"
#include "state/controller/controller_test_support.h"
#include "ui/reader/ayah_run_view.h"
#include "ui/reader/quran_page_widget.h"
#include "ui/reader/quran_text_column.h"
#include "ui/reader/reader_pager.h"
#include "ui/widgets/progress_indicators.h"

namespace nivora {
namespace {

using namespace test;

// Checks that two sides agree after input: the unit index in the controller's session and the page
// the pager rests on. A test typically puts the controller at a unit, lets the screen follow with
// settle(), sends input and then reads both sides. The fixture's click() and key() settle on their
// own, whereas swipe(), drag() and setReaderIndex() need a settle() before the result is read.
// Indices count from zero, so unit 300 is page 301. Widgets are found by object name, so renaming
// one in the screen breaks the lookup here.
const QString kRamadan = QStringLiteral("ready_plan_ramadan_29x8");

// A touchpad's horizontal swipe step of `dx` pixels on the paged view.
void swipe(ReaderPager *pager, int dx)
{
    // The position is local to the pager and is mapped to the screen for the event's global
    // position, so both name the same point.
    const QPointF centre(pager->width() / 2.0, pager->height() / 2.0);
    // The first QPoint is the pixel delta and the second the angle delta, both horizontal with the
    // same sign. The phase is ScrollUpdate with no begin or end around it, so nothing in the input
    // marks the gesture as finished: callers have to settle() before they look at the page.
    QWheelEvent event(centre, pager->mapToGlobal(centre), QPoint(dx, 0), QPoint(dx * 2, 0), Qt::NoButton,
                      Qt::NoModifier, Qt::ScrollUpdate, false);
    QApplication::sendEvent(pager, &event);
}

TEST_F(ReaderScreenTest, ShowsTheSessionsUnitAndBuildsOnlyItsNeighbours)
{
    controller->setReaderIndex(300);
    settle();
    EXPECT_EQ(screen->pager()->count(), 604);
    EXPECT_EQ(screen->pager()->currentPage(), 300);
    // Only one page on either side of the current one exists, out of 604. pageWidget() is
    // therefore asked here only for indices within that window.
    EXPECT_EQ(screen->pager()->builtPages(), (std::vector<int>{299, 300, 301}));
    QuranPageWidget *page = screen->pageWidget(300);
    ASSERT_TRUE(page);
    EXPECT_TRUE(page->isVisible());
    auto *selector = page->findChild<QPushButton *>(QStringLiteral("reader-position-page"));
    ASSERT_TRUE(selector);
    // The label counts from one, the index from zero: unit 300 reads as page 301.
    EXPECT_EQ(selector->accessibleName(), QStringLiteral("Page 301"));
    // The next page waits out of sight with its text already laid out, so
    // that turning to it only paints.
    QuranPageWidget *next = screen->pageWidget(301);
    ASSERT_TRUE(next);
    EXPECT_FALSE(next->isVisible());
    ASSERT_FALSE(next->textColumn()->runs().empty());
    // More than three lines in the first block of a page that was never visible shows that the
    // layout ran ahead of the first paint.
    EXPECT_GT(next->textColumn()->runs().front()->document()->firstBlock().layout()->lineCount(), 3);
}

// Left and PageDown go forward, Right and PageUp go back, although the interface runs left to
// right. The index goes 10, 11 by the button, 12, 13, then 12 and 11 by the two keys back, and 10
// by the button.
TEST_F(ReaderScreenTest, NextAndKeysMoveOneUnitAndTellTheController)
{
    controller->setReaderIndex(10);
    settle();
    click(screen->nextButton());
    EXPECT_EQ(controller->session().unitIndex, 11);
    key(Qt::Key_Left);
    EXPECT_EQ(controller->session().unitIndex, 12);
    key(Qt::Key_PageDown);
    EXPECT_EQ(controller->session().unitIndex, 13);
    key(Qt::Key_Right);
    key(Qt::Key_PageUp);
    EXPECT_EQ(controller->session().unitIndex, 11);
    click(screen->previousButton());
    EXPECT_EQ(controller->session().unitIndex, 10);
    EXPECT_EQ(screen->pager()->currentPage(), 10);
}

TEST_F(ReaderScreenTest, LastUnitWithoutAPlanGoesNowhere)
{
    controller->setReaderIndex(603);
    settle();
    EXPECT_EQ(screen->pager()->currentPage(), 603);
    EXPECT_FALSE(screen->nextButton()->isEnabled());
    EXPECT_TRUE(screen->previousButton()->isEnabled());
    // The spy starts after the jump to 603 has settled, so it counts only what the two keys cause.
    // A count of zero means that the controller is not even notified when there is nowhere to go.
    QSignalSpy notified(controller.get(), &AppController::changed);
    key(Qt::Key_Left);
    key(Qt::Key_PageDown);
    EXPECT_EQ(notified.count(), 0);
    EXPECT_EQ(controller->session().unitIndex, 603);
    EXPECT_EQ(screen->pager()->currentPage(), 603);

    controller->setReaderIndex(0);
    settle();
    EXPECT_FALSE(screen->previousButton()->isEnabled());
    key(Qt::Key_Right);
    EXPECT_EQ(controller->session().unitIndex, 0);
}

// With a plan open, the next button stays enabled on the last unit, unlike in the plain mushaf,
// because there it completes the section instead of turning the page.
TEST_F(ReaderScreenTest, NextOnTheLastSectionOfAPlanCompletesItWhereItStands)
{
    openPlan(kRamadan);
    const int last = static_cast<int>(controller->readerUnits().size()) - 1;
    controller->setReaderIndex(last);
    settle();
    ASSERT_EQ(screen->pager()->currentPage(), last);
    EXPECT_TRUE(screen->nextButton()->isEnabled());
    // Checked before the click, so that the completion seen afterwards can only come from the
    // button.
    EXPECT_FALSE(controller->isReaderUnitCompleted(last));
    click(screen->nextButton());
    EXPECT_TRUE(controller->isReaderUnitCompleted(last));
    EXPECT_EQ(controller->session().unitIndex, last);
    EXPECT_EQ(screen->pager()->currentPage(), last);
    // The page shows the completion.
    ASSERT_TRUE(screen->pageWidget(last));
    EXPECT_TRUE(screen->pageWidget(last)->findChild<QWidget *>(QStringLiteral("reader-unit-completed")));
}

TEST_F(ReaderScreenTest, PlanProgressIsAThinRoundedBarInTheThemesColours)
{
    for (const AppThemeMode theme : {AppThemeMode::light, AppThemeMode::dark}) {
        // The screen is made again for each theme, so the plan is opened and the bar looked up
        // anew inside the loop.
        useInterface(QStringLiteral("en"), theme);
        openPlan(kRamadan);
        controller->setReaderIndex(58);
        settle();
        // Moving on from 58 to 59 completes section 58, which gives the bar its one finished
        // section.
        key(Qt::Key_Left);
        auto *bar = screen->findChild<LinearProgressBar *>(QStringLiteral("reader-plan-progress"));
        ASSERT_TRUE(bar && bar->isVisible());
        EXPECT_EQ(bar->height(), 3);
        ASSERT_TRUE(controller->readerPlan());
        // One finished section out of all the plan's leaf segments. Both passes expect the same
        // share, since they read on from the same section.
        const double ratio = 1.0 / static_cast<double>(controller->readerPlan()->leafSegments().size());
        // A bar without a fraction yields -1 here, which fails the comparison instead of passing
        // as empty progress.
        EXPECT_NEAR(bar->fraction().value_or(-1), ratio, 0.001);

        // Done in the primary colour from the start, the rest of the track in
        // the secondary container colour, and round ends: the first column
        // is lighter than the one beside it.
        const QImage image = bar->grab().toImage();
        const AppColorScheme &colors = AppTheme::current();
        const int middle = image.height() / 2;
        // Both samples lie three pixels in from their end, at half height, to keep clear of the
        // rounded ends. The done part starts at the left because the interface is English.
        EXPECT_EQ(image.pixelColor(3, middle).rgb(), colors.primary.rgb());
        EXPECT_EQ(image.pixelColor(image.width() - 4, middle).rgb(), colors.secondaryContainer.rgb());
        // On the top row the rounding cuts into the corner pixel but less into the one two columns
        // on, so equal colours would mean square ends.
        EXPECT_NE(image.pixelColor(0, 0).rgb(), image.pixelColor(2, 0).rgb());
    }
}

TEST_F(ReaderScreenTest, ReadingOnCompletesThePreviousSection)
{
    openPlan(kRamadan);
    controller->setReaderIndex(40);
    settle();
    // Left turns to the next unit, and leaving a section forwards is what marks it as completed.
    key(Qt::Key_Left);
    EXPECT_EQ(controller->session().unitIndex, 41);
    EXPECT_TRUE(controller->isReaderUnitCompleted(40));
}

TEST_F(ReaderScreenTest, OverscrollPastTheLastSectionCompletesItFromFourPixels)
{
    openPlan(kRamadan);
    const int last = static_cast<int>(controller->readerUnits().size()) - 1;
    controller->setReaderIndex(last);
    settle();
    // Left to right: the next page lies to the right, so content pushed to
    // the left goes past the end.
    swipe(screen->pager(), -3);
    settle();
    EXPECT_FALSE(controller->isReaderUnitCompleted(last));
    // Three pixels the other way. The steps run -3, +3, -4, with running sums of -3, 0 and -4, so
    // the fourth pixel past the end is reached only by the last step, whether or not the pager
    // carries distance over.
    swipe(screen->pager(), 3);
    settle();
    EXPECT_FALSE(controller->isReaderUnitCompleted(last));
    swipe(screen->pager(), -4);
    settle();
    EXPECT_TRUE(controller->isReaderUnitCompleted(last));
    EXPECT_EQ(controller->session().unitIndex, last);
}

TEST_F(ReaderScreenTest, SwipesSettleOnAPage)
{
    controller->setReaderIndex(5);
    settle();
    const int width = screen->pager()->width();
    // A third of the width is enough to turn the page. The negative sign pulls the content left,
    // towards the next page in a left to right layout.
    swipe(screen->pager(), -width / 3);
    settle();
    EXPECT_EQ(controller->session().unitIndex, 6);
    swipe(screen->pager(), width / 20); // not far enough: back to where it was
    settle();
    EXPECT_EQ(controller->session().unitIndex, 6);
    // An exact comparison: at rest the position has to be the whole page number, with no fraction
    // left over from the slide.
    EXPECT_EQ(screen->pager()->position(), 6.0);
}

// A mouse drag by `dx` pixels in `steps` moves, starting on `widget` at
// `start`, delivered as the window system delivers them: to the widget
// pressed, on to its parents while they leave them.
void drag(QWidget *widget, QPoint start, int dx, int steps = 8)
{
    // The widget moves with the pages: each position is taken from the
    // screen, as the window system does.
    const QPoint origin = widget->mapToGlobal(start);
    // The local position is worked out anew for each event, because an earlier move may already
    // have shifted the widget under the pointer. The widget has to stay alive until the release is
    // sent.
    const auto send = [widget](QEvent::Type type, QPoint global, Qt::MouseButton button, Qt::MouseButtons buttons) {
        QMouseEvent event(type, QPointF(widget->mapFromGlobal(global)), QPointF(global), button, buttons,
                          Qt::NoModifier);
        QApplication::sendEvent(widget, &event);
    };
    // A press lists its button among the held ones, a move names no button of its own but keeps
    // the left one held, and the release no longer lists it.
    send(QEvent::MouseButtonPress, origin, Qt::LeftButton, Qt::LeftButton);
    // Multiplying before dividing lets the last move land exactly on dx. For -100 in 8 steps, the
    // first move is at -12 and the eighth at -100.
    for (int step = 1; step <= steps; ++step)
        send(QEvent::MouseMove, origin + QPoint(dx * step / steps, 0), Qt::NoButton, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, origin + QPoint(dx, 0), Qt::LeftButton, Qt::NoButton);
}

TEST_F(ReaderScreenTest, MouseDragsSettleOnAPageAndShortOnesSnapBack)
{
    for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        SCOPED_TRACE(direction == Qt::RightToLeft ? "right to left" : "left to right");
        screen->setLayoutDirection(direction);
        controller->setReaderIndex(5);
        settle();
        // Pressed beside the card, where there is no text to select.
        QWidget *margin = screen->pageWidget(5)->textColumn();
        // Four pixels inside the right edge of the column, which is beside the card.
        const QPoint start(margin->width() - 4, 40);
        const int width = screen->pager()->width();
        // The next page lies to the right, or to the left right to left:
        // the content is pulled the other way.
        const int towardsNext = direction == Qt::RightToLeft ? 1 : -1;

        // Made after the pager has come to rest on 5, so it records only what the drags cause. It
        // may stay empty after the short drag: the loop below rules out other pages but does not
        // ask for a signal.
        QSignalSpy settled(screen->pager(), &ReaderPager::pageSettled);
        // With a pager 1000 pixels wide, this drag is 100 pixels and snaps back, while the next
        // one is 333 and turns the page.
        drag(margin, start, towardsNext * width / 10); // a short drag
        settle();
        EXPECT_EQ(controller->session().unitIndex, 5);
        EXPECT_EQ(screen->pager()->position(), 5.0);
        for (const QList<QVariant> &page : settled)
            EXPECT_EQ(page.at(0).toInt(), 5); // never another page

        drag(margin, start, towardsNext * width / 3);
        settle();
        EXPECT_EQ(controller->session().unitIndex, 6);
        EXPECT_EQ(screen->pager()->position(), 6.0);

        // Starts from page 6's own column, which is now the visible one, and pulls the opposite
        // way. That brings the reader back to unit 5.
        drag(screen->pageWidget(6)->textColumn(), start, -towardsNext * width / 3);
        settle();
        EXPECT_EQ(controller->session().unitIndex, 5);
    }
}

TEST_F(ReaderScreenTest, GranularityChangeRebuildsAtTheAnchorWithoutReportingAnotherPage)
{
    controller->setReaderMode(ReaderDisplayMode::traditional);
    controller->setReaderIndex(17); // hizb 3, eighth 2
    settle();
    ASSERT_EQ(screen->pager()->count(), 480);
    // Taken before the change of granularity, since the same index means another passage once the
    // units are rebuilt.
    const AyahRef anchor = controller->currentUnit()->start();

    // Made after the mode and index were set, so their notifications are not counted.
    QSignalSpy notified(controller.get(), &AppController::changed);
    click(screen->findChild<QPushButton *>(QStringLiteral("reader-granularity-juz")));
    settle();
    // The granularity change itself, and nothing after it.
    EXPECT_EQ(notified.count(), 1);
    EXPECT_EQ(controller->session().granularity, ReaderGranularity::juz);
    ASSERT_EQ(screen->pager()->count(), 30);
    const ReaderUnit unit = *controller->currentUnit();
    EXPECT_TRUE(unit.start() <= anchor && anchor <= unit.end());
    // 480 eighths in 30 juz make 16 to a juz, so eighth 17 falls in juz index 17 / 16 = 1.
    EXPECT_EQ(controller->session().unitIndex, 1);
    EXPECT_EQ(screen->pager()->currentPage(), 1);
    EXPECT_EQ(screen->pager()->builtPages(), (std::vector<int>{0, 1, 2}));
}

TEST_F(ReaderScreenTest, DoubleTapTogglesFocusModeOnlyWhenCloseInTimeAndPlace)
{
    qint64 now = 10'000;
    // The screen reads the time through this reference, so changing `now` moves its clock without
    // any real waiting.
    screen->setClock([&now] { return now; });
    const auto press = [&](QPoint at) {
        // The text area is fetched for each press, from the page that is current at that moment.
        QWidget *text = screen->pageWidget(controller->session().unitIndex)->textArea()->viewport();
        QTest::mousePress(text, Qt::LeftButton, {}, at);
        QTest::mouseRelease(text, Qt::LeftButton, {}, at);
        settle();
    };
    press({200, 150});
    now += 500;
    press({200, 150}); // 500 ms apart
    EXPECT_FALSE(controller->readerFocusMode());
    now += 100;
    press({240, 150}); // 40 px apart
    EXPECT_FALSE(controller->readerFocusMode());
    now += 450;
    // Measured from the press at (240, 150): 20 across and 20 down is about 28 pixels. From the
    // first spot, (200, 150), it would be about 63, so a press that fails to complete a pair has
    // to count as the first of the next one. The presses place the limits from 450 to below 500 ms
    // and from 28 to below 40 pixels.
    press({240 + 20, 150 + 20}); // 450 ms and 28 px: a double tap
    EXPECT_TRUE(controller->readerFocusMode());
    EXPECT_FALSE(screen->navigationBar()->isVisible());
    EXPECT_FALSE(screen->findChild<QWidget *>(QStringLiteral("reader-title-bar"))->isVisible());

    // Escape leaves focus mode; outside it Escape passes on.
    key(Qt::Key_Escape);
    EXPECT_FALSE(controller->readerFocusMode());
    key(Qt::Key_Escape);
    EXPECT_FALSE(controller->readerFocusMode());
    key(Qt::Key_F11);
    EXPECT_TRUE(controller->readerFocusMode());
}

TEST_F(ReaderScreenTest, ModesWithoutAVerifiedDivisionAreListedDisabledWithTheirReason)
{
    struct Case {
        const char *language;
        // Null where the exact wording is not compared. Such a case only asks for a reason that is
        // not empty and does not contain the English word.
        const char *reason;
    };
    for (const Case &c : {Case{"en", "Division positions unavailable. A complete verified list of this division is "
                                     "not available yet."},
                          Case{"ar", nullptr}}) {
        SCOPED_TRACE(c.language);
        if (QString::fromLatin1(c.language) != QStringLiteral("en"))
            useInterface(QString::fromLatin1(c.language), AppThemeMode::light);
        // Looked up inside the loop because useInterface() makes the screen, and this drop-down
        // with it, again.
        auto *modes = screen->findChild<QComboBox *>(QStringLiteral("reader-mode"));
        ASSERT_TRUE(modes);
        ASSERT_EQ(modes->count(), 8); // Hafs lists every mode
        auto *model = qobject_cast<QStandardItemModel *>(modes->model());
        ASSERT_TRUE(model);
        for (int item = 0; item < modes->count(); ++item) {
            // Each item carries its mode as an integer, so the check does not depend on the order
            // or the translated names of the items.
            const auto mode = static_cast<ReaderDisplayMode>(modes->itemData(item).toInt());
            const bool available = controller->readerModeAvailability(mode) == ReaderModeAvailability::available;
            SCOPED_TRACE(modes->itemText(item).toStdString());
            EXPECT_EQ(model->item(item)->isEnabled(), available);
            const QString reason = modes->itemData(item, Qt::ToolTipRole).toString();
            // The same reason has to be in the tooltip and in the accessible description, so that
            // a screen reader gets it too.
            EXPECT_EQ(modes->itemData(item, Qt::AccessibleDescriptionRole).toString(), reason);
            if (available) {
                EXPECT_TRUE(reason.isEmpty());
            } else if (c.reason) {
                EXPECT_EQ(reason, QString::fromUtf8(c.reason));
            } else {
                EXPECT_FALSE(reason.isEmpty());
                EXPECT_FALSE(reason.contains(QStringLiteral("Division")));
            }
        }
        // The three modes known only by their count are the disabled ones.
        for (ReaderDisplayMode mode :
             {ReaderDisplayMode::tajRukus, ReaderDisplayMode::tattawiMaqari, ReaderDisplayMode::bukharaRukus})
            EXPECT_EQ(controller->readerModeAvailability(mode), ReaderModeAvailability::limitsUnavailable);

        // The keyboard passes over them: End reaches the last mode that shows something.
        modes->setFocus();
        // Sent straight to the drop-down, which uses End to choose an item; on the pages the same
        // key would turn to the last unit.
        QTest::keyClick(modes, Qt::Key_End);
        settle();
        EXPECT_EQ(controller->session().displayMode, ReaderDisplayMode::surah);
        for (QWidget *widget : QApplication::topLevelWidgets())
            EXPECT_FALSE(widget->objectName() == QStringLiteral("reader-unavailable-dialog") && widget->isVisible());
        // Back to the page mode, so that End in the next pass has a mode to change again.
        controller->setReaderMode(ReaderDisplayMode::mushafPages);
        settle();
    }
}

TEST_F(ReaderScreenTest, ReturningFromAPlanShowsTheUsersOwnMode)
{
    controller->setReaderMode(ReaderDisplayMode::surah);
    settle();
    openPlan(kRamadan);
    // A plan brings its own units, so the mode drop-down is absent while one is open and has to be
    // looked up only after returning.
    EXPECT_FALSE(screen->findChild<QComboBox *>(QStringLiteral("reader-mode")));
    click(screen->findChild<QPushButton *>(QStringLiteral("reader-return-to-mushaf")));
    auto *modes = screen->findChild<QComboBox *>(QStringLiteral("reader-mode"));
    ASSERT_TRUE(modes);
    EXPECT_EQ(modes->currentText(), QStringLiteral("Surahs"));
    EXPECT_EQ(controller->session().displayMode, ReaderDisplayMode::surah);
    // One unit for each of the 114 surahs: the units follow the restored mode, not just the label.
    EXPECT_EQ(controller->readerUnits().size(), 114u);
}

// The limit is inclusive: at 719 pixels the hint is empty, at 720 it has its text.
TEST_F(ReaderScreenTest, HintNeedsSevenHundredTwentyPixels)
{
    screen->resize(719, 700);
    settle();
    EXPECT_TRUE(screen->navigationHint()->text().isEmpty());
    screen->resize(720, 700);
    settle();
    EXPECT_EQ(screen->navigationHint()->text(), QStringLiteral("Turn the pages with the arrow keys, the mouse wheel at the page’s end or the navigation buttons."));
}

TEST_F(ReaderScreenTest, PositionPickerMovesTheReader)
{
    controller->setReaderMode(ReaderDisplayMode::traditional);
    controller->setReaderIndex(17);
    settle();
    auto *part = screen->pageWidget(17)->findChild<QPushButton *>(QStringLiteral("reader-position-secondary"));
    ASSERT_TRUE(part);
    EXPECT_EQ(part->accessibleName(), QStringLiteral("Eighth hizb 2 of 8"));
    // The click returns while the dialog is still open, which lets the test go on to operate it.
    QTest::mouseClick(part, Qt::LeftButton);
    QDialog *dialog = nullptr;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        // The dialog is a window of its own, so it is searched among the top-level widgets; the
        // visibility check passes over a hidden one of the same name.
        if (widget->objectName() == QStringLiteral("reader-position-number-dialog") && widget->isVisible())
            dialog = qobject_cast<QDialog *>(widget);
    }
    ASSERT_TRUE(dialog);
    auto *picker = dialog->findChild<QComboBox *>(QStringLiteral("reader-position-picker"));
    ASSERT_EQ(picker->count(), 8);
    // Unit 17 is 2 * 8 + 1, the second eighth of the third hizb, and the picker counts from one.
    EXPECT_EQ(picker->currentText(), QStringLiteral("2"));
    picker->setFocus();
    // End picks the last of the eight entries. The reader moves once the choice is confirmed and
    // settled.
    QTest::keyClick(picker, Qt::Key_End);
    QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("reader-position-confirm")), Qt::LeftButton);
    settle();
    // The hizb stays the same and only the eighth changes, from 2 to 8: 2 * 8 + 7 = 23.
    EXPECT_EQ(controller->session().unitIndex, 23);
    EXPECT_EQ(screen->pager()->currentPage(), 23);
}

} // namespace
} // namespace nivora
