/*
 * Checks the display of a long operation at three levels: the indicator widget, the phrase
 * animation inside it, and the modal dialog that runs a coroutine behind it. Animation tests put
 * in a manual timer, so that each fire() is one step and no real time passes. Dialog tests that
 * inspect the open dialog hold their operation at a shared gate: they start the task, find the
 * dialog, then open the gate and wait for the task. Opening the gate has to come before that wait,
 * as the operation cannot end until then.
 */
#include <cmath>

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QPointer>
#include <QTest>

#include "engine/errors.h"
#include "support/qt/qt_printers.h"
#include "support/qt/wait_for_task.h"
#include "ui/widgets/long_operation.h"
#include "ui/widgets/progress_indicators.h"

namespace nivora {
namespace {

AppStrings english()
{
    return AppStrings::forLocale(QStringView(u"en"));
}

// A reported value with the bar fraction and the text expected for it. A missing value means that
// the progress is unknown, which gives a busy bar and an empty percentage.
struct ProgressCase {
    std::optional<double> value;
    std::optional<double> bar; // none: indeterminate
    const char *percentage;
};

void PrintTo(const ProgressCase &c, std::ostream *out)
{
    *out << (c.value ? std::to_string(*c.value) : std::string("none"));
}

class ProgressTable : public ::testing::TestWithParam<ProgressCase> {};

TEST_P(ProgressTable, BarAndPercentageFollowTheClampedValue)
{
    const ProgressCase &c = GetParam();
    LongOperationIndicator indicator(english(), AppNumerals(), LongOperationProgress{c.value, std::nullopt});
    EXPECT_EQ(indicator.percentageText(), QString::fromUtf8(c.percentage));
    const std::optional<double> bar = indicator.progressBar()->fraction();
    // Asserted, not just expected: the branch below dereferences both optionals and may do so only
    // when both hold a value.
    ASSERT_EQ(bar.has_value(), c.bar.has_value());
    if (c.bar)
        EXPECT_DOUBLE_EQ(*bar, *c.bar);
    else
        EXPECT_EQ(indicator.progressBar()->maximum(), 0); // QProgressBar's busy state
}

// 1.7 and -0.2 lie outside the range and end at its bounds. 0.125 is 12.5 percent and becomes 13,
// where rounding to even would give 12. The bar keeps the unrounded fraction, so only the text is
// rounded.
INSTANTIATE_TEST_SUITE_P(LongOperationIndicator, ProgressTable,
                         ::testing::Values(ProgressCase{1.7, 1.0, "100%"}, ProgressCase{-0.2, 0.0, "0%"},
                                           // halves are rounded away from zero
                                           ProgressCase{0.125, 0.125, "13%"}, ProgressCase{0.994, 0.994, "99%"},
                                           ProgressCase{0.005, 0.005, "1%"}, ProgressCase{std::nullopt, std::nullopt, ""}));

TEST(LongOperationIndicator, PercentageIsWrittenInTheSessionNumerals)
{
    LongOperationIndicator indicator(AppStrings::forLocale(QStringView(u"ar")), AppNumerals(NumeralSystem::indian),
                                     LongOperationProgress{0.42, std::nullopt});
    // The digits follow the numeral system while the percent sign stays the ASCII one behind them.
    EXPECT_EQ(indicator.percentageText(), QStringLiteral("٤٢%"));
    EXPECT_EQ(indicator.displayedTitle(), QStringLiteral("يرجى الانتظار"));
}

TEST(LongOperationIndicator, MessageReplacesTheStatusTextAndTitleDefaultsToPleaseWait)
{
    LongOperationIndicator indicator(english(), AppNumerals(), {}, std::nullopt, QStringLiteral("Saving"));
    EXPECT_EQ(indicator.displayedTitle(), QStringLiteral("Please wait"));
    EXPECT_EQ(indicator.displayedStatus(), QStringLiteral("Saving"));
    // A message in the progress comes before the status text given at construction.
    indicator.setProgress({0.5, QStringLiteral("Opening the plan...")});
    EXPECT_EQ(indicator.displayedStatus(), QStringLiteral("Opening the plan..."));
    // The message does not stick: a report without one brings "Saving" back.
    indicator.setProgress({0.6, std::nullopt});
    EXPECT_EQ(indicator.displayedStatus(), QStringLiteral("Saving"));
    indicator.setTitle(QStringLiteral("Creating"));
    EXPECT_EQ(indicator.displayedTitle(), QStringLiteral("Creating"));
}

TEST(DhikrAnimation, CountsGraphemeClustersNotCodeUnits)
{
    // "محمدًا": the tanween rides on its letter and is typed with it.
    const QString phrase9 = DhikrAnimation::phrases().at(8);
    // size() counts UTF-16 code units. A combining mark adds a unit but no character, so the count
    // must be smaller for this phrase, the ninth, at index 8.
    EXPECT_LT(DhikrAnimation::characterCount(8), phrase9.size());
    // The first phrase has one code unit per character, which lets the next test cut it with
    // left() and mid().
    EXPECT_EQ(DhikrAnimation::characterCount(0), DhikrAnimation::phrases().at(0).size());
    EXPECT_EQ(DhikrAnimation::phrases().size(), 14);
}

TEST(DhikrAnimation, TypesThenErasesFromTheStartWithThePartTimings)
{
    using std::chrono::milliseconds;
    LongOperationIndicator indicator(english(), AppNumerals());
    // Shared with the indicator, so the test can read the pending delay and fire the ticks itself.
    auto timer = std::make_shared<ManualAnimationTimer>();
    indicator.setAnimationTimer(timer);
    EXPECT_FALSE(timer->isActive()); // nothing before the indicator is shown
    // The blank state is one space and not an empty string, here as well as after the last
    // character is erased.
    EXPECT_EQ(indicator.dhikrText(), QStringLiteral(" "));

    indicator.show();
    ASSERT_TRUE(timer->isActive());
    // Showing the indicator starts the timer, with a pause before the first character.
    EXPECT_EQ(timer->pendingDelay(), milliseconds(250));

    const QString phrase = DhikrAnimation::phrases().at(0); // "سبحان الله."
    const int length = DhikrAnimation::characterCount(0);
    // Each tick types one character and then sets the delay to the next tick. With 11 characters,
    // ticks 1 to 10 leave 90 ms, and the 11th leaves the 250 ms for which the full phrase stands.
    for (int typed = 1; typed <= length; ++typed) {
        ASSERT_TRUE(timer->fire());
        EXPECT_EQ(indicator.dhikrText(), phrase.left(typed));
        EXPECT_EQ(timer->pendingDelay(), milliseconds(typed < length ? 90 : 250)) << typed;
    }
    EXPECT_EQ(indicator.animation().phase(), DhikrAnimationPhase::completed);
    ASSERT_TRUE(timer->fire()); // completed -> erasing, nothing changes yet
    EXPECT_EQ(indicator.dhikrText(), phrase);
    EXPECT_EQ(timer->pendingDelay(), milliseconds(55));
    // The same pattern backwards: 55 ms between characters, and 300 ms of blank once the last one
    // is gone.
    for (int erased = 1; erased <= length; ++erased) {
        ASSERT_TRUE(timer->fire());
        // Erasing takes characters from the start of the phrase.
        EXPECT_EQ(indicator.dhikrText(), erased < length ? phrase.mid(erased) : QStringLiteral(" "));
        EXPECT_EQ(timer->pendingDelay(), milliseconds(erased < length ? 55 : 300)) << erased;
    }
    // This tick only moves on to the next phrase; its first character comes with the tick after. A
    // phrase of 11 characters thus takes 11 + 1 + 11 + 1 = 24 ticks.
    ASSERT_TRUE(timer->fire());
    EXPECT_EQ(indicator.animation().phraseIndex(), 1);
    EXPECT_EQ(indicator.animation().phase(), DhikrAnimationPhase::typing);
    EXPECT_EQ(timer->pendingDelay(), milliseconds(90));
    ASSERT_TRUE(timer->fire());
    EXPECT_EQ(indicator.dhikrText(), DhikrAnimation::phrases().at(1).left(1));
}

TEST(DhikrAnimation, WrapsToTheFirstPhraseAfterTheFourteenth)
{
    LongOperationIndicator indicator(english(), AppNumerals());
    auto timer = std::make_shared<ManualAnimationTimer>();
    indicator.setAnimationTimer(timer);
    indicator.show();
    QList<int> order{0};
    int ticks = 0;
    // Sixteen entries are the fourteen phrases and the first two again, enough to see the wrap.
    // The limit on ticks ends the loop if the phrase index stops changing.
    while (order.size() < 16 && ticks < 10000) {
        ASSERT_TRUE(timer->fire());
        ++ticks;
        if (indicator.animation().phraseIndex() != order.last())
            order.append(indicator.animation().phraseIndex());
    }
    EXPECT_EQ(order, (QList<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 0, 1}));
    // The loop ends on the very tick that changed the phrase, so both counters must have been
    // reset in that step.
    EXPECT_EQ(indicator.animation().typed(), 0);
    EXPECT_EQ(indicator.animation().erased(), 0);
}

TEST(DhikrAnimation, TimerStopsWhenTheIndicatorGoesAway)
{
    // Declared outside the block so that the timer outlives the indicator and can be examined
    // after it.
    auto timer = std::make_shared<ManualAnimationTimer>();
    {
        LongOperationIndicator indicator(english(), AppNumerals());
        indicator.setAnimationTimer(timer);
        indicator.show();
        ASSERT_TRUE(timer->fire());
        indicator.hide();
        EXPECT_FALSE(timer->isActive());
        indicator.show();
        EXPECT_TRUE(timer->isActive());
        // Shown again after one typed character, it waits the delay between characters and not the
        // longer pause that precedes the first.
        EXPECT_EQ(timer->pendingDelay(), DhikrAnimation::typingDelay);
    }
    // The indicator was still visible when the block ended, so here its destruction has to stop
    // the timer, not hide().
    EXPECT_FALSE(timer->isActive());
    EXPECT_FALSE(timer->fire()); // a late tick does nothing
}

// Accessibility updates seen while a test runs.
QStringList *seenValueChanges = nullptr;

// Qt takes a plain function pointer as update handler, which cannot capture, so the list is
// reached through the global pointer. While that is null, nothing is recorded.
void recordEvent(QAccessibleEvent *event)
{
    if (!seenValueChanges || event->type() != QAccessible::ValueChanged)
        return;
    // The check of the event type above is what makes this cast valid.
    const auto *change = static_cast<QAccessibleValueChangeEvent *>(event);
    QAccessibleInterface *target = event->accessibleInterface();
    // Written as name=value, for example "Creating the plan=25%".
    seenValueChanges->append((target ? target->text(QAccessible::Name) : QString()) + QLatin1Char('=') +
                             change->value().toString());
}

TEST(LongOperationIndicator, IsALiveRegionNamedByTheTitleAndValuedWithThePercentage)
{
    QStringList changes;
    seenValueChanges = &changes;
    // Installing returns the handler in place before, which is kept to be put back at the end.
    QAccessible::UpdateHandler previous = QAccessible::installUpdateHandler(recordEvent);

    LongOperationIndicator indicator(english(), AppNumerals(), {}, QStringLiteral("Creating the plan"));
    indicator.show();
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(&indicator);
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->role(), QAccessible::ProgressBar);
    EXPECT_EQ(accessible->text(QAccessible::Name), QStringLiteral("Creating the plan"));
    // No progress is known yet, so the value is an empty text and, below, an invalid variant
    // instead of 0.
    EXPECT_EQ(accessible->text(QAccessible::Value), QString());
    ASSERT_NE(accessible->valueInterface(), nullptr);
    EXPECT_FALSE(accessible->valueInterface()->currentValue().isValid());

