// The reader by keyboard and mouse: the paging keys wherever the keyboard
// is, Tab in the order shown, the wheel turning pages at the page's end,
// and focus mode's way out.

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QWindow>
#include <QtTest/qtestspontaneevent.h>

#include <gtest/gtest.h>

#include "reader_screen_fixture.h"
#include "ui/reader/quran_page_widget.h"
#include "ui/reader/reader_pager.h"
#include "ui/shell/app_shell.h"
#include "state/controller/controller_test_support.h"
#include "support/qt/wait_for_task.h"

namespace nivora {
namespace {

using namespace test;

QString nameOf(const QWidget *widget)
{
    if (!widget)
        return QStringLiteral("(nothing)");
    return widget->objectName().isEmpty() ? QString::fromLatin1(widget->metaObject()->className()) : widget->objectName();
}

// A vertical wheel notch at `widget`'s centre, delivered to its window as
// the window system delivers it.
void wheelDownOver(QWidget *widget, int angleY = -120)
{
    QWidget *window = widget->window();
    const QPoint at = widget->mapTo(window, widget->rect().center());
    QWheelEvent event(at, widget->mapToGlobal(widget->rect().center()), QPoint(), QPoint(0, angleY), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QSpontaneKeyEvent::setSpontaneous(&event);
    ASSERT_TRUE(window->windowHandle());
    // notify(), not sendEvent(), which would make the event synthetic.
    qApp->notify(window->windowHandle(), &event);
}

QDialog *visibleDialog(const QString &name)
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (widget->objectName() == name && widget->isVisible())
            return qobject_cast<QDialog *>(widget);
    }
    return nullptr;
}

TEST_F(ReaderScreenTest, PagingKeysWorkAfterTheNextButtonWentDisabledUnderTheKeyboard)
{
    controller->setReaderIndex(602);
    settle();
    screen->nextButton()->setFocus();
    key(Qt::Key_Space);
    EXPECT_EQ(controller->session().unitIndex, 603);
    EXPECT_FALSE(screen->nextButton()->isEnabled());
    // Back from the last unit, by every paging key.
    key(Qt::Key_PageUp);
    EXPECT_EQ(controller->session().unitIndex, 602);
    key(Qt::Key_Right);
    EXPECT_EQ(controller->session().unitIndex, 601);
    key(Qt::Key_Left);
    EXPECT_EQ(controller->session().unitIndex, 602);
    key(Qt::Key_End);
    EXPECT_EQ(controller->session().unitIndex, 603);
    key(Qt::Key_Home);
    EXPECT_EQ(controller->session().unitIndex, 0);
    EXPECT_FALSE(screen->previousButton()->isEnabled());
    key(Qt::Key_PageDown);
    EXPECT_EQ(controller->session().unitIndex, 1);
}

TEST_F(ReaderScreenTest, PagingKeysWorkWhereverTheKeyboardIsExceptInDropDowns)
{
    controller->setReaderIndex(50);
    settle();
    for (const QString &name : {QStringLiteral("reader-legend-button"), QStringLiteral("reader-focus-button"),
                                QStringLiteral("reader-granularity-page"), QStringLiteral("reader-previous")}) {
        auto *widget = screen->findChild<QWidget *>(name);
        ASSERT_TRUE(widget) << name.toStdString();
        widget->setFocus();
        const int before = controller->session().unitIndex;
        key(Qt::Key_PageDown);
        EXPECT_EQ(controller->session().unitIndex, before + 1) << name.toStdString();
        key(Qt::Key_Right);
        EXPECT_EQ(controller->session().unitIndex, before) << name.toStdString();
    }
    // The mode drop-down keeps its keys.
    auto *modes = screen->findChild<QComboBox *>(QStringLiteral("reader-mode"));
    ASSERT_TRUE(modes);
    modes->setFocus();
    key(Qt::Key_Right);
    EXPECT_EQ(controller->session().unitIndex, 50);
}

TEST_F(ReaderScreenTest, PagingKeysWorkAfterAPositionPicker)
{
    controller->setReaderMode(ReaderDisplayMode::traditional);
    controller->setReaderIndex(17);
    settle();
    auto *part = screen->pageWidget(17)->findChild<QPushButton *>(QStringLiteral("reader-position-secondary"));
    ASSERT_TRUE(part);
    part->setFocus();
    key(Qt::Key_Space);
    QDialog *dialog = visibleDialog(QStringLiteral("reader-position-number-dialog"));
    ASSERT_TRUE(dialog);
    auto *picker = dialog->findChild<QComboBox *>(QStringLiteral("reader-position-picker"));
    ASSERT_TRUE(picker);
    picker->setFocus();
    QTest::keyClick(picker, Qt::Key_End);
    QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("reader-position-confirm")), Qt::LeftButton);
    settle();
    ASSERT_EQ(controller->session().unitIndex, 23);
    // The window is active again, as a window manager makes it.
    QApplication::setActiveWindow(screen.get());
    settle();
    // The keyboard is still the reader's, not a segment's.
    QWidget *focus = QApplication::focusWidget();
    EXPECT_TRUE(focus == screen->pager() || screen->pager()->isAncestorOf(focus)) << nameOf(focus).toStdString();
    key(Qt::Key_PageDown);
    EXPECT_EQ(controller->session().unitIndex, 24);
    key(Qt::Key_Right);
    key(Qt::Key_Right);
    EXPECT_EQ(controller->session().unitIndex, 22);
}

