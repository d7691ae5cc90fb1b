// The reader's state on the shipped content: modes and granularities, the
// position kept through the anchor verse, plan levels, navigation, focus
// mode, preferences and their saves, onboarding.

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "state/controller/controller_test_support.h"
#include "support/qt/qt_printers.h"
#include "support/qt/wait_for_task.h"

using namespace nivora;
using namespace nivora::test;
using namespace std::chrono_literals;

namespace {

// Gives each test a new controller on the shipped content, in Arabic, with an empty store. The
// tests change the reader through the controller and compare the session, the units and, where
// saving matters, the store read back from disk.
class ControllerReader : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        controller = std::make_unique<AppController>(shippedContentService(), nullptr, nullptr,
                                                     controllerOptions(m_dir.path(), QLocale(QLocale::Arabic), 100ms));
        waitForTask(controller->initialize());
        ASSERT_FALSE(controller->startupError());
        // The tests rely on this starting mode: until they change it, a unit is a page and index
        // 300 means page 301.
        ASSERT_EQ(controller->session().displayMode, ReaderDisplayMode::mushafPages);
    }
    void TearDown() override { waitForTask(controller->dispose()); }

    QString storeDir() const { return m_dir.path(); }
    // Tells whether the verse lies within the current unit, both ends included. False when there
    // is no current unit.
    bool currentUnitShows(const AyahRef &verse) const
    {
        const std::optional<ReaderUnit> unit = controller->currentUnit();
        return unit && unit->start() <= verse && verse <= unit->end();
    }

    QTemporaryDir m_dir;
    std::unique_ptr<AppController> controller;
};

TEST_F(ControllerReader, ModeWithoutACompleteDivisionIsRefused)
{
    // The shipped divisions document only their counts.
    QSignalSpy notified(controller.get(), &AppController::changed);
    // The whole session is compared afterwards, so a refused mode that changes some other field is
    // caught too.
    const AppSessionState before = controller->session();
    for (ReaderDisplayMode mode :
         {ReaderDisplayMode::tajRukus, ReaderDisplayMode::tattawiMaqari, ReaderDisplayMode::bukharaRukus}) {
        // The division is known, which lets its description be shown, yet the mode stays
        // unavailable because there are no ranges to build units from.
        EXPECT_TRUE(controller->readerDivisionForMode(mode));
        EXPECT_FALSE(controller->readerModeAvailable(mode));
        controller->setReaderMode(mode);
    }
    EXPECT_EQ(controller->session(), before);
    // A refused change is not announced at all.
    EXPECT_EQ(notified.count(), 0);
    // Shows that the refusals come from the divisions concerned and not from the controller
    // refusing modes in general.
    EXPECT_TRUE(controller->readerModeAvailable(ReaderDisplayMode::companions));
}

TEST_F(ControllerReader, ChangingModeKeepsTheVerseInView)
{
    controller->setReaderIndex(300); // page 301
    const AyahRef shown = controller->currentUnit()->start();
    EXPECT_EQ(controller->session().anchor, shown);

    controller->setReaderMode(ReaderDisplayMode::companions);
    EXPECT_EQ(controller->session().granularity, ReaderGranularity::hizb);
    EXPECT_EQ(controller->readerUnits().size(), 7u);
    // The units of this mode are far longer than a page, so the verse is expected inside the unit
    // and not at its start.
    EXPECT_TRUE(currentUnitShows(shown));

    controller->setReaderMode(ReaderDisplayMode::traditional);
    EXPECT_EQ(controller->session().granularity, ReaderGranularity::eighthHizb);
    // Checks the session's own anchor, which is the verse a mode change has to keep in view.
    EXPECT_TRUE(currentUnitShows(controller->session().anchor));
    controller->setGranularity(ReaderGranularity::juz);
    EXPECT_EQ(controller->readerUnits().size(), 30u);

    controller->setReaderMode(ReaderDisplayMode::surah);
    EXPECT_EQ(controller->readerUnits().size(), 114u);
    // In this mode the anchor is expected on the first verse of the surah shown, not somewhere
    // within it.
    EXPECT_EQ(controller->session().anchor, controller->currentUnit()->start());
}