    indicator.setProgress({0.25, std::nullopt});
    indicator.setProgress({0.25, QStringLiteral("Saving")}); // same value: nothing new to announce
    indicator.setProgress({0.5, std::nullopt});
    EXPECT_EQ(accessible->text(QAccessible::Value), QStringLiteral("50%"));
    EXPECT_EQ(accessible->valueInterface()->currentValue().toInt(), 50);
    // Without a title of its own the indicator falls back to the default one, and the accessible
    // name must follow.
    indicator.setTitle(std::nullopt);
    EXPECT_EQ(accessible->text(QAccessible::Name), QStringLiteral("Please wait"));

    // Both are undone while the local list still exists, because the handler writes to it through
    // the pointer.
    QAccessible::installUpdateHandler(previous);
    seenValueChanges = nullptr;
    // Qt delivers the announcements only while assistive technology is
    // active, which the offscreen platform never is.
    if (QAccessible::isActive()) {
        EXPECT_EQ(changes,
                  (QStringList{QStringLiteral("Creating the plan=25%"), QStringLiteral("Creating the plan=50%")}));
    }
}

// Waits for a visible dialog, running the event loop meanwhile, and returns null when the wait
// times out, so callers must check the result.
LongOperationDialog *openDialog()
{
    LongOperationDialog *found = nullptr;
    (void)QTest::qWaitFor([&] {
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            auto *dialog = qobject_cast<LongOperationDialog *>(widget);
            // A finished dialog does not count, so one that is just closing is not taken for the
            // new one.
            if (dialog && dialog->isVisible() && !dialog->isFinished())
                found = dialog;
        }
        return found != nullptr;
    });
    return found;
}

