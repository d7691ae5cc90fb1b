// Plans and progress on the shipped content: a full-Quran plan made by the
// real executor on a worker thread, opened, read unit by unit, reset and
// deleted; validation; time limits; ready plans; names that follow the
// interface language.

#include <gtest/gtest.h>

#include <atomic>

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <qcoro/qcorosignal.h>

#include "engine/division/cancellation.h"
#include "engine/errors.h"
#include "state/controller/controller_test_support.h"
#include "support/qt/qt_printers.h"
#include "support/qt/wait_for_task.h"

using namespace nivora;
using namespace nivora::test;
using namespace std::chrono_literals;

namespace {

// The base request that several tests copy and then spoil in one field to provoke a single
// validation error. Keep it valid as it stands, or those tests fail for the wrong reason.
PlanCreationRequest fullQuranDivision()
{
    PlanCreationRequest request;
    request.name = QStringLiteral("My plan");
    request.type = PlanType::nivora;
    request.days = 30;
    request.sessionsPerDay = 1;
    // Each level divides the one before, so the deepest level has 30 × 2 × 8 = 480 sections. The
    // first test expects that number both from the plan and from the reader.
    request.levelCounts = {30, 2, 8};
    // The spaces around "half" are deliberate: the created plan must hold "half", so labels have
    // to be trimmed on the way in.
    request.levelLabels = {QStringLiteral("juz"), QStringLiteral(" half "), QStringLiteral("eighth")};
    request.activate = true;
    return request;
}

// Runs a task to its end and turns the outcome into text, so a test can compare it with an
// expected message or with "no failure". The task's result is dropped. Only exceptions that come
// out while waiting are caught; one thrown by the call that makes the task escapes, because
// arguments are evaluated before the try block is entered.
template <typename T>
std::string failureOf(QCoro::Task<T> task)
{
    try {
        waitForTask(std::move(task));
    } catch (const std::exception &error) {
        return error.what();
    }
    return "no failure";
}

// Gives each test its own database directory and a started controller. A test can restart the
// controller on the same directory to see what really reached the disk.
class ControllerPlans : public testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp makes GoogleTest skip the test body but still run TearDown,
        // which is why TearDown allows for a null controller.
        ASSERT_TRUE(m_dir.isValid());
        start(controllerOptions(m_dir.path(), QLocale(QLocale::Arabic), 150ms));
    }
    void TearDown() override
    {
        if (controller)
            waitForTask(controller->dispose());
    }

    // Starts a controller in place of the running one. Some tests dispose the controller
    // themselves and then call this, so dispose() has to accept a second call.
    void start(AppController::Options options)
    {
        if (controller)
            waitForTask(controller->dispose());
        // The new controller is built before the assignment destroys the old one, so for a moment
        // both objects exist. The old one must therefore be disposed above, before the new one
        // works on the same directory.
        controller = std::make_unique<AppController>(shippedContentService(), nullptr, nullptr, std::move(options));
        waitForTask(controller->initialize());
        // ASSERT macros return from the enclosing function without a value, so this helper must
        // stay void.
        ASSERT_FALSE(controller->startupError());
    }

    // Lines of the database file that write progress.
    int progressWrites() const { return linesOfStore("plan_progress"); }
    // Lines of the database file that write or remove plans.
    int planWrites() const { return linesOfStore("plans"); }
    // Counts how often the text "store":"<name>" occurs in the file on disk, so a change still
    // queued in memory does not count. The closing quote keeps a name from matching a longer one
    // that starts with it. Startup and earlier steps may have written lines too, so tests compare
    // counts taken before and after an action.
    int linesOfStore(const char *store) const
    {
        QFile file(m_dir.path() + QStringLiteral("/nivora_app.db"));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return static_cast<int>(file.readAll().count(QByteArray("\"store\":\"") + store + "\""));
    }

    QString storeDir() const { return m_dir.path(); }

    // Members are destroyed in reverse order, so the controller goes before the directory that
    // holds its database is removed.
    QTemporaryDir m_dir;
    std::unique_ptr<AppController> controller;
};