// An index below the range becomes 0 and one above it becomes the last, 603 for the 604 pages. The
// anchor follows the clamped index, not the requested one.
TEST_F(ControllerReader, IndexesAreClampedIntoTheUnits)
{
    controller->setReaderIndex(-3);
    EXPECT_EQ(controller->session().unitIndex, 0);
    controller->setReaderIndex(100000);
    EXPECT_EQ(controller->session().unitIndex, 603);
    EXPECT_EQ(controller->session().anchor, controller->readerUnits().back().start());
}

// Opens a plan with two levels: 29 nights at level 0 and 29 * 8 = 232 units at level 1, the level
// it opens on.
TEST_F(ControllerReader, PlanLevelsKeepTheVerseAndTheReaderEntryLeavesThePlan)
{
    const std::string ramadan = "ready_plan_ramadan_29x8";
    waitForTask(controller->openPlan(ramadan, false));
    ASSERT_EQ(controller->readerUnits().size(), 232u);
    // This jump of more than one marks nothing; it puts the reader just before the single step
    // that marks unit 100.
    controller->setReaderIndex(100);
    controller->setReaderIndex(101); // marks unit 100
    const AyahRef shown = controller->currentUnit()->start();
    EXPECT_TRUE(controller->isReaderUnitCompleted(100));

    // The level already shown changes nothing and saves nothing.
    QSignalSpy notified(controller.get(), &AppController::changed);
    waitForTask(controller->flush());
    // Read after the flush, so the progress and position saved by the steps above are not mistaken
    // for a save caused by the calls below.
    const AppSessionState stored = readStore(storeDir()).session;
    // Level 1 is the one shown; 2 and -1 lie outside the plan's levels 0 and 1 and are ignored,
    // not clamped.
    controller->setReaderPlanLevel(1);
    controller->setReaderPlanLevel(2);
    controller->setReaderPlanLevel(-1);
    // A save they had scheduled would be written now.
    waitForTask(controller->flush());
    EXPECT_EQ(notified.count(), 0);
    EXPECT_EQ(readStore(storeDir()).session, stored);

    controller->setReaderPlanLevel(0); // nights
    EXPECT_EQ(controller->readerUnits().size(), 29u);
    // With 232 / 29 = 8 units to a night, unit 101 belongs to night 101 / 8 = 12, counted from
    // zero.
    EXPECT_TRUE(currentUnitShows(shown));

    // Navigating to the reader section closes the plan even though that section is already
    // showing, and the regular units take over.
    controller->navigate(AppSection::reader);
    EXPECT_FALSE(controller->readerPlan());
    EXPECT_EQ(controller->session().section, AppSection::reader);
    EXPECT_TRUE(currentUnitShows(controller->session().anchor));
    // Going through the longer units may have moved the anchor back to the start of one that holds
    // the verse, so it may be earlier than the verse but not later.
    EXPECT_LE(controller->session().anchor, shown);
}

// Surah numbers start at 1 and unit indexes at 0, so surah 18 is unit 17. The stored session is
// compared right after the task ends, without a flush: openSurah() waits for its write.
TEST_F(ControllerReader, SurahOpensAtOnceAndIsWrittenAtOnce)
{
    EXPECT_EQ(controller->firstPageForSurah(2), 2);
    EXPECT_EQ(controller->ayahCountForSurah(2), 286);
    waitForTask(controller->openSurah(18));
    EXPECT_EQ(controller->session().displayMode, ReaderDisplayMode::surah);
    EXPECT_EQ(controller->session().unitIndex, 17);
    EXPECT_EQ(controller->session().anchor, (AyahRef{18, 1}));
    EXPECT_EQ(readStore(storeDir()).session, controller->session());
}

