// The settings screen with the real controller on the shipped content: no
// update card without an update service, the plan settings draft that only
// "Save" hands over, the legend that follows the colouring switch, and
// pictures in English and Arabic, light and dark.

#include <cmath>

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetricsF>
#include <QLabel>
#include <QtMath>
#include <QLayout>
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

// Each test gets a temporary profile of its own and a real controller started on it in English.
// The screen is not made here but by open(), so a test can first bring the controller into the
// state the screen should start from.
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
        // The screen was built on a reference to the controller, so it has to be gone before the
        // controller is stopped.
        screen.reset();
        stopController(controller);
    }

    // Shows a new screen on the running controller and returns a pointer that the fixture still
    // owns. Messages gathered by an earlier screen stay in the list. The new screen is complete
    // before an earlier one is destroyed, so tests that need just one alive at a time call
    // screen.reset() first.
    SettingsScreen *open()
    {
        screen = showSettingsScreen(*controller, messages);
        return screen.get();
    }

    // Declared first and therefore destroyed last: the directory is removed after the controller
    // that works in it.
    QTemporaryDir profile;
    std::unique_ptr<AppController> controller;
    std::unique_ptr<SettingsScreen> screen;
    // The lambda connected in showSettingsScreen holds a reference to this list. Members are
    // destroyed in reverse order, so the list would go before the screen if TearDown had not
    // already reset the screen.
    QStringList messages;
};

TEST_F(Settings, NoUpdateCardWithoutAnUpdateService)
{
    // The premise of the test: with a service present, the two null checks below would mean
    // nothing.
    ASSERT_FALSE(controller->hasUpdateService());
    open();
    EXPECT_EQ(screen->findChild<QWidget *>(QStringLiteral("data-updates-card")), nullptr);
    EXPECT_EQ(screen->findChild<QWidget *>(QStringLiteral("check-for-updates")), nullptr);
    // These two cards show that the screen was really built, so the nulls above do not come from
    // an empty page.
    EXPECT_NE(screen->findChild<QWidget *>(QStringLiteral("language-picker")), nullptr);
    EXPECT_NE(screen->findChild<QWidget *>(QStringLiteral("licenses-and-attributions")), nullptr);
}

TEST_F(Settings, RestoreDefaultsChangesNothingUntilSaved)
{
    // The letters metric differs from the default, which the picker shows as index 2 against index
    // 0, so the stored settings and the defaults cannot be mistaken for each other below.
    const PlanSettings stored = PlanSettings{}.copyWith({.frontLoadedDeviationWeight = 0.5,
                                                         .quantityMetric = QuantityMetric::letters});
    // Stored before the screen opens, because the draft is expected to start from what the
    // controller holds at that moment.
    waitForTask(controller->updateSettings(stored));
    open();
    EXPECT_EQ(screen->draft(), stored);
    QTest::mouseClick(child<QAbstractButton>(screen.get(), QStringLiteral("restore-defaults")), Qt::LeftButton);
    EXPECT_EQ(screen->draft(), PlanSettings{});
    EXPECT_EQ(child<QComboBox>(screen.get(), QStringLiteral("quantity-metric"))->currentIndex(), 0);
    // The draft and the picker already show the defaults, while the controller still has the
    // stored values.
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
    // Fatal on a timeout, because front() on an empty list is not allowed.
    ASSERT_TRUE(waitUntil([this] { return !messages.isEmpty(); }));
    // The list has been filling since the first open(), so finding this text at the front also
    // shows that neither click on "restore-defaults" gave a message.
    EXPECT_EQ(messages.front(), QStringLiteral("Settings saved."));
    EXPECT_EQ(controller->settings(), PlanSettings{});
}

TEST_F(Settings, DraftSurvivesRebuildsOfTheScreen)
{
    open();
    auto *metric = child<QComboBox>(screen.get(), QStringLiteral("quantity-metric"));
    metric->setFocus();
    // One step down from index 0 reaches index 1, the words metric.
    QTest::keyClick(metric, Qt::Key_Down);
    EXPECT_EQ(screen->draft().quantityMetric, QuantityMetric::words);
    // A numeral change rebuilds the screen's controls. From here on the picker is looked up by
    // name again, and the old `metric` pointer is no longer used.
    controller->setNumeralSystem(NumeralSystem::indian);
    EXPECT_EQ(screen->draft().quantityMetric, QuantityMetric::words);
    EXPECT_EQ(child<QComboBox>(screen.get(), QStringLiteral("quantity-metric"))->currentIndex(), 1);
    EXPECT_TRUE(child<QAbstractButton>(screen.get(), QStringLiteral("numerals-indian"))->isChecked());
    // Keeping the draft through the rebuild must not have stored it: the controller still has the
    // defaults.
    EXPECT_EQ(controller->settings(), PlanSettings{});
}

