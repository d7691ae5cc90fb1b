// The first-run page and the language picker on the real controller: the
// defaults complete onboarding without a dialog, "Create a plan" asks for the
// plan builder, every chip calls setLocale, and the whole page works from the
// keyboard in both directions.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>

#include "screen_fixture.h"
#include "state/controller/controller_test_support.h"
#include "ui/onboarding/language_picker.h"
#include "ui/onboarding/onboarding_screen.h"
#include "ui/widgets/notice_area.h"

namespace nivora {
namespace {

using namespace test;

// No window of a dialog is shown.
bool anyDialogShown()
{
    // The application also lists hidden top-level widgets here, so visibility is tested first. The
    // check by class name goes through the meta-object and matches subclasses too: a message box
    // counts as a dialog.
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (widget->isVisible() && widget->inherits("QDialog"))
            return true;
    return false;
}

// Clicks Continue without touching a choice, so the expectations below pin what the page has
// preselected: the reader section and the narration with the code "hafs".
TEST(OnboardingScreen, DefaultsCompleteOnboardingWithTheReaderAndHafs)
{
    // The world is declared before the window in each test. Locals are destroyed in reverse order,
    // so the controller outlives the window and the screen built on it.
    ScreenWorld world;
    // Guards the wait below: if the session had already launched, the wait would end at once and
    // prove nothing about the click.
    ASSERT_FALSE(world.controller().session().hasLaunched);
    ScreenWindow window(world.controller());
    OnboardingScreen *screen = window.show(new OnboardingScreen(world.controller()));

    // Counted inside the polled condition, so a dialog that appears while onboarding completes is
    // noticed even if it is gone again by the time the expectations run.
    int dialogs = 0;
    QTest::mouseClick(child<QPushButton>(*screen, "onboarding-continue"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] {
        dialogs += anyDialogShown() ? 1 : 0;
        return world.controller().session().hasLaunched;
    }));

    EXPECT_EQ(world.controller().session().section, AppSection::reader);
    EXPECT_EQ(world.controller().session().riwayaCode, "hafs");
    EXPECT_FALSE(world.controller().planBuilderRequested());
    EXPECT_EQ(dialogs, 0);
    EXPECT_TRUE(window.noticesShown().isEmpty());
    // Read back from the store's directory, not from the controller, and without a further wait:
    // the flag must already be saved when the session reports it.
    EXPECT_TRUE(readStore(world.storeDirectory()).session.hasLaunched);
}

TEST(OnboardingScreen, CreateAPlanOpensThePlansWithTheBuilderRequestedOnce)
{
    ScreenWorld world;
    ScreenWindow window(world.controller());
    OnboardingScreen *screen = window.show(new OnboardingScreen(world.controller()));

    auto *plans = child<QPushButton>(*screen, "onboarding-section-plans");
    // The two section buttons exclude each other: checking the plans must uncheck the reader,
    // which is the choice the page starts with.
    QTest::mouseClick(plans, Qt::LeftButton);
    EXPECT_TRUE(plans->isChecked());
    EXPECT_FALSE(child<QPushButton>(*screen, "onboarding-section-reader")->isChecked());
    QTest::mouseClick(child<QPushButton>(*screen, "onboarding-continue"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return world.controller().session().hasLaunched; }));

    EXPECT_EQ(world.controller().session().section, AppSection::plans);
    // Consuming answers and clears in one call. The first call returns true and the second false,
    // which is what keeps the builder from opening a second time.
    EXPECT_TRUE(world.controller().consumePlanBuilderRequest());
    EXPECT_FALSE(world.controller().consumePlanBuilderRequest());
}

