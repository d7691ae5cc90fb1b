/*
 * Checks the fade between two looks of a window: the change is applied at once under an overlay
 * label that shows the old look, and the overlay then fades and deletes itself. Solid background
 * colours let a single pixel tell which look is on screen. The other tests cover a window that
 * isn't shown and a second change that arrives during a fade.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QPalette>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>

#include "ui/theme/theme_transition.h"

namespace nivora {
namespace {

// Null when no fade is running, which the tests use as the sign that it is over.
QLabel *overlayOf(QWidget &window)
{
    return window.findChild<QLabel *>(QLatin1String(ThemeTransition::overlayName));
}

void paintWith(QWidget &window, const QColor &color)
{
    QPalette palette = window.palette();
    palette.setColor(QPalette::Window, color);
    window.setPalette(palette);
    window.setAutoFillBackground(true);
}

TEST(ThemeTransition, OldLookFadesOverTheNewOneAndGoesAway)
{
    QWidget window;
    window.resize(200, 120);
    paintWith(window, Qt::white);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    bool applied = false;
    // The callback runs before run() returns, so it may capture locals by reference.
    ThemeTransition::run(&window, [&] {
        applied = true;
        paintWith(window, Qt::black);
    });

    EXPECT_TRUE(applied); // the new look is in place at once, under the overlay
    QLabel *overlay = overlayOf(window);
    ASSERT_NE(overlay, nullptr);
    EXPECT_EQ(overlay->geometry(), window.rect());
    EXPECT_TRUE(overlay->testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_EQ(overlay->pixmap().toImage().pixelColor(10, 10), QColor(Qt::white));
    EXPECT_EQ(window.grab().toImage().pixelColor(10, 10), QColor(Qt::white)); // the fade starts from the old look

    // The overlay must not be used once this signal has come; the checks after it look the label
    // up again.
    QSignalSpy gone(overlay, &QObject::destroyed);
    ASSERT_TRUE(gone.wait(5000));
    EXPECT_EQ(overlayOf(window), nullptr);
    EXPECT_EQ(window.grab().toImage().pixelColor(10, 10), QColor(Qt::black));
}

TEST(ThemeTransition, HiddenWindowChangesWithoutAFade)
{
    QWidget window;
    bool applied = false;
    // The window was never shown, so there is no old look to fade from, but the change must still
    // be made.
    ThemeTransition::run(&window, [&] { applied = true; });
    EXPECT_TRUE(applied);
    EXPECT_EQ(overlayOf(window), nullptr);
}

TEST(ThemeTransition, ASecondChangeDuringTheFadeReplacesTheOverlay)
{
    QWidget window;
    window.resize(200, 120);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ThemeTransition::run(&window, [] {});
    ThemeTransition::run(&window, [] {});
    // No event loop is turned by the test between the calls and this count, so the first overlay
    // has to leave without waiting for its fade to end.
    EXPECT_EQ(window.findChildren<QLabel *>(QLatin1String(ThemeTransition::overlayName)).size(), 1);
}

} // namespace
} // namespace nivora