TEST_F(ControllerPlans, FullQuranPlanIsCreatedOpenedReadResetAndDeleted)
{
    std::vector<PlanCreationPhase> phases;
    const SavedPlan created = waitForTask(
        controller->createPlan(fullQuranDivision(), [&](PlanCreationPhase phase) { phases.push_back(phase); }));
    // Compares the whole sequence, so a phase that is repeated, missing or out of order fails.
    EXPECT_EQ(phases, (std::vector<PlanCreationPhase>{PlanCreationPhase::loadingAssets, PlanCreationPhase::generating,
                                                      PlanCreationPhase::saving}));
    EXPECT_FALSE(controller->isCreatingPlan());
    EXPECT_EQ(created.levelCounts(), (std::vector<int>{30, 2, 8}));
    EXPECT_EQ(created.levelLabels(), (std::vector<std::string>{"juz", "half", "eighth"}));
    EXPECT_EQ(created.leafSegments().size(), 480u);
    // Fatal because the checks below take the front plan to be the new one.
    ASSERT_EQ(controller->plans().front().id(), created.id());
    EXPECT_EQ(controller->session().activePlanId, created.id());
    {
        // Nothing is flushed before this read: the task of createPlan may finish only once the
        // plan and the session are stored.
        const StoredState stored = readStore(storeDir());
        EXPECT_EQ(stored.session.activePlanId, created.id());
        EXPECT_EQ(stored.plans.front().id(), created.id());
    }

    const std::string id = created.id();
    waitForTask(controller->openPlan(id, false));
    EXPECT_EQ(controller->session().section, AppSection::reader);
    EXPECT_EQ(controller->session().readerPlanId, created.id());
    // Levels count from 0, so 2 is the deepest of the three, the one with 480 sections.
    EXPECT_EQ(controller->session().readerPlanLevel, 2);
    EXPECT_EQ(controller->shownReaderMode(), ReaderDisplayMode::tadabbur);
    EXPECT_EQ(controller->shownReaderGranularity(), ReaderGranularity::eighthHizb);
    EXPECT_EQ(controller->session().displayMode, ReaderDisplayMode::mushafPages); // free reading's, untouched
    ASSERT_EQ(controller->readerUnits().size(), 480u);
    EXPECT_EQ(controller->readerUnits()[0].start(), (AyahRef{1, 1}));

    // Three steps forward in a burst: three sections read, one write.
    const int writesBefore = progressWrites();
    controller->setReaderIndex(1);
    controller->setReaderIndex(2);
    controller->setReaderIndex(3);
    // Each single step forward marks the section it leaves: 0 to 1 marks 0, 1 to 2 marks 1, 2 to 3
    // marks 2. Section 3 is current but not yet read.
    EXPECT_EQ(controller->plans().front().progress().completedIndexes, (std::set<int>{0, 1, 2}));
    EXPECT_EQ(controller->plans().front().progress().currentIndex, 3);
    EXPECT_TRUE(controller->isReaderUnitCompleted(2));
    EXPECT_FALSE(controller->isReaderUnitCompleted(3));
    ASSERT_TRUE(waitUntil([&] { return progressWrites() > writesBefore; }));
    // Nothing is left to write: flushing now adds no second write.
    waitForTask(controller->flush());
    // Exactly one more than before: the three steps share one write.
    EXPECT_EQ(progressWrites(), writesBefore + 1);
    EXPECT_EQ(readStore(storeDir()).plans.front().progress().completedIndexes, (std::set<int>{0, 1, 2}));

    // A jump back and jumps forward by more than one mark nothing, also when
    // they leave a section not yet read.
    controller->setReaderIndex(0);
    controller->setReaderIndex(2);
    controller->setReaderIndex(5);
    controller->setReaderIndex(7);
    // Section 5 was entered from 2 and left for 7, both jumps of more than one, so it stays
    // unread.
    EXPECT_FALSE(controller->isReaderUnitCompleted(5));
    EXPECT_EQ(controller->plans().front().progress().completedIndexes, (std::set<int>{0, 1, 2}));

    // The reset is checked in memory and then in the store without a flush, so its task has to
    // include the write.
    waitForTask(controller->resetPlan(id));
    EXPECT_TRUE(controller->plans().front().progress().completedIndexes.empty());
    EXPECT_TRUE(readStore(storeDir()).plans.front().progress().completedIndexes.empty());

    waitForTask(controller->deletePlan(id));
    // The deleted plan was both open and active, so both session ids must be cleared and the
    // reader must fall back to its regular units.
    EXPECT_FALSE(controller->readerPlan());
    EXPECT_EQ(controller->session().readerPlanId, std::nullopt);
    EXPECT_EQ(controller->session().activePlanId, std::nullopt);
    EXPECT_FALSE(controller->readerUnits().empty()); // the regular units of Hafs
    for (const SavedPlan &plan : readStore(storeDir()).plans)
        EXPECT_NE(plan.id(), created.id());
}