TEST(OnboardingScreen, ContinueStaysInSightAndNoNoticeCoversIt)
{
    ScreenWorld world;
    ScreenWindow window(world.controller(), {1200, 800});
    OnboardingScreen *screen = window.show(new OnboardingScreen(world.controller()));

    // Without scrolling, under the ten groups of narrations.
    auto *continueButton = child<QPushButton>(*screen, "onboarding-continue");
    // A widget's own geometry is relative to its parent, so the button's corner is mapped into
    // window coordinates before it is compared with the window and, later, with the notice.
    const QRect inWindow(continueButton->mapTo(&window.window(), QPoint(0, 0)), continueButton->size());
    EXPECT_TRUE(window.window().rect().contains(inWindow)) << "Continue lies below the fold";
    // Lying inside the window is not enough, because a parent such as a scroll area's viewport can
    // still clip the button. The visible region leaves out clipped parts, so it equals the full
    // rectangle only when nothing is cut off.
    EXPECT_EQ(continueButton->visibleRegion().boundingRect(), continueButton->rect()) << "Continue is partly hidden";

    window.notices().showNotice(QStringLiteral("The narration could not be downloaded. Try again later."));
    ASSERT_TRUE(window.notices().isShowing());
    // Compares the notice area's geometry with the rectangle measured before the notice appeared;
    // both are taken as window coordinates. One shared pixel would be enough to fail.
    EXPECT_FALSE(window.notices().geometry().intersects(inWindow)) << "the notice covers Continue";
    EXPECT_TRUE(window.window().rect().contains(window.notices().geometry()));
}

TEST(OnboardingScreen, BothChoicesAreTheSamePillInEitherDirection)
{
    // A style sheet's corners are square when the radius (20) is more than
    // half the height: Latin text alone made the buttons too low for it.
    for (const bool arabic : {false, true}) {
        // Without a session to start from, the language comes from the locale passed here, so one
        // flag switches both the texts and the direction.
        ScreenWorld world(std::nullopt, {}, arabic ? QLocale(QLocale::Arabic) : QLocale(QLocale::English));
        ScreenWindow window(world.controller(), {1200, 800});
        OnboardingScreen *screen = window.show(new OnboardingScreen(world.controller()));
        for (const char *name : {"onboarding-section-reader", "onboarding-section-plans"}) {
            auto *button = child<QPushButton>(*screen, name);
            // Forty is twice the radius of 20. At a height of 38, half would be 19, less than the
            // radius, and the corners would turn square.
            EXPECT_GE(button->height(), 40) << name << (arabic ? " in Arabic" : " in English");
            // Pins the radius together with the height: a larger radius would make the minimum of
            // 40 above too small, so the two numbers have to change together.
            EXPECT_TRUE(button->styleSheet().contains(QStringLiteral("border-radius: 20px")));
        }
    }
}

// Clicking the language that is already in use still matters: the code stays "en", but the session
// goes from a language taken by default to one the reader has selected.
TEST(LanguagePicker, ChoosingTheSelectedLanguageCallsSetLocaleAgain)
{
    ScreenWorld world;
    AppController &controller = world.controller();
    ASSERT_EQ(controller.session().localeCode, "en");
    ASSERT_FALSE(controller.session().hasSelectedLocale);
    ScreenWindow window(controller);
    LanguagePicker *picker = window.show(new LanguagePicker(controller));

    auto *english = child<QPushButton>(*picker, "language-option-en");
    ASSERT_TRUE(english->isChecked());
    // The spy records only signals emitted after its construction, so it has to exist before the
    // click.
    QSignalSpy changes(&controller, &AppController::changed);
    QTest::mouseClick(english, Qt::LeftButton);
    // Waits for the selection flag and not for the code: the code is "en" before the click as
    // well, so waiting for it would end immediately.
    ASSERT_TRUE(waitUntil([&] { return controller.session().hasSelectedLocale; }));
    // Requires at least one signal and leaves the exact number open, since one choice may lead to
    // several notifications.
    EXPECT_GE(changes.count(), 1);
    EXPECT_EQ(controller.session().localeCode, "en");
    EXPECT_TRUE(english->isChecked()) << "a second click leaves the chip selected";

    QTest::mouseClick(child<QPushButton>(*picker, "language-option-fr"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return controller.session().localeCode == "fr"; }));
    EXPECT_TRUE(child<QPushButton>(*picker, "language-option-fr")->isChecked());
    EXPECT_FALSE(english->isChecked());
    // The session shows the new language first; the store is polled because its copy may be
    // written a little later.
    EXPECT_TRUE(waitUntil([&] { return readStore(world.storeDirectory()).session.localeCode == "fr"; }));
}