// Supplies a shown parent window and a closed gate, both new for each test.
class LongOperationDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        window.resize(600, 400);
        window.show();
    }

    QWidget window;
    // The operations capture a copy of this pointer, so the gate stays alive for as long as an
    // operation may wait on it.
    std::shared_ptr<OneShotGate> gate = std::make_shared<OneShotGate>();
};

TEST_F(LongOperationDialogTest, ReturnsTheResultAfterShowingReportedProgress)
{
    // A coroutine lambda reaches its captures through the lambda object, which must therefore live
    // until the coroutine ends; that is why it is moved into the call below and not left to a
    // temporary.
    auto operation = [gate = gate](LongOperationReporter report) -> QCoro::Task<QString> {
        report({0.125, QStringLiteral("Generating")});
        OneShotGate::Awaiter released{gate};
        co_await released;
        co_return QStringLiteral("plan-1");
    };
    QCoro::Task<QString> task =
        runLongOperationDialog(&window, english(), AppNumerals(), std::move(operation), {}, QStringLiteral("Status"));
    // A QPointer turns null when the dialog is deleted, so it can be tested after the task has
    // ended.
    QPointer<LongOperationDialog> dialog = openDialog();
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(dialog->isModal());
    (void)QTest::qWaitFor([&] { return dialog->indicator()->percentageText() == QStringLiteral("13%"); });
    // The wait above ignores its result; this check decides, and on failure prints the text found.
    // The reported 0.125 is 12.5 percent, rounded up.
    EXPECT_EQ(dialog->indicator()->percentageText(), QStringLiteral("13%"));
    EXPECT_EQ(dialog->indicator()->displayedStatus(), QStringLiteral("Generating"));

    gate->open();
    EXPECT_EQ(test::waitForTask(std::move(task)), QStringLiteral("plan-1"));
    // Either outcome will do, deleted or just hidden; what matters is that nothing stays on
    // screen.
    EXPECT_TRUE(!dialog || !dialog->isVisible());
}