// While a plan is open the reader shows the plan's mode, but the session, in memory and on disk,
// keeps the mode chosen for free reading. Each round sets a free mode, opens the plan, checks both
// sides and leaves again.
TEST_F(ControllerPlans, ReadingAPlanKeepsTheFreeReadingMode)
{
    PlanCreationRequest request;
    request.name = QStringLiteral("Seven days");
    request.days = 7;
    request.sessionsPerDay = 1;
    const SavedPlan plan = waitForTask(controller->createPlan(request));

    struct Case {
        ReaderDisplayMode mode;
        ReaderGranularity granularity;
        std::size_t units;
    };
    // The order matters: the last row is the free mode still in force after the loop, and the
    // restart below expects its mushafPages and 604 units.
    for (const Case &c : {Case{ReaderDisplayMode::surah, ReaderGranularity::surah, 114u},
                          Case{ReaderDisplayMode::traditional, ReaderGranularity::juz, 30u},
                          Case{ReaderDisplayMode::mushafPages, ReaderGranularity::page, 604u}}) {
        SCOPED_TRACE(static_cast<int>(c.mode));
        controller->setReaderMode(c.mode);
        controller->setGranularity(c.granularity);
        ASSERT_EQ(controller->readerUnits().size(), c.units);

        waitForTask(controller->openPlan(plan.id(), false));
        // Seven days with one session each give 7 units, a number no free mode in the table has.
        ASSERT_EQ(controller->readerUnits().size(), 7u);
        EXPECT_EQ(controller->shownReaderMode(), ReaderDisplayMode::tadabbur);
        EXPECT_EQ(controller->session().displayMode, c.mode);
        EXPECT_EQ(controller->session().granularity, c.granularity);
        EXPECT_EQ(readStore(storeDir()).session.displayMode, c.mode);

        // Back to free reading: the user's mode, not the plan's.
        controller->navigate(AppSection::reader);
        EXPECT_FALSE(controller->readerPlan());
        EXPECT_EQ(controller->shownReaderMode(), c.mode);
        EXPECT_EQ(controller->shownReaderGranularity(), c.granularity);
        EXPECT_EQ(controller->readerUnits().size(), c.units);
    }

    // A later start in a plan returns to the same free mode.
    waitForTask(controller->openPlan(plan.id(), false));
    waitForTask(controller->dispose());
    start(controllerOptions(storeDir()));
    EXPECT_TRUE(controller->readerPlan());
    controller->openRegularReader();
    EXPECT_EQ(controller->session().displayMode, ReaderDisplayMode::mushafPages);
    EXPECT_EQ(controller->readerUnits().size(), 604u);
}