TEST(LanguagePicker, ChipsShowOwnNamesInOrderWithTooltipsInTheInterfaceLanguage)
{
    ScreenWorld world(AppSessionState{}.copyWith({.localeCode = std::string("fr"), .hasSelectedLocale = true}));
    ScreenWindow window(world.controller());
    LanguagePicker *picker = window.show(new LanguagePicker(world.controller()));

    // The two lists run in parallel: the code at an index finds the chip and the label at the same
    // index is the expected text. Reordering one means reordering the other.
    const QStringList codes{"ar", "en", "fr"};
    const QStringList labels{QStringLiteral("العربية"), "English", QStringLiteral("Français")};
    // Starts below zero so that a first chip standing at x = 0 still passes the strict comparison.
    // Every later chip must then lie further right than the one before.
    int previousX = -1;
    for (int i = 0; i < codes.size(); ++i) {
        auto *chip = child<QPushButton>(*picker, "language-option-" + codes[i]);
        EXPECT_EQ(chip->text(), labels[i]);
        EXPECT_EQ(chip->accessibleName(), labels[i]);
        EXPECT_EQ(chip->isChecked(), codes[i] == "fr");
        EXPECT_GT(chip->x(), previousX) << "left to right in French";
        previousX = chip->x();
    }
    // The chip keeps the language's own name, "English", while its tooltip is in the interface
    // language, here French.
    EXPECT_EQ(child<QPushButton>(*picker, "language-option-en")->toolTip(), QStringLiteral("Anglais"));
    EXPECT_EQ(picker->accessibleName(), QStringLiteral("Langue"));

    // A picker with its own action calls it for every choice.
    QStringList chosen;
    // This picker gets no controller, only the selected code and a callback. The callback holds a
    // reference to the list, which is declared first and so outlives the picker.
    LanguagePicker plain(QStringLiteral("ar"), [&chosen](const QString &code) { chosen << code; });
    plain.show();
    QTest::mouseClick(child<QPushButton>(plain, "language-option-ar"), Qt::LeftButton);
    // The second click falls on the chip that is already selected and must be reported as well,
    // hence two entries in the list.
    QTest::mouseClick(child<QPushButton>(plain, "language-option-ar"), Qt::LeftButton);
    EXPECT_EQ(chosen, (QStringList{"ar", "ar"}));
}

// Tabs through the page from the first language chip and returns the names
// of the controls met, until Continue.
QStringList tabWalk(QWidget &screen)
{
    QStringList visited;
    QWidget *current = child<QWidget>(screen, "language-option-ar");
    current->setFocus();
    // Tab wraps around at the end of a page, so the count of 40 stops the walk if Continue is
    // never reached. It also ends when no widget has the focus.
    for (int i = 0; i < 40 && current; ++i) {
        visited << current->objectName();
        // The name is appended before this test, so a complete walk ends with Continue as its last
        // entry.
        if (current->objectName() == "onboarding-continue")
            break;
        // An expectation is used because a fatal assertion cannot stand in a function that returns
        // a value. It needs a name for every control passed on the way to Continue.
        EXPECT_FALSE(current->accessibleName().isEmpty()) << current->objectName().toStdString();
        QTest::keyClick(current, Qt::Key_Tab);
        // Follows the real focus instead of a list of expected controls, so an unforeseen stop on
        // the way shows up in the result.
        current = QApplication::focusWidget();
    }
    return visited;
}

