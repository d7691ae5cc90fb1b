// What the style sheet makes of common controls, looked at in pixels: the
// checked segment and the current step stand out, drop-downs show an arrow
// on their trailing side and list every entry, scroll bar handles show on
// the page, and a button's icon stays beside its text in right to left.
#include <cmath>

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyleOptionComboBox>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include "support/test_paths.h"
#include "ui/theme/app_theme.h"
#include "ui/widgets/segment_row.h"

namespace nivora {
namespace {

// One combination of theme and layout direction, the parameter of the tests below.
struct Look {
    bool dark;
    Qt::LayoutDirection direction;
};

// GoogleTest finds this by argument-dependent lookup and names the parameter with it, as in "dark
// rtl"; without it a failure would list the raw bytes of the struct.
void PrintTo(const Look &look, std::ostream *out)
{
    *out << (look.dark ? "dark" : "light") << (look.direction == Qt::RightToLeft ? " rtl" : " ltr");
}

// Sets theme and direction for the whole application, so it has to run before a test builds its
// widgets.
void applyLook(const Look &look)
{
    // A static initialiser runs once per process, so the fonts are registered by the first call
    // and not again for each test.
    static const bool fonts = [] {
        for (const char *file : {"assets/fonts/Roboto-Regular.ttf", "assets/fonts/Roboto-Medium.ttf", "assets/fonts/Roboto-Bold.ttf"})
            QFontDatabase::addApplicationFont(QString::fromStdString((test::sourceDir() / file).string()));
        return true;
    }();
    (void)fonts;
    AppTheme::apply(look.dark ? AppThemeMode::dark : AppThemeMode::light);
    QApplication::setLayoutDirection(look.direction);
}

// Renders the widget with its children into an image of one known format. The tests take their
// coordinates from the size of this image.
QImage picture(QWidget &widget)
{
    return widget.grab().toImage().convertToFormat(QImage::Format_ARGB32);
}

// Mean colour of a picture, each channel 0 … 255.
QColor meanColour(const QImage &image)
{
    // Sums in double and cuts the means to whole numbers at the end. The picture needs at least
    // one pixel, since the sums are divided by the pixel count.
    double r = 0, g = 0, b = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            r += c.red();
            g += c.green();
            b += c.blue();
        }
    const double n = double(image.width()) * image.height();
    return QColor(int(r / n), int(g / n), int(b / n));
}

// Straight-line distance in RGB: 0 for equal colours, about 441 from black to white. Two colours
// that differ by 7 in each channel are 12.1 apart, just over the limit of 12 used below.
double distance(const QColor &a, const QColor &b)
{
    return std::hypot(a.red() - b.red(), a.green() - b.green(), a.blue() - b.blue());
}

// WCAG contrast ratio of two opaque colours.
double contrast(const QColor &a, const QColor &b)
{
    // Relative luminance from 0 for black to 1 for white; each channel is made linear before the
    // weighted sum, because sRGB values do not grow evenly with light.
    auto luminance = [](const QColor &c) {
        auto channel = [](double v) {
            v /= 255.0;
            return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel(c.red()) + 0.7152 * channel(c.green()) + 0.0722 * channel(c.blue());
    };
    const double la = luminance(a) + 0.05;
    const double lb = luminance(b) + 0.05;
    // The lighter colour goes on top, so the order of the arguments does not matter. Black and
    // white give 1.05 / 0.05 = 21, equal colours give 1.
    return la > lb ? la / lb : lb / la;
}

// Applies the look before each test body. TearDown() puts back only the direction; the theme stays
// until the next SetUp() sets its own.
class ThemeLooks : public ::testing::TestWithParam<Look> {
protected:
    void SetUp() override { applyLook(GetParam()); }
    void TearDown() override { QApplication::setLayoutDirection(Qt::LeftToRight); }
};

TEST_P(ThemeLooks, CheckedSegmentStandsOutFromTheOthers)
{
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *row = new SegmentRow({{QStringLiteral("a"), QStringLiteral("System")},
                                {QStringLiteral("b"), QStringLiteral("Light")},
                                {QStringLiteral("c"), QStringLiteral("Dark")}},
                               1, &window);
    layout->addWidget(row);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const QList<QPushButton *> &buttons = row->buttons();
    const QColor unchecked = meanColour(picture(*buttons[0]));
    const QColor checked = meanColour(picture(*buttons[1]));
    EXPECT_GT(distance(unchecked, checked), 12.0) << "the checked segment must not look like the others";

    // Focus on an unchecked segment is not mistaken for the check.
    buttons[2]->setFocus(Qt::TabFocusReason);
    // Lets the focus change be handled and styled before the button is pictured again.
    QApplication::processEvents();
    EXPECT_GT(distance(meanColour(picture(*buttons[2])), checked), 12.0);
}

TEST_P(ThemeLooks, CurrentStepStandsOutFromDoneAndComingSteps)
{
    QWidget window;
    auto *layout = new QHBoxLayout(&window);
    QList<QPushButton *> steps;
    for (const char *state : {"done", "current", "todo"}) {
        // The three steps share one text, so a difference in mean colour comes from the stepState
        // styling and not from the letters.
        auto *step = new QPushButton(QStringLiteral("2  Range"), &window);
        step->setFlat(true);
        // Set before the window is shown: style sheet rules that select on a property are
        // evaluated when the widget is polished, and a later change would need a new polish.
        step->setProperty("stepState", QString::fromLatin1(state));
        layout->addWidget(step);
        steps << step;
    }
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const QColor current = meanColour(picture(*steps[1]));
    EXPECT_GT(distance(current, meanColour(picture(*steps[0]))), 12.0);
    EXPECT_GT(distance(current, meanColour(picture(*steps[2]))), 12.0);
}

TEST_P(ThemeLooks, DropDownShowsAnArrowOnItsTrailingSide)
{
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *combo = new QComboBox(&window);
    combo->addItems({QStringLiteral("Words"), QStringLiteral("Letters")});
    combo->setFixedWidth(260);
    layout->addWidget(combo);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const QImage image = picture(*combo);
    // Reference colour of the field, taken near its top edge, away from the middle band where text
    // and arrow lie.
    const QColor field = image.pixelColor(image.width() / 2, 3);
    // Ink in the middle band of the trailing 32 pixels, off the border.
    const bool rtl = GetParam().direction == Qt::RightToLeft;
    // With an image 260 wide, left to right scans x from 228 to 255 and right to left from 4 to
    // 31. Over 11 rows that makes 308 pixels, of which 12 must differ clearly from the field.
    const int from = rtl ? 4 : image.width() - 32;
    const int to = rtl ? 32 : image.width() - 4;
    int ink = 0;
    for (int y = image.height() / 2 - 5; y <= image.height() / 2 + 5; ++y)
        for (int x = from; x < to; ++x)
            if (distance(image.pixelColor(x, y), field) > 80)
                ++ink;
    EXPECT_GE(ink, 12) << "no arrow on the trailing side";
}

TEST_P(ThemeLooks, DropDownListShowsEveryEntry)
{
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *combo = new QComboBox(&window);
    // Eight entries stay below the ten that a QComboBox shows by default, so that limit gives no
    // reason to scroll.
    for (int i = 1; i <= 8; ++i)
        combo->addItem(QStringLiteral("Display mode %1").arg(i));
    layout->addWidget(combo);
    window.resize(400, 300);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // A list below the field, not a menu laid over it: a menu placed with
    // the current entry over the field is cut at the top of the screen.
    QStyleOptionComboBox option;
    option.initFrom(combo);
    EXPECT_FALSE(combo->style()->styleHint(QStyle::SH_ComboBox_Popup, &option, combo));
    combo->showPopup();
    QAbstractItemView *view = combo->view();
    // The list opens in a top-level window of its own, so the wait is for that window and not for
    // the test's.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view->window()));
    QApplication::processEvents();
    for (int row = 0; row < combo->count(); ++row) {
        // visualRect() is in viewport coordinates: an entry is whole when it lies between 0 and
        // the bottom of the viewport.
        const QRect item = view->visualRect(combo->model()->index(row, 0));
        EXPECT_GE(item.top(), 0) << "entry " << row + 1 << " is cut";
        EXPECT_LE(item.bottom(), view->viewport()->rect().bottom()) << "entry " << row + 1 << " is cut";
    }
    EXPECT_FALSE(view->verticalScrollBar()->isVisible());
    combo->hidePopup();
}

TEST_P(ThemeLooks, ScrollBarHandleShowsOnThePage)
{
    QScrollArea area;
    auto *content = new QWidget;
    content->setMinimumSize(200, 2000);
    // The area takes ownership of the content, which is why it was created without a parent.
    area.setWidget(content);
    area.resize(300, 400);
    area.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&area));
    QScrollBar *bar = area.verticalScrollBar();
    ASSERT_TRUE(bar->isVisible());
    const QImage image = picture(*bar);
    const QColor page = AppTheme::current().surface;
    // The handle sits at the top (a fifth of the bar): its fill, in the
    // middle of it, against the page.
    const QColor handle = image.pixelColor(image.width() / 2, image.height() / 10);
    // A ratio of 3 is the WCAG minimum for parts of controls, lower than the one for body text.
    EXPECT_GE(contrast(handle, page), 3.0) << "the handle is hardly seen on the page";
}