TEST_F(ControllerPlans, DeletedPlanComesBackWithItsProgressOnUndo)
{
    PlanCreationRequest request;
    request.name = QStringLiteral("Seven days");
    request.days = 7;
    request.sessionsPerDay = 1;
    request.activate = true;
    const SavedPlan created = waitForTask(controller->createPlan(request));
    const std::string id = created.id();
    waitForTask(controller->openPlan(id, true));
    controller->setReaderIndex(1);
    controller->setReaderIndex(2); // progress still waiting to be written
    // Copies taken before the deletion, so the later comparisons do not follow the controller's
    // own list.
    const std::vector<SavedPlan> before = controller->plans();
    const SavedPlan withProgress = before.front();
    // The steps 0 to 1 and 1 to 2 mark sections 0 and 1. This is the progress that the undo must
    // bring back although it was still queued at deletion.
    ASSERT_EQ(withProgress.progress().completedIndexes, (std::set<int>{0, 1}));

    waitForTask(controller->deletePlan(id));
    EXPECT_TRUE(controller->canRestoreDeletedPlan(id));
    EXPECT_FALSE(controller->canRestoreDeletedPlan("ready_plan_khatma_7_days"));
    EXPECT_EQ(controller->plans().size(), before.size() - 1);
    // Deleted from the store at once: a quit now keeps the deletion.
    for (const SavedPlan &plan : readStore(storeDir()).plans)
        EXPECT_NE(plan.id(), id);

    EXPECT_TRUE(waitForTask(controller->restoreDeletedPlan(id)));
    EXPECT_FALSE(controller->canRestoreDeletedPlan(id));
    EXPECT_FALSE(waitForTask(controller->restoreDeletedPlan(id))); // once
    // Compares the whole list, so the plan must return to its old position as well as with its old
    // content.
    EXPECT_EQ(controller->plans(), before);
    EXPECT_EQ(controller->session().activePlanId, id);
    waitForTask(controller->dispose());
    // A restart on the same directory shows that the undo was stored and not just applied in
    // memory.
    start(controllerOptions(storeDir()));
    EXPECT_EQ(controller->plans(), before);
    EXPECT_EQ(controller->session().activePlanId, id);
    EXPECT_EQ(controller->plans().front().progress(), withProgress.progress());

    // Without an undo the plan is gone for good.
    waitForTask(controller->deletePlan(id));
    waitForTask(controller->dispose());
    start(controllerOptions(storeDir()));
    EXPECT_EQ(controller->plans().size(), before.size() - 1);
    // The chance to undo ends with the controller that deleted the plan; a later start refuses
    // with false and does not throw.
    EXPECT_FALSE(controller->canRestoreDeletedPlan(id));
    EXPECT_FALSE(waitForTask(controller->restoreDeletedPlan(id)));
    EXPECT_EQ(controller->session().activePlanId, std::nullopt);
}

TEST_F(ControllerPlans, InvalidRequestsAreRefusedBeforeAnyPhase)
{
    struct Case {
        const char *name;
        PlanCreationRequest request;
        const char *message;
    };
    // Both 3 and 29 × 3 = 87 are odd, while days and sessions are positive, so the rakat rule is
    // the one broken.
    PlanCreationRequest prayer;
    prayer.type = PlanType::prayer;
    prayer.days = 29;
    prayer.sessionsPerDay = 3;
    // Eight sessions are even, and so is 0 × 8, which leaves the zero days as the reason for
    // refusal.
    PlanCreationRequest noDays = prayer;
    noDays.days = 0;
    noDays.sessionsPerDay = 8;
    // Two counts with two labels, so the lists still match in length; a label of spaces alone
    // counts as no name.
    PlanCreationRequest unnamedLevel = fullQuranDivision();
    unnamedLevel.levelCounts = {30, 2};
    unnamedLevel.levelLabels = {QStringLiteral("Part"), QStringLiteral("  ")};
    PlanCreationRequest noLevels = fullQuranDivision();
    noLevels.levelCounts = {};
    noLevels.levelLabels = {};
    PlanCreationRequest zeroLevel = fullQuranDivision();
    zeroLevel.levelCounts = {30, 0, 8};

    for (const Case &c : {Case{"odd rakats", prayer, "Prayer rakats must be even."},
                          Case{"no days", noDays, "Days and sessions must be positive."},
                          Case{"unnamed level", unnamedLevel, "Each Nivora level must have a name."},
                          Case{"no levels", noLevels, "Nivora levels must contain positive numbers."},
                          Case{"zero level", zeroLevel, "Nivora levels must contain positive numbers."}}) {
        int phases = 0;
        EXPECT_EQ(failureOf(controller->createPlan(c.request, [&](PlanCreationPhase) { ++phases; })), c.message)
            << c.name;
        // The first phase is loadingAssets, so a count of 0 shows that the request was refused
        // before any loading began.
        EXPECT_EQ(phases, 0) << c.name;
        EXPECT_FALSE(controller->isCreatingPlan()) << c.name;
    }
    EXPECT_EQ(controller->plans().size(), 5u); // the seeded ready plans only
}