// Tab goes from the top of the screen down and, along a row, from the
// start of the reading direction.
void expectTabFollowsTheScreen(ReaderScreen *screen, Qt::LayoutDirection direction)
{
    auto *first = screen->findChild<QWidget *>(QStringLiteral("reader-legend-button"));
    ASSERT_TRUE(first);
    first->setFocus();
    QStringList walked{nameOf(first)};
    QList<QWidget *> stops{first};
    QWidget *previous = first;
    for (int step = 0; step < 40; ++step) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget *now = QApplication::focusWidget();
        ASSERT_TRUE(now);
        if (now == first)
            break;
        walked << nameOf(now);
        stops << now;
        const QRect was(previous->mapTo(screen, QPoint(0, 0)), previous->size());
        const QRect is(now->mapTo(screen, QPoint(0, 0)), now->size());
        const bool sameRow = std::abs(is.top() - was.top()) <= 6;
        if (sameRow) {
            const bool onward = direction == Qt::LeftToRight ? is.left() >= was.right() - 1 : is.right() <= was.left() + 1;
            EXPECT_TRUE(onward) << walked.join(QStringLiteral(" → ")).toStdString();
        } else {
            EXPECT_GT(is.top(), was.top()) << walked.join(QStringLiteral(" → ")).toStdString();
        }
        previous = now;
    }
    // Every stop of the screen, once; stops inside the text (if any) come
    // right after it.
    QStringList outsideText;
    for (QWidget *stop : stops) {
        bool inText = false;
        for (QWidget *parent = stop->parentWidget(); parent && !inText; parent = parent->parentWidget())
            inText = qobject_cast<QScrollArea *>(parent) && parent->objectName().startsWith(QStringLiteral("reader-unit-"));
        if (!inText)
            outsideText << nameOf(stop);
    }
    const QString shown = walked.join(QStringLiteral(" → "));
    const QStringList expected{QStringLiteral("reader-legend-button"), QStringLiteral("reader-focus-button"),
                               QStringLiteral("reader-riwaya-button"), QStringLiteral("reader-mode"),
                               QStringLiteral("reader-granularity-page"), QStringLiteral("reader-pager"),
                               QStringLiteral("reader-position-page")};
    ASSERT_EQ(outsideText.size(), expected.size() + 3) << shown.toStdString();
    EXPECT_EQ(outsideText.mid(0, expected.size()), expected) << shown.toStdString();
    EXPECT_TRUE(outsideText[expected.size()].startsWith(QStringLiteral("reader-unit-"))) << shown.toStdString();
    EXPECT_EQ(outsideText.mid(expected.size() + 1, 2),
              (QStringList{QStringLiteral("reader-previous"), QStringLiteral("reader-next")}))
        << shown.toStdString();
}

TEST_F(ReaderScreenTest, TabFollowsTheScreenFromTopToBottom)
{
    controller->setReaderIndex(20);
    settle();
    // After the view moved on and back, as well.
    key(Qt::Key_PageDown);
    key(Qt::Key_PageUp);
    expectTabFollowsTheScreen(screen.get(), Qt::LeftToRight);
}

TEST_F(ReaderScreenTest, TabFollowsTheMirroredScreenInArabic)
{
    useInterface(QStringLiteral("ar"), AppThemeMode::light);
    controller->setReaderIndex(20);
    settle();
    expectTabFollowsTheScreen(screen.get(), Qt::RightToLeft);
}

TEST_F(ReaderScreenTest, TheWheelTurnsThePageOnceTheTextIsAtItsEnd)
{
    controller->setReaderMode(ReaderDisplayMode::surah);
    controller->setReaderIndex(1); // al-Baqarah: its text scrolls
    settle();
    QuranPageWidget *page = screen->pageWidget(1);
    ASSERT_TRUE(page && page->textArea());
    QScrollBar *bar = page->textArea()->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    // Down the text first: the page stays while there is more to read.
    wheelDownOver(page->textArea()->viewport());
    settle();
    EXPECT_EQ(controller->session().unitIndex, 1);
    EXPECT_GT(bar->value(), 0);
    bar->setValue(bar->maximum() - 1);
    wheelDownOver(page->textArea()->viewport());
    settle();
    EXPECT_EQ(controller->session().unitIndex, 1);
    EXPECT_EQ(bar->value(), bar->maximum());
    // At its end, the next notch turns the page.
    wheelDownOver(page->textArea()->viewport());
    settle();
    EXPECT_EQ(controller->session().unitIndex, 2);

    // On a short text, a notch up turns back at once.
    controller->setReaderIndex(110);
    settle();
    QuranPageWidget *shortPage = screen->pageWidget(110);
    ASSERT_TRUE(shortPage);
    wheelDownOver(shortPage->textArea()->viewport(), 120);
    settle();
    EXPECT_EQ(controller->session().unitIndex, 109);
    wheelDownOver(screen->pageWidget(109)->textArea()->viewport());
    settle();
    EXPECT_EQ(controller->session().unitIndex, 110);
}