TEST_F(ControllerReader, PreferencesAreWrittenAfterTheLastChangeAndLanguageAtOnce)
{
    controller->setNumeralSystem(NumeralSystem::indian);
    controller->setThemeMode(AppThemeMode::dark);
    controller->setColorAyahMarkers(false);
    // Read straight after the three setters, while their save is still waiting for its delay, so
    // the old value must still be there.
    EXPECT_EQ(readStore(storeDir()).session.themeMode, AppThemeMode::system);
    ASSERT_TRUE(waitUntil([&] { return readStore(storeDir()).session.themeMode == AppThemeMode::dark; }));
    const AppSessionState stored = readStore(storeDir()).session;
    // One read after the theme has arrived also finds the other two preferences, so the three
    // changes were stored together.
    EXPECT_EQ(stored.numeralSystem, NumeralSystem::indian);
    EXPECT_FALSE(stored.colorAyahMarkers);

    // A language the application does not offer is ignored without an exception, and it does not
    // count as a choice made by the user.
    waitForTask(controller->setLocale(QStringLiteral("de")));
    EXPECT_EQ(controller->session().localeCode, "ar");
    EXPECT_FALSE(controller->session().hasSelectedLocale);
    waitForTask(controller->setLocale(QStringLiteral("fr")));
    // No wait and no flush: the language is in the store when the task ends.
    EXPECT_EQ(readStore(storeDir()).session.localeCode, "fr");
    EXPECT_TRUE(readStore(storeDir()).session.hasSelectedLocale);
}

// Focus mode belongs to the reader section, so navigating elsewhere must switch it off without a
// separate call.
TEST_F(ControllerReader, FocusModeIsLeftWhenLeavingTheReader)
{
    controller->toggleReaderFocusMode();
    EXPECT_TRUE(controller->readerFocusMode());
    controller->navigate(AppSection::settings);
    EXPECT_FALSE(controller->readerFocusMode());
    EXPECT_EQ(controller->session().section, AppSection::settings);
}

TEST_F(ControllerReader, OnboardingEndingOnPlansAsksForThePlanBuilderOnce)
{
    // Moves away from the first page, so that the index 0 and the verse {1, 1} expected below
    // prove a reset.
    controller->setReaderIndex(40);
    waitForTask(controller->completeOnboarding(AppSection::plans, QStringLiteral("hafs")));
    EXPECT_TRUE(controller->session().hasLaunched);
    EXPECT_EQ(controller->session().section, AppSection::plans);
    EXPECT_EQ(controller->session().unitIndex, 0);
    EXPECT_EQ(controller->session().anchor, (AyahRef{1, 1}));
    EXPECT_TRUE(readStore(storeDir()).session.hasLaunched);
    // Reading the request also clears it, so the plan builder opens once and the second call finds
    // nothing.
    EXPECT_TRUE(controller->consumePlanBuilderRequest());
    EXPECT_FALSE(controller->consumePlanBuilderRequest());
}

} // namespace

namespace {

// The cases share one controller and run in order, each on the state the one before left. Each
// must change something real, because a call that changes nothing sends no notification and would
// fail the count.
TEST_F(ControllerReader, EachNotificationNamesThePartsThatChanged)
{
    struct Case {
        const char *what;
        std::function<void(AppController &)> change;
        ControllerChanges parts;
    };
    const Case cases[] = {
        {"theme", [](AppController &c) { c.setThemeMode(AppThemeMode::dark); }, ControllerChange::session},
        {"focus mode", [](AppController &c) { c.toggleReaderFocusMode(); }, ControllerChange::session},
        {"next page", [](AppController &c) { c.setReaderIndex(3); }, ControllerChange::session},
        {"mode", [](AppController &c) { c.setReaderMode(ReaderDisplayMode::surah); },
         ControllerChange::session | ControllerChange::readerUnits},
        {"plan settings", [](AppController &c) { waitForTask(c.updateSettings(PlanSettings{})); },
         ControllerChange::settings},
        {"ready plan removed",
         [](AppController &c) { waitForTask(c.deletePlan("ready_plan_khatma_7_days")); }, ControllerChange::plans},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<ControllerChanges> parts;
        int changed = 0;
        // The handlers refer to variables of this round, so both connections are removed before
        // the round ends.
        const QMetaObject::Connection first =
            QObject::connect(controller.get(), &AppController::changed, [&] { ++changed; });
        const QMetaObject::Connection second = QObject::connect(
            controller.get(), &AppController::changedParts, [&](ControllerChanges named) { parts.push_back(named); });
        // Cases that start a task wait for it inside their lambda, so their notifications have
        // arrived before the handlers are disconnected.
        c.change(*controller);
        QObject::disconnect(first);
        QObject::disconnect(second);
        EXPECT_EQ(changed, 1);
        // Ends the test when no parts were named, as front() needs at least one entry.
        ASSERT_EQ(parts.size(), 1u);
        EXPECT_EQ(parts.front(), c.parts);
    }
}

} // namespace