TEST_F(ControllerPlans, GenerationPastItsLimitTimesOutAndAddsNothing)
{
    AppController::Options options = controllerOptions(storeDir(), QLocale(QLocale::Arabic), 150ms);
    // A job that runs until it is told to stop.
    auto stopped = std::make_shared<std::atomic<bool>>(false);
    // The job holds its own reference to the flag, since it runs apart from the test and sets the
    // flag only after being cancelled.
    auto executor = std::make_shared<PlanGenerationExecutor>(
        [stopped](const PlanGenerationRequest &, const Cancellation &cancellation) -> GeneratedPlan {
            cancellation.wait();
            *stopped = true;
            throw CancelledError();
        });
    // The test keeps its own pointer to the executor so that it can stop it after the time-out.
    options.executor = executor;
    options.limits.generatingPlan = 100ms;
    start(options);

    const std::size_t before = controller->plans().size();
    try {
        waitForTask(controller->createPlan(fullQuranDivision()));
        ADD_FAILURE() << "no time-out";
    } catch (const TimeoutError &error) {
        EXPECT_STREQ(error.what(), "Generating the plan timed out.");
        // The error carries the configured limit, not the time measured, so the exact comparison
        // is stable.
        EXPECT_EQ(error.duration(), 100ms);
    }
    EXPECT_FALSE(controller->isCreatingPlan());
    EXPECT_EQ(controller->plans().size(), before);
    // The job was cancelled at the limit and its thread has ended or ends.
    waitForTask(executor->stop());
    // The time-out may reach the test before the job has set the flag, so it is read only once
    // stop() has finished.
    EXPECT_TRUE(*stopped);
}

TEST_F(ControllerPlans, ReadyPlanIsAddedOnceAndFollowsTheInterfaceLanguage)
{
    const QString khatma = QStringLiteral("khatma_7_days");
    // This ready plan is seeded at the first start, so it has to be deleted before adding it can
    // be tested.
    waitForTask(controller->deletePlan("ready_plan_khatma_7_days"));
    EXPECT_FALSE(controller->hasReadyPlan(khatma));

    // Taken after the deletion, which itself counts as a plan write.
    const int writesBefore = planWrites();
    const SavedPlan added = waitForTask(controller->addReadyPlan(khatma));
    const SavedPlan again = waitForTask(controller->addReadyPlan(khatma));
    EXPECT_EQ(added, again);
    // Two calls, one write: the second returns the plan already there.
    EXPECT_EQ(planWrites(), writesBefore + 1);
    EXPECT_TRUE(controller->hasReadyPlan(khatma));
    EXPECT_EQ(std::count_if(controller->plans().begin(), controller->plans().end(),
                            [&](const SavedPlan &plan) { return plan.id() == added.id(); }),
              1);
    // Reading the settings and writing them again must give the same document, so no field is lost
    // or altered.
    EXPECT_EQ(added.settings(), PlanSettings::fromJson(added.settings()).toJson());
    EXPECT_EQ(failureOf(controller->addReadyPlan(QStringLiteral("no_such_plan"))), "Unknown ready plan: no_such_plan");

    // A plan of the same length but named by the user, for contrast: its name must not change with
    // the language.
    PlanCreationRequest request;
    request.name = QStringLiteral("Khatma of my own");
    request.days = 7;
    request.sessionsPerDay = 1;
    const SavedPlan mine = waitForTask(controller->createPlan(request));

    EXPECT_EQ(controller->displayPlanName(added), QStringLiteral("ختمة القرآن في سبعة أيام"));
    waitForTask(controller->setLocale(QStringLiteral("en")));
    // The same plan value as before the switch, so the name is chosen when it is shown and not
    // fixed when the plan is added.
    EXPECT_EQ(controller->displayPlanName(added), QStringLiteral("Quran khatma in seven days"));
    EXPECT_EQ(controller->displayPlanName(mine), QStringLiteral("Khatma of my own"));
}

