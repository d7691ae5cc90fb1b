// A first run in Arabic: onboarding, "Create a plan", a thirty-day khatma
// made in the builder, three sections read with the keyboard, the window
// closed, and the next run picking up at the same place.

#include <QAbstractButton>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>

#include <gtest/gtest.h>

#include "journeys/journey_fixture.h"
#include "l10n/app_numerals.h"
#include "l10n/app_strings.h"
#include "support/qt/qt_printers.h"
#include "support/qt/type_text.h"
#include "ui/reader/reader_pager.h"
#include "ui/reader/reader_screen.h"
#include "ui/shell/app_root.h"
#include "ui/shell/app_shell.h"

namespace nivora {
namespace {

using namespace test;
using namespace std::chrono_literals;

void expectRightToLeft(RunningNivora &nivora, const char *where)
{
    SCOPED_TRACE(where);
    EXPECT_EQ(QGuiApplication::layoutDirection(), Qt::RightToLeft);
    EXPECT_EQ(widgetsNotIn(nivora.window(), Qt::RightToLeft), QStringList());
}

TEST(FirstRunJourney, ArabicOnboardingToAThirtyDayKhatmaReadAcrossTwoRuns)
{
    JourneyProfile profile;
    std::string planId;
    {
        RunningNivora nivora(profile);
        // A new profile on an Arabic system opens onboarding in Arabic.
        ASSERT_EQ(nivora.root()->page(), AppRoot::Page::onboarding);
        expectRightToLeft(nivora, "onboarding");

        click(named(nivora.window(), ar("createPlan")));
        click(named(nivora.window(), ar("continue")));

        // The plans section opens with the builder over it.
        ASSERT_TRUE(eventually([&] { return nivora.root()->page() == AppRoot::Page::shell; }));
        EXPECT_EQ(nivora.shell()->section(), AppSection::plans);
        QWidget *builder = nullptr;
        ASSERT_TRUE(eventually([&] {
            builder = nivora.window()->findChild<QWidget *>(QStringLiteral("plan-builder"));
            return builder && builder->isVisible();
        }));
        expectRightToLeft(nivora, "builder");

        // A khatma (the first type) of thirty days, one reading a day.
        EXPECT_TRUE(named<QAbstractButton>(builder, ar("khatma"))->isChecked());
        auto *days = object<QLineEdit>(builder, QStringLiteral("plan-days"));
        click(days);
        QTest::keyClick(days, Qt::Key_A, Qt::ControlModifier);
        typeText(days, QStringLiteral("30"));
        for (int step = 1; step <= 3; ++step) {
            click(object(builder, QStringLiteral("step-primary")));
            ASSERT_EQ(object(builder, QStringLiteral("step-primary"))->accessibleName(),
                      ar(step == 3 ? "createPlan" : "continue"));
        }
        EXPECT_TRUE(object<QLabel>(builder, QStringLiteral("plan-summary-layout-title"))
                        ->text()
                        .startsWith(QStringLiteral("30 × 1 = 30")));
        click(object(builder, QStringLiteral("step-primary")));

        // The new plan opens in the reader at its first day.
        ASSERT_TRUE(eventually([&] { return nivora.controller().session().section == AppSection::reader; }, 120s));
        ASSERT_TRUE(eventually([&] { return !nivora.window()->findChild<QWidget *>(QStringLiteral("plan-builder")); }));
        ASSERT_TRUE(nivora.controller().session().readerPlanId.has_value());
        planId = *nivora.controller().session().readerPlanId;
        EXPECT_EQ(nivora.controller().session().unitIndex, 0);
        EXPECT_EQ(nivora.controller().readerUnits().size(), 30u);
        auto *reader = qobject_cast<ReaderScreen *>(nivora.shell()->currentScreen());
        ASSERT_NE(reader, nullptr);
        expectRightToLeft(nivora, "reader");

        // Three sections read: the next unit lies to the left.
        for (int read = 1; read <= 3; ++read) {
            press(Qt::Key_Left, reader->pager());
            ASSERT_TRUE(eventually([&] { return nivora.controller().session().unitIndex == read; }));
        }
        EXPECT_EQ(nivora.controller().plans().front().progress().completedIndexes.size(), 3u);
        nivora.quit();
    }

    // The next run reopens the reader at the fourth day of the same plan.
    RunningNivora nivora(profile);
    ASSERT_EQ(nivora.root()->page(), AppRoot::Page::shell);
    EXPECT_EQ(nivora.shell()->section(), AppSection::reader);
    EXPECT_EQ(nivora.controller().session().readerPlanId, planId);
    EXPECT_EQ(nivora.controller().session().unitIndex, 3);
    EXPECT_NE(qobject_cast<ReaderScreen *>(nivora.shell()->currentScreen()), nullptr);
    expectRightToLeft(nivora, "reader after the restart");

    click(named(nivora.shell()->navigationRail(), ar("home")));
    ASSERT_EQ(nivora.shell()->section(), AppSection::home);
    const AppNumerals numerals(nivora.controller().session().numeralSystem);
    auto *count = object<QLabel>(nivora.window(), QStringLiteral("home-plan-count"));
    EXPECT_TRUE(count->text().startsWith(numerals.format(QStringLiteral("3 / 30")))) << count->text().toStdString();
    expectRightToLeft(nivora, "home after the restart");
}

} // namespace
} // namespace nivora