TEST_F(Settings, TurningColouringOffHidesTheLegendAtOnce)
{
    open();
    QWidget *legend = child<QWidget>(screen.get(), QStringLiteral("ayah-marker-legend-card"));
    EXPECT_TRUE(legend->isVisible());
    auto *colouring = child<QCheckBox>(screen.get(), QStringLiteral("color-ayah-markers-switch"));
    EXPECT_TRUE(colouring->isChecked());
    colouring->setFocus();
    // Space toggles a focused check box. The checks follow without any waiting, which is what "at
    // once" in the test's name asks for.
    QTest::keyClick(colouring, Qt::Key_Space);
    EXPECT_FALSE(controller->session().colorAyahMarkers);
    EXPECT_FALSE(child<QWidget>(screen.get(), QStringLiteral("ayah-marker-legend-card"))->isVisible());
    // The same check box pointer is used for the second press, so the switch itself has to outlive
    // the change that hides the legend.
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
    // Looked up after the numeral change, to show that the theme choice is still marked once the
    // other setting has changed.
    EXPECT_TRUE(child<QAbstractButton>(screen.get(), QStringLiteral("theme-mode-dark"))->isChecked());
}

// Every label of the licences row and of the marker legend is as tall as its
// text needs at its width, in each language and at a wide and a narrow width.
TEST_F(Settings, LabelsAreAsTallAsTheirText)
{
    for (const QString &language : {QStringLiteral("en"), QStringLiteral("fr"), QStringLiteral("ar")}) {
        waitForTask(controller->setLocale(language));
        // The screen stands alone here, so the test sets the direction that goes with the
        // language. It applies to the whole application and is put back at the end.
        QApplication::setLayoutDirection(language == QLatin1String("ar") ? Qt::RightToLeft : Qt::LeftToRight);
        for (const int width : {900, 480}) {
            open();
            screen->resize(width, 1900);
            // Several rounds, since handling one layout request can post another to a parent or
            // child.
            for (int i = 0; i < 3; ++i)
                QApplication::processEvents();
            auto *row = child<QAbstractButton>(screen.get(), QStringLiteral("licenses-and-attributions"));
            QList<QLabel *> labels = row->findChildren<QLabel *>();
            labels += child<QWidget>(screen.get(), QStringLiteral("ayah-marker-legend-card"))->findChildren<QLabel *>();
            for (QLabel *label : labels) {
                // Empty or hidden labels have no text on show to be cut, so their height does not
                // matter.
                if (label->text().isEmpty() || !label->isVisible())
                    continue;
                SCOPED_TRACE(language.toStdString() + " at " + std::to_string(width) + ": " + label->text().toStdString());
                // A wrapping label needs more height the narrower it is, so it is asked for the
                // height at its actual width. Other labels have one height, given by their size
                // hint.
                const int needed = label->wordWrap() ? label->heightForWidth(label->width())
                                                     : label->sizeHint().height();
                EXPECT_GE(label->height(), needed);
                // A marker sample is sized to its ink: the Quran font's line
                // box is far taller than the marker.
                const bool inkSized = label->objectName() == QLatin1String("ayah-marker-legend-sample");
                EXPECT_GE(label->height(), inkSized ? qCeil(QFontMetricsF(label->font()).tightBoundingRect(label->text()).height())
                                                    : label->fontMetrics().height());
                // Inside its parent, not cut by it.
                EXPECT_TRUE(label->parentWidget()->rect().contains(label->geometry()));
            }
            // The labels can fit while the row is still too short for its margins and spacing, so
            // the row is also measured against its own layout.
            EXPECT_GE(row->height(), row->layout()->totalHeightForWidth(row->width()));
            screen.reset();
        }
    }
    QApplication::setLayoutDirection(Qt::LeftToRight);
}