TEST_F(LongOperationDialogTest, RefusesEscapeAndTheCloseButton)
{
    auto operation = [gate = gate](LongOperationReporter) -> QCoro::Task<int> {
        OneShotGate::Awaiter released{gate};
        co_await released;
        co_return 7;
    };
    QCoro::Task<int> task = runLongOperationDialog(&window, english(), AppNumerals(), std::move(operation));
    QPointer<LongOperationDialog> dialog = openDialog();
    ASSERT_TRUE(dialog);

    // Tries four ways a user or a caller might dismiss the dialog: the key, a close event, close()
    // and reject(). It has to stay up, since the operation still runs.
    QTest::keyClick(dialog, Qt::Key_Escape);
    EXPECT_TRUE(dialog->isVisible());
    // Sent by hand so that the test can read from the event whether it was refused.
    QCloseEvent closeEvent;
    QApplication::sendEvent(dialog, &closeEvent);
    EXPECT_FALSE(closeEvent.isAccepted());
    EXPECT_FALSE(dialog->close());
    dialog->reject();
    EXPECT_TRUE(dialog->isVisible());

    gate->open();
    EXPECT_EQ(test::waitForTask(std::move(task)), 7);
}

TEST_F(LongOperationDialogTest, RethrowsTheFailureOnceTheDialogHasClosed)
{
    QPointer<LongOperationDialog> dialog;
    // Starts as true, so the last check also fails if the expected exception never arrives.
    bool dialogOpenAtFailure = true;
    auto operation = [gate = gate](LongOperationReporter) -> QCoro::Task<int> {
        OneShotGate::Awaiter released{gate};
        co_await released;
        throw ArgumentError("Level factors must be positive.", "levels");
    };
    QCoro::Task<int> task = runLongOperationDialog(&window, english(), AppNumerals(), std::move(operation));
    dialog = openDialog();
    ASSERT_TRUE(dialog);
    gate->open();
    try {
        test::waitForTask(std::move(task));
        // Reached only when the task ends without throwing.
        ADD_FAILURE() << "the failure was swallowed";
    } catch (const ArgumentError &error) {
        EXPECT_STREQ(error.what(), "Level factors must be positive.");
        EXPECT_EQ(error.argumentName(), "levels");
        // Read inside the handler, at the moment the caller gets the exception: by then the dialog
        // must be gone already.
        dialogOpenAtFailure = dialog && dialog->isVisible();
    }
    EXPECT_FALSE(dialogOpenAtFailure);
}