TEST_P(ThemeLooks, ButtonIconStaysBesideItsText)
{
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    QPixmap square(20, 20);
    // Pure magenta, so that the pixel loop can tell the icon from text and background by colour
    // alone.
    square.fill(QColor(255, 0, 255));
    auto *button = new QPushButton(QIcon(square), QStringLiteral("Read the Quran"), &window);
    button->setIconSize(QSize(20, 20));
    // Far wider than icon and text need, so a style that pushes them apart or to one side shows in
    // the measurements.
    button->setFixedWidth(420);
    layout->addWidget(button);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const QImage image = picture(*button);
    const QColor background = image.pixelColor(image.width() / 2, 4);
    // The bounds start inverted: if no pixel is found, the right one stays -1 and the assertions
    // after the loop stop the test.
    int iconLeft = image.width(), iconRight = -1, textLeft = image.width(), textRight = -1;
    // The margins keep the border and the corners of the button from being counted as text.
    for (int y = 6; y < image.height() - 6; ++y)
        for (int x = 24; x < image.width() - 24; ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.red() > 200 && c.blue() > 200 && c.green() < 60) {
                iconLeft = std::min(iconLeft, x);
                iconRight = std::max(iconRight, x);
            } else if (distance(c, background) > 90) {
                textLeft = std::min(textLeft, x);
                textRight = std::max(textRight, x);
            }
        }
    ASSERT_GE(iconRight, 0);
    ASSERT_GE(textRight, 0);
    // Leading icon, then the text a few pixels away, the pair centred.
    const bool rtl = GetParam().direction == Qt::RightToLeft;
    // The distance from the leading item to the one after it. Left to right, an icon ending at 150
    // and text starting at 158 give 8; a text that came first would make it negative.
    const int gap = rtl ? iconLeft - textRight : textLeft - iconRight;
    EXPECT_GT(gap, 0) << "the icon must lead the text";
    EXPECT_LE(gap, 14) << "the text is pushed away from its icon";
    const int left = std::min(iconLeft, textLeft);
    const int right = std::max(iconRight, textRight);
    // Compares the middle of the pair with the middle of the button: a span from 120 to 300 has
    // its middle at 210, exactly right for a width of 420.
    EXPECT_LE(std::abs((left + right) / 2 - image.width() / 2), 8) << "icon and text are not centred together";
}