TEST_F(ControllerPlans, FinishingThePlanKeepsTheLastSectionCurrent)
{
    PlanCreationRequest request;
    request.name = QStringLiteral("Three days");
    request.days = 3;
    request.sessionsPerDay = 1;
    const SavedPlan plan = waitForTask(controller->createPlan(request));
    waitForTask(controller->openPlan(plan.id(), true));
    ASSERT_EQ(controller->readerUnits().size(), 3u);

    // A jump from 0 to 2 marks nothing, so the explicit completion below accounts for the only
    // entry, {2}.
    controller->setReaderIndex(2);
    controller->completeCurrentPlanSegment();
    const PlanProgress done = controller->readerPlan()->progress();
    // Index 2 is the last of three sections, so completing it has no next one to move to.
    EXPECT_EQ(done.currentIndex, 2);
    EXPECT_EQ(done.completedIndexes, (std::set<int>{2}));

    // Completing it again changes and queues nothing.
    waitForTask(controller->flush());
    // Counted after a flush, so the write queued by the first completion is not mistaken for one
    // caused by the second.
    const int writes = progressWrites();
    controller->completeCurrentPlanSegment();
    waitForTask(controller->flush());
    EXPECT_EQ(progressWrites(), writes);
    EXPECT_EQ(controller->readerPlan()->progress(), done);
}

TEST_F(ControllerPlans, PlanWhoseNarrationCannotBePreparedLeavesTheReaderAsItWas)
{
    PlanCreationRequest request;
    request.name = QStringLiteral("Hafs");
    request.days = 7;
    request.sessionsPerDay = 1;
    const SavedPlan hafsPlan = waitForTask(controller->createPlan(request));
    // Borrows valid settings and plan data from the Hafs plan, so that the narration is what
    // stands in the way of opening it.
    const SavedPlan warshPlan(SavedPlan::Fields{.id = "77",
                                                .name = "Warsh",
                                                .type = PlanType::khatma,
                                                .riwayaCode = "warsh",
                                                .days = 7,
                                                .sessionsPerDay = 1,
                                                .createdAt = currentUtcTime(),
                                                .settings = hafsPlan.settings(),
                                                .plan = hafsPlan.planJson(),
                                                .levelCounts = {},
                                                .levelLabels = {},
                                                .progress = {}});
    waitForTask(controller->dispose());
    // With the pointer empty, start() skips its own dispose. The store is rewritten only after the
    // old controller has shut down, so the two do not work on the file together.
    controller.reset();
    writeStore(storeDir(), std::nullopt, {warshPlan});
    start(controllerOptions(storeDir()));

    // Copies of the state before the attempt; after the failure both must compare equal, so a
    // half-finished switch to the plan would show.
    const AppSessionState session = controller->session();
    const std::vector<ReaderUnit> units = controller->readerUnits();
    EXPECT_NE(failureOf(controller->openPlan("77", true)), "no failure");
    EXPECT_EQ(controller->session(), session);
    EXPECT_EQ(controller->readerUnits(), units);
    EXPECT_EQ(controller->runtimeRiwaya()->riwaya().code, "hafs");
    // The failure is also kept on the controller for display, while the Hafs text stays loaded.
    EXPECT_TRUE(controller->riwayaError());
    EXPECT_FALSE(controller->isRiwayaInstalled(QStringLiteral("warsh")));
}

} // namespace