TEST(OnboardingScreen, TheWholePageWorksFromTheKeyboard)
{
    ScreenWorld world(std::nullopt, {}, QLocale(QLocale::Arabic));
    ASSERT_EQ(world.controller().session().localeCode, "ar");
    ScreenWindow window(world.controller(), {800, 1400});
    OnboardingScreen *screen = window.show(new OnboardingScreen(world.controller()));

    const QStringList visited = tabWalk(*screen);
    ASSERT_FALSE(visited.isEmpty());
    const QStringList order{"language-option-ar", "language-option-en", "language-option-fr",
                            "onboarding-section-reader", "riwaya-option-hafs", "onboarding-continue"};
    // Positions must rise strictly, though other controls may stand in between. A missing name
    // gives the index -1, which is never greater than the last position, so it fails as well.
    int last = -1;
    for (const QString &name : order) {
        const int at = visited.indexOf(name);
        EXPECT_GT(at, last) << name.toStdString() << " in " << visited.join(", ").toStdString();
        last = at;
    }
    // Right to left: Arabic, the first chip, stands at the right.
    EXPECT_GT(child<QWidget>(*screen, "language-option-ar")->mapTo(screen, QPoint()).x(),
              child<QWidget>(*screen, "language-option-fr")->mapTo(screen, QPoint()).x());

    // Choose "Create a plan" with Tab and Space, then Continue.
    auto *reader = child<QPushButton>(*screen, "onboarding-section-reader");
    reader->setFocus();
    QTest::keyClick(reader, Qt::Key_Tab);
    QWidget *plans = QApplication::focusWidget();
    ASSERT_TRUE(plans);
    ASSERT_EQ(plans->objectName(), QStringLiteral("onboarding-section-plans"));
    // Space presses a focused push button, so the choice is made without the mouse. The screen is
    // asked for it before Continue is pressed.
    QTest::keyClick(plans, Qt::Key_Space);
    EXPECT_EQ(screen->chosenSection(), AppSection::plans);

    auto *proceed = child<QPushButton>(*screen, "onboarding-continue");
    proceed->setFocus();
    QTest::keyClick(proceed, Qt::Key_Space);
    ASSERT_TRUE(waitUntil([&] { return world.controller().session().hasLaunched; }));
    EXPECT_EQ(world.controller().session().section, AppSection::plans);
}

TEST(OnboardingScreen, Screenshots)
{
    // Pictures are made only on request; otherwise the test counts as skipped, not as passed.
    if (!screenshotsWanted())
        GTEST_SKIP() << "NIVORA_SCREENSHOT_DIR is not set";
    for (const bool arabic : {true, false}) {
        ScreenWorld world(std::nullopt, {}, arabic ? QLocale(QLocale::Arabic) : QLocale(QLocale::English));
        ScreenWindow window(world.controller(), {900, 1250});
        window.show(new OnboardingScreen(world.controller()));
        saveScreenshot(window.window(), arabic ? QStringLiteral("onboarding-ar") : QStringLiteral("onboarding-en"));
    }
    // A laptop's window: Continue in sight under the narrations, the scroll
    // bar's handle on the page, in both themes and directions.
    for (const bool arabic : {true, false}) {
        // Two directions times two themes give four pictures, each from a fresh world and window,
        // with direction and theme in the file name.
        for (const bool dark : {false, true}) {
            ScreenWorld world(std::nullopt, {}, arabic ? QLocale(QLocale::Arabic) : QLocale(QLocale::English));
            ScreenWindow window(world.controller(), {1200, 800}, dark);
            window.show(new OnboardingScreen(world.controller()));
            saveScreenshot(window.window(), QStringLiteral("fix-onboarding-1200x800-%1-%2")
                                                .arg(arabic ? QStringLiteral("ar") : QStringLiteral("en"),
                                                     dark ? QStringLiteral("dark") : QStringLiteral("light")));
        }
    }
}

} // namespace
} // namespace nivora
