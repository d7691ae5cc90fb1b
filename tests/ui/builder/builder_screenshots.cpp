// Pictures of every step of the plan builder in English and Arabic, light
// and dark, and of the expert options. Written to docs/screenshots when
// NIVORA_SCREENSHOTS is set, else to the temporary folder.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include "screen_fixture.h"
#include "support/qt/wait_for_task.h"
#include "ui/builder/plan_builder_screen.h"
#include "ui/builder/plan_settings_editor.h"
#include "ui/theme/app_theme.h"

using namespace nivora;
using namespace nivora::test;

namespace {

// A step's new height reaches the page's scroll area through a few posted
// layout requests, one level at a time.
void settle()
{
    for (int i = 0; i < 4; ++i)
        QApplication::processEvents();
}

void shootBuilder(const QString &language, AppThemeMode mode = AppThemeMode::light)
{
    useInterfaceFonts();
    AppTheme::apply(mode);
    // The light pictures keep their names; the dark ones say so.
    const QString suffix = language + (mode == AppThemeMode::dark ? QStringLiteral("-dark") : QString());
    QTemporaryDir profile;
    ASSERT_TRUE(profile.isValid());
    std::unique_ptr<AppController> controller = startController(profile, language);
    QApplication::setLayoutDirection(language == QLatin1String("ar") ? Qt::RightToLeft : Qt::LeftToRight);
    {
        QWidget window;
        window.resize(1000, 1000);
        auto *screen = new PlanBuilderScreen(*controller, &window);
        screen->setGeometry(window.rect());
        window.show();
        QTest::mouseClick(child<QAbstractButton>(screen, QStringLiteral("plan-type-nivora")), Qt::LeftButton);
        QTest::mouseClick(child<QAbstractButton>(screen, QStringLiteral("nivora-add-level")), Qt::LeftButton);
        settle();
        saveScreenshot(&window, QStringLiteral("builder-step1-") + suffix);
        QTest::mouseClick(child<QAbstractButton>(screen, QStringLiteral("step-1")), Qt::LeftButton);
        QTest::mouseClick(child<QAbstractButton>(screen, QStringLiteral("range-partial")), Qt::LeftButton);
        settle();
        saveScreenshot(&window, QStringLiteral("builder-step2-") + suffix);
        QTest::mouseClick(child<QAbstractButton>(screen, QStringLiteral("step-2")), Qt::LeftButton);
        settle();
        saveScreenshot(&window, QStringLiteral("builder-step3-") + suffix);
        QTest::mouseClick(child<QToolButton>(screen, QStringLiteral("expert-options-toggle")), Qt::LeftButton);
        settle();
        // The expert options below the basic ones: the page scrolled down.
        auto *scroll = screen->findChild<QScrollArea *>();
        window.resize(1000, 1500);
        settle();
        if (scroll)
            scroll->ensureWidgetVisible(child<QWidget>(screen, QStringLiteral("expert-options")));
        saveScreenshot(&window, QStringLiteral("builder-expert-options-") + suffix);
        window.resize(1000, 1000);
        QTest::mouseClick(child<QAbstractButton>(screen, QStringLiteral("step-3")), Qt::LeftButton);
        settle();
        saveScreenshot(&window, QStringLiteral("builder-step4-") + suffix);
    }
    QApplication::setLayoutDirection(Qt::LeftToRight);
    AppTheme::apply(AppThemeMode::light);
    stopController(controller);
}

TEST(PlanBuilderScreenshots, English) { shootBuilder(QStringLiteral("en")); }
TEST(PlanBuilderScreenshots, Arabic) { shootBuilder(QStringLiteral("ar")); }
TEST(PlanBuilderScreenshots, EnglishDark) { shootBuilder(QStringLiteral("en"), AppThemeMode::dark); }
TEST(PlanBuilderScreenshots, ArabicDark) { shootBuilder(QStringLiteral("ar"), AppThemeMode::dark); }

} // namespace