TEST_P(ThemeLooks, FocusedNavigationItemDoesNotLookSelected)
{
    QWidget window;
    auto *layout = new QHBoxLayout(&window);
    QList<QToolButton *> items;
    for (const char *name : {"Home", "Reader", "Plans"}) {
        auto *item = new QToolButton(&window);
        item->setText(QString::fromLatin1(name));
        item->setCheckable(true);
        item->setAutoRaise(true);
        item->setFocusPolicy(Qt::StrongFocus);
        item->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        item->setFixedSize(110, 56);
        layout->addWidget(item);
        items << item;
    }
    // One item per state: the first gets the focus, the second is checked, and the third stays
    // plain for comparison.
    items[1]->setChecked(true);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // Keyboard focus takes effect only in the active window, so the window is activated before the
    // item gets it.
    QApplication::setActiveWindow(&window);
    items[0]->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    const QColor focused = meanColour(picture(*items[0]));
    const QColor selected = meanColour(picture(*items[1]));
    const QColor plain = meanColour(picture(*items[2]));
    EXPECT_GT(distance(selected, plain), 8.0) << "the selected item must show";
    // The unchecked item with focus must differ from the checked one, or a user moving by keyboard
    // would take it for the current section.
    EXPECT_GT(distance(focused, selected), 8.0) << "focus must not look like the selection";
}

// Runs each ThemeLooks test four times, once for each pairing of theme and direction.
INSTANTIATE_TEST_SUITE_P(Looks, ThemeLooks,
                         ::testing::Values(Look{false, Qt::LeftToRight}, Look{false, Qt::RightToLeft},
                                           Look{true, Qt::LeftToRight}, Look{true, Qt::RightToLeft}));

} // namespace
} // namespace nivora
