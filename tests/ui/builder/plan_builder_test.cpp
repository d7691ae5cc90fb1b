// The plan builder on the shipped content with the real controller and
// executor: defaults, plan types and their checks, level names that follow
// the counts, the summary, what is sent to the controller, a full plan
// created by keyboard alone and a generation that fails.

#include <cstdlib>

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include "screen_fixture.h"
#include "state/controller/controller_test_support.h"
#include "support/qt/qt_printers.h"
#include "support/qt/wait_for_task.h"
#include "ui/builder/plan_builder_screen.h"

using namespace nivora;
using namespace nivora::test;
using namespace std::chrono_literals;

namespace {

// Gives each test a builder screen on a real English controller with a new profile. Tests drive
// the screen by object names and then read its widgets, its creation request or the controller;
// the signal handlers collect what the screen reports in messages and closed, which the slow tests
// poll while a plan is made.
class PlanBuilder : public testing::Test {
protected:
    void SetUp() override
    {
        useInterfaceFonts();
        ASSERT_TRUE(profile.isValid());
        controller = startController(profile, QStringLiteral("en"));
        open();
    }
    void TearDown() override
    {
        // The screen was built on a reference to the controller, so the window that owns the
        // screen has to go before the controller is stopped.
        window.reset();
        stopController(controller);
    }

    void open()
    {
        window = std::make_unique<QWidget>();
        window->resize(1000, 900);
        screen = new PlanBuilderScreen(*controller, window.get());
        screen->setGeometry(window->rect());
        // Neither connection has a context object, so both last until the screen is destroyed.
        // TearDown destroys it while the fixture's members still exist.
        QObject::connect(screen, &PlanBuilderScreen::messageShown,
                         [this](const QString &text) { messages.append(text); });
        QObject::connect(screen, &PlanBuilderScreen::closed, [this] { closed = true; });
        window->show();
        // QApplication::focusWidget() names a widget only while a window of the application is
        // active, and the keyboard tests send their keys to it.
        QApplication::setActiveWindow(window.get());
        screen->setFocus();
    }

    template <typename T = QWidget>
    T *get(const QString &name)
    {
        return child<T>(screen, name);
    }
    QLineEdit *edit(const QString &name) { return get<QLineEdit>(name); }
    void click(const QString &name) { QTest::mouseClick(get<QAbstractButton>(name), Qt::LeftButton); }
    // Expected texts come from the English string table, matching the language SetUp starts with,
    // so a reworded string does not break these checks.
    QString t(const QString &key) const { return AppStrings::forLocale(u"en").t(key); }
    void type(const QString &name, const QString &text)
    {
        QLineEdit *field = edit(name);
        field->setFocus();
        typeOver(field, text);
    }

