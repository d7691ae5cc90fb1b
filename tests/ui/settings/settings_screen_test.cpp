// The settings screen with the real controller on the shipped content: no
// update card without an update service, the plan settings draft that only
// "Save" hands over, the legend that follows the colouring switch, and
// pictures in English and Arabic, light and dark.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>

#include "ui/builder/screen_fixture.h"
#include "state/controller/controller_test_support.h"
#include "support/qt/wait_for_task.h"
#include "ui/builder/plan_settings_editor.h"
#include "ui/settings/settings_screen.h"
#include "ui/theme/app_theme.h"
#include "settings_fixture.h"

using namespace nivora;
using namespace nivora::test;

namespace {

// Each test gets a controller on its own temporary profile; a test builds the screen itself
// through open(), after preparing the controller. The connection made in showSettingsScreen holds
// a reference to `messages`, so a screen must not outlive that list.
class Settings : public testing::Test {
protected:
    void SetUp() override
    {
        useInterfaceFonts();
        ASSERT_TRUE(profile.isValid());
        controller = startController(profile, QStringLiteral("en"));
    }
    void TearDown() override
    {
        // The screen goes first because it was built on the controller that is stopped next.
        screen.reset();
        stopController(controller);
    }

    // Replaces any earlier screen, so widget pointers taken from the previous one are dead after
    // this call. Messages from earlier screens stay in the list.
    SettingsScreen *open()
    {
        screen = showSettingsScreen(*controller, messages);
        return screen.get();
    }

