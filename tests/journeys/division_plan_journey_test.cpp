// A division plan of 30 × 2 × 8 made in the wizard with Indian numerals,
// read at each of its levels through the reader's level segments, then
// reset from the plans screen.

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTimer>

#include <gtest/gtest.h>

#include "journeys/journey_fixture.h"
#include "l10n/app_numerals.h"
#include "l10n/app_strings.h"
#include "support/qt/qt_printers.h"
#include "support/qt/type_text.h"
#include "ui/shell/app_root.h"
#include "ui/shell/app_shell.h"

namespace nivora {
namespace {

using namespace test;
using namespace std::chrono_literals;

// Counts leaves, the sections of the deepest level, whichever level the reader shows. Without an
// open plan it gives 0.
std::size_t completedLeaves(AppController &controller)
{
    return controller.readerPlan() ? controller.readerPlan()->progress().completedIndexes.size() : 0;
}

// The steps build on each other: the numerals must be set before the wizard opens, and the reset
// expects the progress left by the reading loop.
TEST(DivisionPlanJourney, ThirtyByTwoByEightInIndianNumeralsReadAtEachLevelThenReset)
{
    JourneyProfile profile;
    RunningNivora nivora(profile, {.systemLocale = QLocale(QLocale::English, QLocale::UnitedKingdom)});
    ASSERT_EQ(nivora.root()->page(), AppRoot::Page::onboarding);
    click(named(nivora.window(), en("continue")));
    ASSERT_TRUE(eventually([&] { return nivora.root()->page() == AppRoot::Page::shell; }));

    // Indian numerals from the settings.
    click(named(nivora.shell()->navigationRail(), en("settings")));
    click(object(nivora.window(), QStringLiteral("numerals-indian")));
    // Stops here on failure, because the digits expected in the later texts depend on this
    // setting.
    ASSERT_EQ(nivora.controller().session().numeralSystem, NumeralSystem::indian);

    // The wizard: a division plan with three levels, the last typed in
    // Indian digits.
    click(named(nivora.shell()->navigationRail(), en("plans")));
    click(object(nivora.window(), QStringLiteral("plans-add")));
    QWidget *builder = object(nivora.window(), QStringLiteral("plan-builder"));
    click(object(builder, QStringLiteral("plan-type-nivora")));
    EXPECT_EQ(object<QLineEdit>(builder, QStringLiteral("nivora-level-count-0"))->text(), QStringLiteral("٣٠"));
    // The wizard starts with one level of 30, so two additions create the levels with index 1 and
    // 2.
    click(object(builder, QStringLiteral("nivora-add-level")));
    click(object(builder, QStringLiteral("nivora-add-level")));
    auto *third = object<QLineEdit>(builder, QStringLiteral("nivora-level-count-2"));
    click(third);
    // Selects the count already in the field, so that the typed digit replaces it instead of being
    // appended.
    QTest::keyClick(third, Qt::Key_A, Qt::ControlModifier);
    typeText(third, QStringLiteral("٨"));
    // The suggested name follows the count, so 8 becomes an eighth.
    EXPECT_EQ(object<QLineEdit>(builder, QStringLiteral("nivora-level-name-2"))->text(), en("eighthName"));
    // Three presses lead to the summary; the fourth, below, creates the plan.
    for (int step = 1; step <= 3; ++step)
        click(object(builder, QStringLiteral("step-primary")));
    EXPECT_EQ(object<QLabel>(builder, QStringLiteral("plan-summary-layout-title"))->text(),
              QStringLiteral("٣٠ Part × ٢ Half × ٨ Eighth = ٤٨٠ sections"));
    click(object(builder, QStringLiteral("step-primary")));

    // Creating the plan runs the engine, hence the long limit. Waiting for the builder to be gone
    // as well keeps the next clicks from landing on it.
    ASSERT_TRUE(eventually(
        [&] {
            return nivora.controller().session().section == AppSection::reader
                   && !nivora.window()->findChild<QWidget *>(QStringLiteral("plan-builder"));
        },
        300s));
    ASSERT_TRUE(nivora.controller().readerPlan().has_value());
    // A copy, because the id is needed for finding the card after the reader has been left.
    const SavedPlan plan = *nivora.controller().readerPlan();
    EXPECT_EQ(plan.levelCounts(), (std::vector<int>{30, 2, 8}));
    EXPECT_EQ(nivora.controller().displayPlanName(plan), QStringLiteral("Division plan ٣٠×٢×٨"));

    // The level segments, labelled in Indian digits, each page through
    // its own sections; reading one marks its leaves.
    struct Level {
        int index;
        std::size_t units;
        // Units times leaves per unit is 480 at every level: 480 × 1, 60 × 8 and 30 × 16.
        std::size_t leavesPerUnit;
    };
    std::size_t read = 0;
    // Runs from the finest level to the coarsest. Reading the first leaf gives 1; the first half
    // then starts at 1 / 8 = 0 and brings the count to 8; the first part starts at 8 / 16 = 0 and
    // brings it to 16.
    for (const Level level : {Level{2, 480, 1}, Level{1, 60, 8}, Level{0, 30, 16}}) {
        SCOPED_TRACE(level.index);
        click(object(nivora.window(), QStringLiteral("reader-plan-level-%1").arg(level.index)));
        ASSERT_TRUE(eventually([&] { return nivora.controller().readerUnits().size() == level.units; }));
        EXPECT_EQ(nivora.controller().readerPlanLevelIndex(), level.index);
        // The unread section of this level that follows what was read.
        const int start = static_cast<int>(read / level.leavesPerUnit);
        ASSERT_EQ(nivora.controller().session().unitIndex, start);
        click(object(nivora.window(), QStringLiteral("reader-next")));
        ASSERT_TRUE(eventually([&] { return nivora.controller().session().unitIndex == start + 1; }));
        // The count is the end of the unit just read, not a sum, since leaves read at a finer
        // level are not counted twice: 1 and then a half of 8 gives 8, not 9.
        read = (static_cast<std::size_t>(start) + 1) * level.leavesPerUnit;
        EXPECT_EQ(completedLeaves(nivora.controller()), read);
    }

    // Reset from the plans screen, through the card's menu.
    click(named(nivora.shell()->navigationRail(), en("plans")));
    QWidget *card = object(nivora.window(), QStringLiteral("plan-card-") + QString::fromStdString(plan.id()));
    const AppNumerals indian(NumeralSystem::indian);
    EXPECT_TRUE(object<QLabel>(card, QStringLiteral("plan-count"))->text().contains(indian.format(QStringLiteral("16 / 480"))));
    // Queued before the click that opens the menu, because a menu running its own event loop would
    // hold up that click until it closes. The timer then fires while the menu is open.
    QTimer::singleShot(0, [] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        // Without an open menu nothing is clicked, and the wait for empty progress below fails.
        if (!menu)
            return;
        // The action is found by object name, so its label may change, and is clicked at its place
        // in the menu as a user would.
        for (QAction *action : menu->actions())
            if (action->objectName() == QStringLiteral("plan-reset"))
                QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, menu->actionGeometry(action).center());
    });
    click(object(card, QStringLiteral("plan-menu")));
    ASSERT_TRUE(eventually([&] { return nivora.controller().plans().front().progress().completedIndexes.empty(); }));
    // Looked up again so that the check does not depend on the earlier card surviving the reset.
    card = object(nivora.window(), QStringLiteral("plan-card-") + QString::fromStdString(plan.id()));
    EXPECT_TRUE(object<QLabel>(card, QStringLiteral("plan-count"))->text().contains(indian.format(QStringLiteral("0 / 480"))));
}

} // namespace
} // namespace nivora