TEST_F(ReaderScreenTest, FocusModeShowsAWayOutAndTheKeysLeaveIt)
{
    ASSERT_TRUE(screen->exitFocusButton());
    EXPECT_FALSE(screen->exitFocusButton()->isVisible());
    key(Qt::Key_F11);
    ASSERT_TRUE(controller->readerFocusMode());
    QToolButton *exit = screen->exitFocusButton();
    ASSERT_TRUE(exit->isVisible());
    EXPECT_EQ(exit->accessibleName(), QStringLiteral("Leave focus mode (Esc)"));
    EXPECT_TRUE(screen->rect().contains(QRect(exit->pos(), exit->size())));
    QTest::mouseClick(exit, Qt::LeftButton);
    settle();
    EXPECT_FALSE(controller->readerFocusMode());
    EXPECT_FALSE(exit->isVisible());

    key(Qt::Key_F11);
    EXPECT_TRUE(controller->readerFocusMode());
    // Paging in focus mode by keys and wheel.
    const int at = controller->session().unitIndex;
    key(Qt::Key_PageDown);
    EXPECT_EQ(controller->session().unitIndex, at + 1);
    key(Qt::Key_Escape);
    EXPECT_FALSE(controller->readerFocusMode());
    key(Qt::Key_F11);
    key(Qt::Key_F11);
    EXPECT_FALSE(controller->readerFocusMode());
}

// Focus mode in the application's window: the window goes full screen (the
// offscreen screen is narrower than the rail needs, as a small screen is),
// and the reader, a plan open in it, keeps its pages and the keyboard.
TEST_F(ReaderScreenTest, FocusModeInTheFullScreenWindowKeepsTheReaderAndTheKeyboard)
{
    struct Case {
        const char *name;
        // What is under the keyboard when focus mode is asked for: the
        // pages (F11) or the title bar's focus mode button (Space).
        const char *from;
        Qt::Key key;
    };
    for (const Case &c : {Case{"F11 on the pages", "reader-pager", Qt::Key_F11},
                          Case{"the focus mode button", "reader-focus-button", Qt::Key_Space}}) {
        SCOPED_TRACE(c.name);
        screen.reset();
        controller->navigate(AppSection::reader);
        waitForTask(controller->openPlan("ready_plan_ramadan_29x8", false));
        QWidget window;
        auto *column = new QVBoxLayout(&window);
        column->setContentsMargins(0, 0, 0, 0);
        auto *shell = new AppShell(*controller, &window);
        column->addWidget(shell);
        window.resize(1200, 820);
        window.show();
        QApplication::setActiveWindow(&window);
        ASSERT_TRUE(waitUntil([&] { return qobject_cast<ReaderScreen *>(shell->currentScreen()); }));
        QPointer<ReaderScreen> reader = qobject_cast<ReaderScreen *>(shell->currentScreen());
        ASSERT_TRUE(waitUntil([&] { return reader->isVisible() && !reader->pager()->isMoving(); }));
        ASSERT_TRUE(controller->readerPlan());
        ASSERT_TRUE(shell->isWide());

        auto *from = reader->findChild<QWidget *>(QString::fromLatin1(c.from));
        ASSERT_TRUE(from);
        from->setFocus();
        QTest::keyClick(from, c.key);
        ASSERT_TRUE(waitUntil([&] { return shell->isFocusMode() && window.isFullScreen() && !shell->isWide(); }));
        ASSERT_TRUE(waitUntil([&] { return !reader || !reader->pager()->isMoving(); }));
        // The same reader, not one made again for the narrower window.
        ASSERT_TRUE(reader);
        EXPECT_EQ(shell->currentScreen(), reader.data());
        QApplication::setActiveWindow(&window);
        QWidget *focus = QApplication::focusWidget();
        ASSERT_TRUE(focus == reader->pager() || reader->pager()->isAncestorOf(focus)) << nameOf(focus).toStdString();

        // Each Left the next unit, also one that starts while the last
        // still slides.
        const int at = controller->session().unitIndex;
        for (int step = 1; step <= 3; ++step) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Left);
            ASSERT_TRUE(waitUntil([&] { return reader && controller->session().unitIndex == at + step; }));
        }
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Left);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Left);
        ASSERT_TRUE(waitUntil([&] { return reader && controller->session().unitIndex == at + 5; }));

        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        ASSERT_TRUE(waitUntil([&] { return !shell->isFocusMode() && !window.isFullScreen() && shell->isWide(); }));
        EXPECT_EQ(window.size(), QSize(1200, 820));
        EXPECT_TRUE(shell->navigationRail()->isVisible());
        EXPECT_EQ(controller->session().unitIndex, at + 5);
        window.hide();
    }
}

} // namespace
} // namespace nivora