    QTemporaryDir profile;
    std::unique_ptr<AppController> controller;
    std::unique_ptr<SettingsScreen> screen;
    QStringList messages;
};

// The two widgets that must exist, the language picker and the licences entry, show that the
// missing update card is not just the result of an empty screen.
TEST_F(Settings, NoUpdateCardWithoutAnUpdateService)
{
    ASSERT_FALSE(controller->hasUpdateService());
    open();
    EXPECT_EQ(screen->findChild<QWidget *>(QStringLiteral("data-updates-card")), nullptr);
    EXPECT_EQ(screen->findChild<QWidget *>(QStringLiteral("check-for-updates")), nullptr);
    EXPECT_NE(screen->findChild<QWidget *>(QStringLiteral("language-picker")), nullptr);
    EXPECT_NE(screen->findChild<QWidget *>(QStringLiteral("licenses-and-attributions")), nullptr);
}

TEST_F(Settings, RestoreDefaultsChangesNothingUntilSaved)
{
    // Letters sits at index 2 of the metric picker and the default at index 0, so the picker alone
    // shows whether the stored settings or the defaults are on display.
    const PlanSettings stored = PlanSettings{}.copyWith({.frontLoadedDeviationWeight = 0.5,
                                                         .quantityMetric = QuantityMetric::letters});
    // Must finish before open(), because the draft is expected to start from the stored settings.
    waitForTask(controller->updateSettings(stored));
    open();
    EXPECT_EQ(screen->draft(), stored);
    QTest::mouseClick(child<QAbstractButton>(screen.get(), QStringLiteral("restore-defaults")), Qt::LeftButton);
    EXPECT_EQ(screen->draft(), PlanSettings{});
    EXPECT_EQ(child<QComboBox>(screen.get(), QStringLiteral("quantity-metric"))->currentIndex(), 0);
    // The draft and the picker are back at the defaults by now, while the controller still holds
    // what was stored.
    EXPECT_EQ(controller->settings(), stored);

    // Leaving for another destination drops the draft.
    screen.reset();
    EXPECT_EQ(controller->settings(), stored);
    open();
    EXPECT_EQ(screen->draft(), stored);
    EXPECT_EQ(child<QComboBox>(screen.get(), QStringLiteral("quantity-metric"))->currentIndex(), 2);

    // "Save" hands the draft over and says so.
    QTest::mouseClick(child<QAbstractButton>(screen.get(), QStringLiteral("restore-defaults")), Qt::LeftButton);
    QTest::mouseClick(child<QAbstractButton>(screen.get(), QStringLiteral("save-settings")), Qt::LeftButton);
    // Saving is confirmed by a message, so the test waits for that rather than for a fixed time.
    // The list has to be empty until here: an earlier message would end the wait at once and be
    // the one that front() returns.
    ASSERT_TRUE(waitUntil([this] { return !messages.isEmpty(); }));
    EXPECT_EQ(messages.front(), QStringLiteral("Settings saved."));
    EXPECT_EQ(controller->settings(), PlanSettings{});
}

// The draft is changed by keyboard, then the numeral system is switched through the controller to
// make the screen refresh with an unsaved edit in it.
TEST_F(Settings, DraftSurvivesRebuildsOfTheScreen)
{
    open();
    auto *metric = child<QComboBox>(screen.get(), QStringLiteral("quantity-metric"));
    metric->setFocus();
    // One step down from the default at index 0 gives index 1, which is words.
    QTest::keyClick(metric, Qt::Key_Down);
    EXPECT_EQ(screen->draft().quantityMetric, QuantityMetric::words);
    controller->setNumeralSystem(NumeralSystem::indian);
    EXPECT_EQ(screen->draft().quantityMetric, QuantityMetric::words);
    // Looked up again instead of read through `metric`, since a rebuild may put a new picker in
    // its place.
    EXPECT_EQ(child<QComboBox>(screen.get(), QStringLiteral("quantity-metric"))->currentIndex(), 1);
    EXPECT_TRUE(child<QAbstractButton>(screen.get(), QStringLiteral("numerals-indian"))->isChecked());
    // Neither the edit nor the refresh may hand the draft over: the controller still has the
    // defaults.
    EXPECT_EQ(controller->settings(), PlanSettings{});
}

// No wait stands between a key press and its check, so both the session and the legend have to
// change while the key event is being handled.
TEST_F(Settings, TurningColouringOffHidesTheLegendAtOnce)
{
    open();
    QWidget *legend = child<QWidget>(screen.get(), QStringLiteral("ayah-marker-legend-card"));
    EXPECT_TRUE(legend->isVisible());
    auto *colouring = child<QCheckBox>(screen.get(), QStringLiteral("color-ayah-markers-switch"));
    EXPECT_TRUE(colouring->isChecked());
    colouring->setFocus();
    QTest::keyClick(colouring, Qt::Key_Space);
    EXPECT_FALSE(controller->session().colorAyahMarkers);
    EXPECT_FALSE(child<QWidget>(screen.get(), QStringLiteral("ayah-marker-legend-card"))->isVisible());
    // The same checkbox pointer is used for the second press, so the switch itself has to survive
    // the change it causes. The legend is fetched afresh each time.
    QTest::keyClick(colouring, Qt::Key_Space);
    EXPECT_TRUE(child<QWidget>(screen.get(), QStringLiteral("ayah-marker-legend-card"))->isVisible());
}

TEST_F(Settings, ThemeAndNumeralSegmentsCallTheController)
{
    open();
    EXPECT_TRUE(child<QAbstractButton>(screen.get(), QStringLiteral("theme-mode-system"))->isChecked());
    QTest::mouseClick(child<QAbstractButton>(screen.get(), QStringLiteral("theme-mode-dark")), Qt::LeftButton);
    EXPECT_EQ(controller->session().themeMode, AppThemeMode::dark);
    QTest::mouseClick(child<QAbstractButton>(screen.get(), QStringLiteral("numerals-indian")), Qt::LeftButton);
    EXPECT_EQ(controller->session().numeralSystem, NumeralSystem::indian);
    // Checked after the numerals have changed, to show that the second choice leaves the theme
    // segment on dark.
    EXPECT_TRUE(child<QAbstractButton>(screen.get(), QStringLiteral("theme-mode-dark"))->isChecked());
}

// Two languages times two themes give four pictures, named settings-light, settings-dark,
// settings-light-ar and settings-dark-ar.
TEST_F(Settings, Screenshots)
{
    for (const QString &language : {QStringLiteral("en"), QStringLiteral("ar")}) {
        const bool arabic = language == QLatin1String("ar");
        waitForTask(controller->setLocale(language));
        // The direction belongs to the whole application and is set before open(), so the new
        // screen is laid out in it from the start.
        QApplication::setLayoutDirection(arabic ? Qt::RightToLeft : Qt::LeftToRight);
        for (const AppThemeMode mode : {AppThemeMode::light, AppThemeMode::dark}) {
            AppTheme::apply(mode);
            controller->setThemeMode(mode);
            open();
            // Keeps the expert options folded, so that the four pictures show the same set of
            // cards.
            child<SettingsEditor>(screen.get(), QStringLiteral("settings-editor"))->setExpertOptionsOpen(false);
            // Taller than the 1100 pixels given by showSettingsScreen. The pending events are then
            // processed so that the picture is taken after the new layout has been applied.
            screen->resize(900, 1900);
            QApplication::processEvents();
            saveScreenshot(screen.get(), QStringLiteral("settings-")
                                             + (mode == AppThemeMode::dark ? QStringLiteral("dark") : QStringLiteral("light"))
                                             + (arabic ? QStringLiteral("-ar") : QString()));
            // Closed before the next round changes the theme or the language, so each picture
            // comes from a freshly built screen.
            screen.reset();
        }
    }
    // Direction and theme outlive the fixture, so they are put back for tests that run later in
    // the same process.
    QApplication::setLayoutDirection(Qt::LeftToRight);
    AppTheme::apply(AppThemeMode::light);
}

} // namespace
