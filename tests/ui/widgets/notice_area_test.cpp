/*
 * Checks the bottom notice and the width-limiting container through their real geometry, using
 * live windows in place of mocks. The notice tests put an area inside a window, post text through
 * the free function or the area itself, then read back visibility, text and rectangle. Child
 * widgets belong to the window on the stack and go with it, so no test deletes them by hand.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include "support/qt/qt_printers.h"
#include "ui/widgets/content_width.h"
#include "ui/widgets/notice_area.h"

namespace nivora {
namespace {

TEST(NoticeArea, ShowsTheNoticeAtTheBottomOfTheWindowOfAnyWidget)
{
    QWidget window;
    window.resize(800, 600);
    auto *layout = new QVBoxLayout(&window);
    auto *screen = new QLabel(QStringLiteral("screen"));
    layout->addWidget(screen);
    auto *area = new NoticeArea(&window);
    window.show();

    showNotice(screen, QStringLiteral("The data update was installed."));
    EXPECT_TRUE(area->isShowing());
    EXPECT_EQ(area->currentText(), QStringLiteral("The data update was installed."));
    // QRect::bottom() is top + height - 1, hence the extra 1: in a 600-pixel window with a
    // 16-pixel margin the expected value is 583.
    EXPECT_EQ(area->geometry().bottom(), window.height() - 1 - 16);
    EXPECT_EQ(area->geometry().center().x(), window.rect().center().x());

    // A newer notice replaces the one showing; the area follows the window.
    showNotice(screen, QStringLiteral("Settings saved."));
    EXPECT_EQ(area->currentText(), QStringLiteral("Settings saved."));
    window.resize(500, 400);
    // Lets pending resize and layout events run before the geometry is read.
    QApplication::processEvents();
    EXPECT_EQ(area->geometry().bottom(), 400 - 1 - 16);
    // The 16-pixel margin applies on both sides, so 500 leaves at most 468.
    EXPECT_LE(area->width(), 500 - 32);
}

TEST(NoticeArea, ShowsAboveAPrimaryActionItWouldCover)
{
    QWidget window;
    window.resize(800, 600);
    auto *layout = new QVBoxLayout(&window);
    layout->addStretch(1);
    auto *primary = new QPushButton(QStringLiteral("Continue"));
    primary->setMinimumHeight(44);
    primary->setProperty(noticeClearanceProperty, true);
    layout->addWidget(primary);
    auto *area = new NoticeArea(&window);
    window.show();
    // The button has its final place only after layout, so mapping it earlier could give a wrong
    // rectangle.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    showNotice(primary, QStringLiteral("The narration could not be downloaded."));
    // Mapped to window coordinates because the area's geometry is relative to the window, its
    // parent.
    const QRect button(primary->mapTo(&window, QPoint(0, 0)), primary->size());
    EXPECT_FALSE(area->geometry().intersects(button));
    EXPECT_LT(area->geometry().bottom(), button.top());
    EXPECT_GE(area->geometry().top(), 0);

    // Without the primary action in sight the notice takes its usual place.
    primary->hide();
    area->showNotice(QStringLiteral("The data update was installed."));
    EXPECT_EQ(area->geometry().bottom(), window.height() - 1 - 16);
}

TEST(NoticeArea, HidesItselfAfterItsDuration)
{
    QWidget window;
    auto *area = new NoticeArea(&window);
    area->setDisplayDuration(std::chrono::milliseconds(20));
    window.show();
    // The spy must exist before the notice is shown, or a quick signal could be missed. The 5000
    // ms below is just an upper limit.
    QSignalSpy hidden(area, &NoticeArea::noticeHidden);
    area->showNotice(QStringLiteral("Plan created successfully."));
    ASSERT_TRUE(hidden.wait(5000));
    EXPECT_FALSE(area->isShowing());
    EXPECT_EQ(area->currentText(), QString());
}

TEST(NoticeArea, ShowNoticeDoesNothingInAWindowWithoutAnArea)
{
    QWidget window;
    auto *child = new QLabel(&window);
    showNotice(child, QStringLiteral("nobody listens"));
    showNotice(nullptr, QStringLiteral("nobody listens"));
    // Also proves that no area is created on demand.
    EXPECT_EQ(window.findChild<NoticeArea *>(), nullptr);
}

TEST(ContentWidth, LimitsItsChildToTheMaximumWidthCentredAtTheTop)
{
    auto *content = new QLabel(QStringLiteral("list"));
    ContentWidth box(content);
    box.resize(1500, 700);
    box.show();
    // Spare width is split evenly: (1500 - 1100) / 2 = 200. At 900, below the limit, the child
    // fills the box.
    EXPECT_EQ(content->geometry(), QRect(200, 0, 1100, 700));
    box.resize(900, 500);
    EXPECT_EQ(content->geometry(), QRect(0, 0, 900, 500));
    box.setMaximumContentWidth(600);
    EXPECT_EQ(content->geometry(), QRect(150, 0, 600, 500));
}

} // namespace
} // namespace nivora