// Icons take the text colour of the control they sit on, in both themes.
TEST_F(Settings, SaveAndSystemIconsStandOutInBothThemes)
{
    for (const AppThemeMode mode : {AppThemeMode::light, AppThemeMode::dark}) {
        // The theme is applied before open(), so the screen is built with the colours that
        // current() returns below.
        AppTheme::apply(mode);
        controller->setThemeMode(mode);
        open();
        QApplication::processEvents();
        const AppColorScheme &colors = AppTheme::current();
        struct Probe {
            // A button's object name and the colour it is drawn on: the primary colour behind
            // "save-settings", the surface behind "theme-mode-system".
            const char *name;
            QColor ground;
        };
        for (const Probe &probe : {Probe{"save-settings", colors.primary}, Probe{"theme-mode-system", colors.surface}}) {
            auto *button = child<QAbstractButton>(screen.get(), QString::fromLatin1(probe.name));
            const QImage icon = button->icon().pixmap(24, 24).toImage().convertToFormat(QImage::Format_ARGB32);
            // The most opaque pixel is the icon's colour.
            QColor ink;
            // The loops use the image's own size, since a pixmap can come back in another size
            // than the one asked for. Among equally opaque pixels the first one found is kept.
            for (int y = 0; y < icon.height(); ++y)
                for (int x = 0; x < icon.width(); ++x)
                    if (!ink.isValid() || icon.pixelColor(x, y).alpha() > ink.alpha())
                        ink = icon.pixelColor(x, y);
            SCOPED_TRACE(std::string(probe.name) + (mode == AppThemeMode::dark ? " dark" : " light"));
            // The colour stays invalid when the image has no pixels, as with a button without an
            // icon.
            ASSERT_TRUE(ink.isValid());
            ink.setAlpha(255);
            // Relative luminance as in the WCAG contrast formula, with its 0.05 already added so
            // that a plain division gives the ratio. White gives 1.05 and black 0.05, a ratio of
            // 21.
            auto luminance = [](const QColor &c) {
                auto channel = [](double v) {
                    v /= 255.0;
                    // Very dark values take the linear branch: 10 / 255 is about 0.0392 and is
                    // divided by 12.92, while 11 / 255, about 0.0431, goes through the power.
                    return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
                };
                return 0.2126 * channel(c.red()) + 0.7152 * channel(c.green()) + 0.0722 * channel(c.blue()) + 0.05;
            };
            const double a = luminance(ink), b = luminance(probe.ground);
            // Larger over smaller, so the ratio is at least 1 whether the ink or the ground is
            // lighter. Values of 1.05 and 0.25 give 4.2 and pass; 1.05 and 0.5 give 2.1 and fail.
            EXPECT_GE(std::max(a, b) / std::min(a, b), 3.0);
        }
        screen.reset();
    }
    // The theme is shared by the whole process, so later tests get the light one back.
    AppTheme::apply(AppThemeMode::light);
}

// Compares nothing: it saves four pictures, settings-light, settings-dark, settings-light-ar and
// settings-dark-ar.
TEST_F(Settings, Screenshots)
{
    for (const QString &language : {QStringLiteral("en"), QStringLiteral("ar")}) {
        const bool arabic = language == QLatin1String("ar");
        waitForTask(controller->setLocale(language));
        QApplication::setLayoutDirection(arabic ? Qt::RightToLeft : Qt::LeftToRight);
        for (const AppThemeMode mode : {AppThemeMode::light, AppThemeMode::dark}) {
            AppTheme::apply(mode);
            controller->setThemeMode(mode);
            open();
            // Closed explicitly, so the pictures do not depend on how the editor opens.
            child<SettingsEditor>(screen.get(), QStringLiteral("settings-editor"))->setExpertOptionsOpen(false);
            screen->resize(900, 1900);
            QApplication::processEvents();
            saveScreenshot(screen.get(), QStringLiteral("settings-")
                                             + (mode == AppThemeMode::dark ? QStringLiteral("dark") : QStringLiteral("light"))
                                             + (arabic ? QStringLiteral("-ar") : QString()));
            screen.reset();
        }
    }
    QApplication::setLayoutDirection(Qt::LeftToRight);
    AppTheme::apply(AppThemeMode::light);
}

} // namespace