    QTemporaryDir profile;
    std::unique_ptr<AppController> controller;
    std::unique_ptr<QWidget> window;
    PlanBuilderScreen *screen = nullptr;
    QStringList messages;
    bool closed = false;
};

TEST_F(PlanBuilder, NewBuilderShowsItsDefaults)
{
    EXPECT_EQ(screen->currentStep(), 0);
    EXPECT_TRUE(get<QAbstractButton>(QStringLiteral("plan-type-khatma"))->isChecked());
    EXPECT_EQ(edit(QStringLiteral("plan-days"))->text(), QStringLiteral("7"));
    EXPECT_EQ(edit(QStringLiteral("plan-sessions"))->text(), QStringLiteral("1"));
    EXPECT_EQ(edit(QStringLiteral("plan-sessions"))->accessibleName(), t(QStringLiteral("readingsPerDay")));
    // The level row is filled in although the khatma type is chosen, so switching to a division
    // plan starts from 30 parts.
    EXPECT_EQ(edit(QStringLiteral("nivora-level-count-0"))->text(), QStringLiteral("30"));
    EXPECT_EQ(edit(QStringLiteral("nivora-level-name-0"))->text(), t(QStringLiteral("partName")));
    // The only level has no remove button, so a division cannot lose its last level. findChild is
    // used because a missing widget is the expected result here.
    EXPECT_EQ(screen->findChild<QWidget *>(QStringLiteral("nivora-remove-level-0")), nullptr);
    EXPECT_TRUE(get<QAbstractButton>(QStringLiteral("range-full"))->isChecked());
    EXPECT_TRUE(get<QCheckBox>(QStringLiteral("activate-plan"))->isChecked());
    EXPECT_FALSE(get<QAbstractButton>(QStringLiteral("step-previous"))->isVisible());
    EXPECT_EQ(get<QPushButton>(QStringLiteral("step-primary"))->text(), t(QStringLiteral("continue")));
    // One card per ready plan, none added yet.
    EXPECT_EQ(screen->findChildren<QWidget *>(QStringLiteral("ready-plan-card")).size(),
              static_cast<qsizetype>(controller->readyPlans().size()));
}

TEST_F(PlanBuilder, PrayerPlanNeedsAnEvenNumberOfRakats)
{
    // Choosing a type puts its own defaults into the number fields, 29 and 8 here, and gives the
    // second field the accessible name of what it now counts.
    click(QStringLiteral("plan-type-prayer"));
    EXPECT_EQ(edit(QStringLiteral("plan-days"))->text(), QStringLiteral("29"));
    EXPECT_EQ(edit(QStringLiteral("plan-sessions"))->text(), QStringLiteral("8"));
    EXPECT_EQ(edit(QStringLiteral("plan-sessions"))->accessibleName(), t(QStringLiteral("rakats")));

    // Seven is positive but odd, so only the rule on even numbers can refuse it. The page stays on
    // its step, and the error appears both as a label and as the field's accessible description,
    // where assistive technology finds it.
    type(QStringLiteral("plan-sessions"), QStringLiteral("7"));
    click(QStringLiteral("step-primary"));
    EXPECT_EQ(screen->currentStep(), 0);
    EXPECT_EQ(get<QLabel>(QStringLiteral("plan-sessions-error"))->text(), t(QStringLiteral("evenRakats")));
    EXPECT_EQ(edit(QStringLiteral("plan-sessions"))->accessibleDescription(), t(QStringLiteral("evenRakats")));

    // The rakats still hold 7, so both fields are wrong at once and each has to carry its own
    // error.
    type(QStringLiteral("plan-days"), QStringLiteral("0"));
    click(QStringLiteral("step-primary"));
    EXPECT_EQ(edit(QStringLiteral("plan-days"))->accessibleDescription(), t(QStringLiteral("positiveNumber")));

    type(QStringLiteral("plan-days"), QStringLiteral("29"));
    type(QStringLiteral("plan-sessions"), QStringLiteral("8"));
    // The description is checked before the button is pressed again: typing a valid number is
    // enough to clear the error.
    EXPECT_TRUE(edit(QStringLiteral("plan-sessions"))->accessibleDescription().isEmpty());
    click(QStringLiteral("step-primary"));
    EXPECT_EQ(screen->currentStep(), 1);

    // The fields hold 29 and 8, the prayer defaults, so this shows that a change of type brings
    // back 7 and 1.
    click(QStringLiteral("step-0"));
    click(QStringLiteral("plan-type-khatma"));
    EXPECT_EQ(edit(QStringLiteral("plan-days"))->text(), QStringLiteral("7"));
    EXPECT_EQ(edit(QStringLiteral("plan-sessions"))->text(), QStringLiteral("1"));
}

TEST_F(PlanBuilder, LevelNamesFollowTheCountUntilEdited)
{
    click(QStringLiteral("plan-type-nivora"));
    EXPECT_TRUE(get(QStringLiteral("nivora-levels"))->isVisible());
    // A division plan takes its days from the levels, so the days field gives way to them.
    EXPECT_FALSE(edit(QStringLiteral("plan-days"))->isVisible());
    // While the name is untouched it is derived from the count: 4 gives the quarter name and 60
    // the hizb name. Once a name has been typed, a new count leaves it alone, as the return to 4
    // shows.
    type(QStringLiteral("nivora-level-count-0"), QStringLiteral("4"));
    EXPECT_EQ(edit(QStringLiteral("nivora-level-name-0"))->text(), t(QStringLiteral("quarterName")));
    type(QStringLiteral("nivora-level-count-0"), QStringLiteral("60"));
    EXPECT_EQ(edit(QStringLiteral("nivora-level-name-0"))->text(), t(QStringLiteral("hizbName")));
    type(QStringLiteral("nivora-level-name-0"), QStringLiteral("Station"));
    type(QStringLiteral("nivora-level-count-0"), QStringLiteral("4"));
    EXPECT_EQ(edit(QStringLiteral("nivora-level-name-0"))->text(), QStringLiteral("Station"));

    // Two spaces are not empty text but count as no name, so the step is not left.
    type(QStringLiteral("nivora-level-name-0"), QStringLiteral("  "));
    click(QStringLiteral("step-primary"));
    EXPECT_EQ(screen->currentStep(), 0);
    EXPECT_EQ(edit(QStringLiteral("nivora-level-name-0"))->accessibleDescription(),
              t(QStringLiteral("levelNameRequired")));
}

TEST_F(PlanBuilder, RemovingALevelRenamesTheNextUnlessEdited)
{
    click(QStringLiteral("plan-type-nivora"));
    click(QStringLiteral("nivora-add-level"));
    EXPECT_EQ(edit(QStringLiteral("nivora-level-count-1"))->text(), QStringLiteral("2"));
    EXPECT_EQ(edit(QStringLiteral("nivora-level-name-1"))->text(), t(QStringLiteral("halfName")));
    // Only the count is typed, so the name stays a derived one. When level 0 goes, this row moves
    // up to index 0, keeps its 3 and is named as a third.
    type(QStringLiteral("nivora-level-count-1"), QStringLiteral("3"));
    click(QStringLiteral("nivora-remove-level-0"));
    // Lets events posted by the removal run before the rows are looked up under their new numbers.
    QApplication::processEvents();
    EXPECT_EQ(edit(QStringLiteral("nivora-level-count-0"))->text(), QStringLiteral("3"));
    EXPECT_EQ(edit(QStringLiteral("nivora-level-name-0"))->text(), t(QStringLiteral("thirdName")));
    EXPECT_EQ(screen->findChild<QWidget *>(QStringLiteral("nivora-remove-level-0")), nullptr);

    // The same removal with a typed name: "Portion" has to move up with its row and not be
    // replaced by a name derived from the count.
    click(QStringLiteral("nivora-add-level"));
    type(QStringLiteral("nivora-level-name-1"), QStringLiteral("Portion"));
    click(QStringLiteral("nivora-remove-level-0"));
    QApplication::processEvents();
    EXPECT_EQ(edit(QStringLiteral("nivora-level-name-0"))->text(), QStringLiteral("Portion"));
}

TEST_F(PlanBuilder, SummaryAndRequestOfADivisionPlan)
{
    click(QStringLiteral("plan-type-nivora"));
    click(QStringLiteral("nivora-add-level"));
    click(QStringLiteral("nivora-add-level"));
    type(QStringLiteral("nivora-level-count-2"), QStringLiteral("4"));
    // Going straight to the last step leaves the range and the settings untouched, so the request
    // below must carry the full text and the controller's own settings.
    click(QStringLiteral("step-3"));
    EXPECT_EQ(screen->currentStep(), 3);
    EXPECT_EQ(get<QLabel>(QStringLiteral("plan-summary-layout-title"))->text(),
              QStringLiteral("30 Part × 2 Half × 4 Quarter = 240 sections"));
    EXPECT_EQ(get<QLabel>(QStringLiteral("plan-summary-layout-subtitle"))->text(), t(QStringLiteral("fullQuran")));
    EXPECT_EQ(get<QLabel>(QStringLiteral("plan-summary-type-subtitle"))->text(), t(QStringLiteral("nivoraPlan")));
    EXPECT_EQ(get<QPushButton>(QStringLiteral("step-primary"))->text(), t(QStringLiteral("createPlan")));

    PlanCreationRequest request = screen->creationRequest();
    // No name was typed, so one is made from the counts.
    EXPECT_EQ(request.name, QStringLiteral("Division plan 30×2×4"));
    EXPECT_EQ(request.type, PlanType::nivora);
    // These do not come from the hidden number fields, which would give 7 and 1. They match the
    // first two level counts, 30 and 2.
    EXPECT_EQ(request.days, 30);
    EXPECT_EQ(request.sessionsPerDay, 2);
    EXPECT_EQ(request.levelCounts, (std::vector<int>{30, 2, 4}));
    EXPECT_EQ(request.levelLabels, (std::vector<QString>{QStringLiteral("Part"), QStringLiteral("Half"),
                                                         QStringLiteral("Quarter")}));
    EXPECT_EQ(request.range.start, kFirstAyah);
    EXPECT_EQ(request.range.end, kLastAyah);
    EXPECT_TRUE(request.activate);
    EXPECT_EQ(request.settings, controller->settings());

    click(QStringLiteral("step-0"));
    // The last level goes first, because removing level 1 before it would turn level 2 into level
    // 1.
    click(QStringLiteral("nivora-remove-level-2"));
    click(QStringLiteral("nivora-remove-level-1"));
    request = screen->creationRequest();
    EXPECT_EQ(request.days, 30);
    // With a single level there is no second count, and the sessions fall back to 1.
    EXPECT_EQ(request.sessionsPerDay, 1);
    EXPECT_EQ(request.name, QStringLiteral("Division plan 30"));

    click(QStringLiteral("plan-type-khatma"));
    // The typed name replaces the derived one and loses its outer spaces. Days and sessions now
    // come from the number fields again, and the levels are left out of the request although a
    // level row was filled in.
    type(QStringLiteral("plan-name"), QStringLiteral("  Ramadan "));
    request = screen->creationRequest();
    EXPECT_EQ(request.name, QStringLiteral("Ramadan"));
    EXPECT_EQ(request.days, 7);
    EXPECT_EQ(request.sessionsPerDay, 1);
    EXPECT_TRUE(request.levelCounts.empty());
}

TEST_F(PlanBuilder, DigitFieldsFollowTheNumeralSystem)
{
    click(QStringLiteral("plan-type-nivora"));
    // The change reaches a screen that is already open and rewrites the digits in its fields,
    // including the days field that a division plan hides.
    controller->setNumeralSystem(NumeralSystem::indian);
    QLineEdit *days = edit(QStringLiteral("plan-days"));
    EXPECT_EQ(days->text(), QStringLiteral("٧"));
    // The cursor stays behind the single digit when the text is replaced.
    EXPECT_EQ(days->cursorPosition(), 1);
    EXPECT_EQ(edit(QStringLiteral("nivora-level-count-0"))->text(), QStringLiteral("٣٠"));
    // A Western digit typed under the other numeral system is shown in that system and still read
    // as four, as the quarter name proves. The derived plan name uses the same digits.
    type(QStringLiteral("nivora-level-count-0"), QStringLiteral("4"));
    EXPECT_EQ(edit(QStringLiteral("nivora-level-count-0"))->text(), QStringLiteral("٤"));
    EXPECT_EQ(edit(QStringLiteral("nivora-level-name-0"))->text(), t(QStringLiteral("quarterName")));
    EXPECT_EQ(screen->creationRequest().name, QStringLiteral("Division plan ٤"));
    controller->setNumeralSystem(NumeralSystem::arabic);
    EXPECT_EQ(edit(QStringLiteral("nivora-level-count-0"))->text(), QStringLiteral("4"));
}

TEST_F(PlanBuilder, FullQuranDivisionIsCreatedByKeyboardAndOpened)
{
    std::vector<PlanCreationPhase> phases;
    QObject::connect(screen, &PlanBuilderScreen::phaseReported,
                     [&phases](PlanCreationPhase phase) { phases.push_back(phase); });
    // Reaches the button by Tab and presses it with Space, so a button that the keyboard cannot
    // reach fails here under its own name.
    auto press = [this](const QString &name) {
        QWidget *target = get(name);
        ASSERT_TRUE(tabTo(target)) << name.toStdString();
        QTest::keyClick(target, Qt::Key_Space);
    };
    press(QStringLiteral("plan-type-nivora"));
    press(QStringLiteral("nivora-add-level"));
    EXPECT_EQ(QApplication::focusWidget(), get(QStringLiteral("nivora-add-level"))) << "the new button keeps the focus";
    press(QStringLiteral("nivora-add-level"));
    QLineEdit *third = edit(QStringLiteral("nivora-level-count-2"));
    ASSERT_TRUE(tabTo(third));
    typeOver(third, QStringLiteral("8"));
    EXPECT_EQ(edit(QStringLiteral("nivora-level-name-2"))->text(), t(QStringLiteral("eighthName")));
    press(QStringLiteral("step-primary"));
    EXPECT_EQ(screen->currentStep(), 1);
    // There is no Tab between the steps: the focus has to land on a control where Space moves on,
    // so that three presses lead from step 1 to the creation of the plan.
    for (int step = 2; step <= 3; ++step) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        EXPECT_EQ(screen->currentStep(), step);
    }
    EXPECT_EQ(get<QLabel>(QStringLiteral("plan-summary-layout-title"))->text(),
              QStringLiteral("30 Part × 2 Half × 8 Eighth = 480 sections"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    // Creation goes on after the key press, and the closed signal marks its success. If it does
    // not come in time, the collected messages are printed to tell why.
    ASSERT_TRUE(waitUntil([this] { return closed; }, 180s)) << messages.join(u'\n').toStdString();
    // Comparing the whole list requires each phase once and in this order.
    EXPECT_EQ(phases, (std::vector<PlanCreationPhase>{PlanCreationPhase::loadingAssets, PlanCreationPhase::generating,
                                                      PlanCreationPhase::saving, PlanCreationPhase::opening}));
    ASSERT_FALSE(controller->plans().empty());
    const SavedPlan &plan = controller->plans().front();
    EXPECT_EQ(plan.name(), "Division plan 30×2×8");
    EXPECT_EQ(plan.levelCounts(), (std::vector<int>{30, 2, 8}));
    // The plan was made with activation left on, so it becomes the active plan as well as the one
    // open in the reader.
    EXPECT_EQ(controller->session().section, AppSection::reader);
    EXPECT_EQ(controller->session().readerPlanId, plan.id());
    EXPECT_EQ(controller->session().activePlanId, plan.id());
    // One reader unit for each section: 30 × 2 × 8 = 480.
    EXPECT_EQ(controller->readerUnits().size(), 480u);
}

TEST_F(PlanBuilder, FailedGenerationIsReportedAndKeepsTheInputs)
{
    click(QStringLiteral("step-1"));
    click(QStringLiteral("range-partial"));
    // No surah has 999 ayahs. The field accepts the number and the steps can still be changed, so
    // the error shows up only when the plan is generated.
    type(QStringLiteral("start-ayah"), QStringLiteral("999"));
    click(QStringLiteral("step-0"));
    type(QStringLiteral("plan-name"), QStringLiteral("Kept"));
    click(QStringLiteral("step-3"));
    click(QStringLiteral("step-primary"));
    ASSERT_TRUE(waitUntil([this] { return !messages.isEmpty(); }, 120s));
    EXPECT_TRUE(messages.front().startsWith(t(QStringLiteral("planGenerationFailed")) + QStringLiteral(": ")))
        << messages.front().toStdString();
    // The 2 is the length of the colon and space, so a reason must follow the general text.
    EXPECT_GT(messages.front().size(), t(QStringLiteral("planGenerationFailed")).size() + 2);
    EXPECT_FALSE(closed);
    // A new plan is found at the front of the list, as the keyboard test shows, so a saved "Kept"
    // would be seen there.
    EXPECT_TRUE(controller->plans().empty() || controller->plans().front().name() != "Kept");
    EXPECT_EQ(screen->currentStep(), 3);
    EXPECT_EQ(edit(QStringLiteral("start-ayah"))->text(), QStringLiteral("999"));
    EXPECT_EQ(edit(QStringLiteral("plan-name"))->text(), QStringLiteral("Kept"));
    EXPECT_TRUE(get<QAbstractButton>(QStringLiteral("range-partial"))->isChecked());
    // With the inputs kept and the button enabled again, the ayah can be corrected and the
    // creation repeated at once.
    EXPECT_TRUE(get<QPushButton>(QStringLiteral("step-primary"))->isEnabled());
}

TEST_F(PlanBuilder, EscapeClosesThePageWhenNothingRuns)
{
    // The key needs a widget to go to, so the screen itself takes it when nothing has the focus.
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : screen, Qt::Key_Escape);
    EXPECT_TRUE(closed);
}

// Digits are left-to-right text, yet in Arabic a number starts at the right
// like every other field.
TEST(PlanBuilderFields, NumbersStartWhereThePageIsRead)
{
    useInterfaceFonts();
    for (const QString &language : {QStringLiteral("en"), QStringLiteral("ar")}) {
        const bool arabic = language == QLatin1String("ar");
        QTemporaryDir profile;
        ASSERT_TRUE(profile.isValid());
        std::unique_ptr<AppController> controller = startController(profile, language);
        // The direction belongs to the whole application, so it is set before the screen is built
        // and put back after each language.
        QApplication::setLayoutDirection(arabic ? Qt::RightToLeft : Qt::LeftToRight);
        {
            // The inner block destroys the window and its screen before the controller is stopped,
            // the same order as in TearDown.
            QWidget window;
            window.resize(1000, 900);
            auto *screen = new PlanBuilderScreen(*controller, &window);
            screen->setGeometry(window.rect());
            window.show();
            // The khatma plan's days, then a division plan's first count.
            for (const QString &name : {QStringLiteral("plan-days"), QStringLiteral("nivora-level-count-0")}) {
                // The count field is visible only in a division plan, and choosing that type hides
                // the days field, so the days have to be measured first.
                if (name.startsWith(QLatin1String("nivora")))
                    QTest::mouseClick(child<QAbstractButton>(screen, QStringLiteral("plan-type-nivora")),
                                      Qt::LeftButton);
                QApplication::processEvents();
                auto *field = child<QLineEdit>(screen, name);
                ASSERT_TRUE(field->isVisible()) << name.toStdString();
                // Where the digits are drawn: the columns inside the frame
                // that differ from the field's background.
                const QImage image = field->grab().toImage();
                // The number is short and stands near one edge, so the centre of the field shows
                // plain background.
                const QColor background = image.pixelColor(image.width() / 2, image.height() / 2);
                int first = -1;
                int last = -1;
                // Six columns at each side are skipped so that the frame is not taken for a digit,
                // and only the middle third of the height is searched: rows 10 to 19 in a field 30
                // pixels high.
                for (int x = 6; x < image.width() - 6; ++x) {
                    for (int y = image.height() / 3; y < image.height() * 2 / 3; ++y) {
                        const QColor pixel = image.pixelColor(x, y);
                        // Lightness runs from 0 to 255, so a difference above 60 ignores faint
                        // shades. One such pixel marks the column, and the search moves on to the
                        // next.
                        if (std::abs(pixel.lightness() - background.lightness()) > 60) {
                            first = first < 0 ? x : first;
                            last = x;
                            break;
                        }
                    }
                }
                // Without any digit found, first would still be -1 and pass for a number at the
                // left.
                ASSERT_GE(first, 0) << name.toStdString();
                // The leftmost digit column decides. In a field 200 pixels wide, 12 lies in the
                // left half, as English needs, and 170 in the right half, as Arabic needs; there
                // the whole number has to be right of the centre.
                EXPECT_EQ(first > image.width() / 2, arabic) << language.toStdString() << ' ' << name.toStdString()
                                                             << ": drawn from " << first << " to " << last << " in "
                                                             << image.width();
            }
        }
        QApplication::setLayoutDirection(Qt::LeftToRight);
        stopController(controller);
    }
}

} // namespace