TEST_F(LongOperationDialogTest, FailsWhenTheDialogIsClosedByAnythingElse)
{
    // An owner of its own, not the fixture's window, because the test destroys it in
    // mid-operation.
    auto owner = std::make_unique<QWidget>();
    owner->show();
    auto operation = [gate = gate](LongOperationReporter report) -> QCoro::Task<int> {
        OneShotGate::Awaiter released{gate};
        co_await released;
        report({1.0, std::nullopt}); // ignored: the dialog is gone
        co_return 1;
    };
    QCoro::Task<int> task = runLongOperationDialog(owner.get(), english(), AppNumerals(), std::move(operation));
    ASSERT_NE(openDialog(), nullptr);
    // Qt deletes children with their parent, so the dialog vanishes without having been finished
    // by the operation.
    owner.reset(); // takes the dialog with it
    // Lets the operation run on to its normal return of 1; the caller must get the StateError all
    // the same.
    gate->open();
    try {
        test::waitForTask(std::move(task));
        ADD_FAILURE() << "no failure";
    } catch (const StateError &error) {
        EXPECT_STREQ(error.what(), "The long operation dialog closed unexpectedly.");
    }
}

// Counts the paint events a widget receives.
class PaintCounter : public QObject {
public:
    // The counter filters the events of the widget it is given. Qt drops a filter object when it
    // is destroyed, so a counter may live for a single loop step.
    explicit PaintCounter(QWidget *widget) { widget->installEventFilter(this); }
    int paints = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        // False passes the event on, so the widget still paints.
        return false;
    }
};

TEST(LongOperationIndicator, PercentageIsPaintedWithTheBarAtEachStep)
{
    // The step after a report may keep the event loop busy: what is on the
    // screen then must be the bar and the percentage of the same value.
    LongOperationIndicator indicator(english(), AppNumerals(), LongOperationProgress{0.1, std::nullopt});
    indicator.resize(420, indicator.sizeHint().height());
    indicator.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&indicator));
    // Works off the first paints, so that the counters below see only those caused by
    // setProgress().
    QApplication::processEvents();
    QLabel *label = nullptr;
    // The label is found by the text it shows at the starting value 0.1.
    for (QLabel *candidate : indicator.findChildren<QLabel *>())
        if (candidate->text() == QStringLiteral("10%"))
            label = candidate;
    ASSERT_NE(label, nullptr);
    for (const double value : {0.35, 0.8, 0.95}) {
        // New counters in each round start at zero, so a paint from an earlier step cannot count
        // for this one.
        PaintCounter bar(indicator.progressBar());
        PaintCounter text(label);
        // With no event loop in between, a paint can be counted only if setProgress() itself
        // brings it about; an update() left in the queue would leave both counts at 0.
        indicator.setProgress({value, std::nullopt}); // no event processed after it
        EXPECT_GE(bar.paints, 1) << value;
        EXPECT_GE(text.paints, 1) << value << ": the bar shows the new value, the percentage the old one";
        EXPECT_EQ(label->text(), QString::number(std::lround(value * 100)) + u'%');
        // Bar and label are each compared with the same reported value, 35 for 0.35, so they agree
        // with one another as well.
        EXPECT_EQ(std::lround(*indicator.progressBar()->fraction() * 100), std::lround(value * 100));
    }
}

TEST_F(LongOperationDialogTest, RunsOperationsWithoutAValue)
{
    bool ran = false;
    // Finishes without waiting on anything, so the test looks for no dialog and checks only that
    // the operation ran. The reference to the local flag holds because the task is awaited in this
    // same test.
    auto operation = [&ran](LongOperationReporter) -> QCoro::Task<> {
        ran = true;
        co_return;
    };
    test::waitForTask(runLongOperationDialog(&window, english(), AppNumerals(), std::move(operation)));
    EXPECT_TRUE(ran);
}

} // namespace
} // namespace nivora
