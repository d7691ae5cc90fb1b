// Start-up against the shipped content package in a temporary
// application-support folder: the stored state, the first-run locale, the
// repair of stored sessions (with the migration save), the seeding of ready
// plans, failures, and the shutdown.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include "data/store/local_database.h"
#include "engine/nesting_fixture.h"
#include "state/controller/controller_test_support.h"
#include "support/qt/qt_printers.h"
#include "support/qt/wait_for_task.h"
#include "ui/theme/application_font_loader.h"

using namespace nivora;
using namespace nivora::test;

namespace {

// Fixture for tests that start a controller over a store folder of their own. A test usually
// writes stored state first, calls start(), looks at the session or at the store on disk, then
// calls stop(). GoogleTest builds a new fixture object for each test, so nothing stored by one
// test reaches the next. Where the moment of a save matters, the store is read before stop(),
// because disposing also writes the session.
class ControllerStartup : public testing::Test {
protected:
    // A fatal failure here keeps the test body from running, so no test works on a folder that
    // could not be created.
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }

    QString storeDir() const { return m_dir.path(); }

    // Returns only after initialize() has finished, so callers see the state that start-up ended
    // in. A test that needs the state before or during start-up has to build the controller
    // itself. The locale stands for the system language and is Arabic unless a test passes
    // another.
    std::unique_ptr<AppController> start(QLocale locale = QLocale(QLocale::Arabic))
    {
        auto controller =
            std::make_unique<AppController>(shippedContentService(), nullptr, nullptr, controllerOptions(storeDir(), locale));
        waitForTask(controller->initialize());
        return controller;
    }

    // Waits for the disposal but leaves the object with its owner. The controller therefore still
    // exists afterwards, and a test may go on using what it took from it, as the check of the
    // seeded plans does with the templates.
    static void stop(std::unique_ptr<AppController> &controller) { waitForTask(controller->dispose()); }

    // A saved plan with the three levels of the default Hafs plan.
    static SavedPlan threeLevelPlan(const std::string &id)
    {
        auto content = shippedContentService();
        std::shared_ptr<const NivoraPlan> plan = waitForTask(content->loadDefaultHafsPlan());
        // The counts multiply down the levels: 30 juz, 2 halves in each and 8 eighths in each half
        // give 480 leaves, the number the tests below expect. Levels are indexed from 0, so the
        // last valid level is 2. The progress is empty, so any progress a test sees must come from
        // somewhere else.
        return SavedPlan(SavedPlan::Fields{.id = id,
                                           .name = "Three levels",
                                           .type = PlanType::nivora,
                                           .riwayaCode = "hafs",
                                           .days = 30,
                                           .sessionsPerDay = 1,
                                           .createdAt = currentUtcTime(),
                                           .settings = PlanSettings{}.toJson(),
                                           .plan = plan->toJson(),
                                           .levelCounts = {30, 2, 8},
                                           .levelLabels = {"juz", "half", "eighth"},
                                           .progress = {}});
    }

private:
    QTemporaryDir m_dir;
};

TEST_F(ControllerStartup, FirstRunTakesTheSystemLanguageWhenItIsOneOfOurs)
{
    struct Case {
        QLocale system;
        const char *expected;
    };
    // German is not offered and gives Arabic. The French and English cases carry a region, which
    // must not keep the language from matching: fr_CA still gives "fr".
    for (const Case &c : {Case{QLocale(QLocale::German, QLocale::Germany), "ar"},
                          Case{QLocale(QLocale::French, QLocale::Canada), "fr"},
                          Case{QLocale(QLocale::English, QLocale::UnitedKingdom), "en"}}) {
        // A folder for each case keeps every start a first run; in a shared one the second case
        // would find the session stored by the first.
        QTemporaryDir dir;
        AppController controller(shippedContentService(), nullptr, nullptr, controllerOptions(dir.path(), c.system));
        waitForTask(controller.initialize());
        EXPECT_EQ(controller.session().localeCode, c.expected) << c.system.name().toStdString();
        // Taking over the system language does not count as the user's choice.
        EXPECT_FALSE(controller.session().hasSelectedLocale);
        waitForTask(controller.dispose());
    }
}

TEST_F(ControllerStartup, ChosenLanguageIsNeverReplacedByTheSystemOne)
{
    // The stored language differs from both the French system locale and the Arabic fallback, so
    // "en" can only come from the store.
    writeStore(storeDir(), AppSessionState{}.copyWith({.localeCode = "en", .hasSelectedLocale = true}));
    auto controller = start(QLocale(QLocale::French, QLocale::France));
    EXPECT_EQ(controller->session().localeCode, "en");
    stop(controller);
}

TEST_F(ControllerStartup, FreshStartLoadsTheContentSeedsReadyPlansAndBuildsPages)
{
    // Built by hand instead of through start(), so that the loading state can be checked and the
    // spy attached before initialize() runs.
    auto controller = std::make_unique<AppController>(shippedContentService(), nullptr, nullptr,
                                                      controllerOptions(storeDir()));
    QSignalSpy notified(controller.get(), &AppController::changed);
    EXPECT_TRUE(controller->isLoading());
    waitForTask(controller->initialize());

    EXPECT_FALSE(controller->isLoading());
    EXPECT_FALSE(controller->startupError());
    // Only a lower bound, so start-up may notify more often without breaking the test.
    EXPECT_GE(notified.count(), 1);
    ASSERT_TRUE(controller->runtimeRiwaya());
    EXPECT_EQ(controller->runtimeRiwaya()->ayahs().size(), 6236u);
    EXPECT_TRUE(controller->hafsBaseline());
    EXPECT_TRUE(controller->defaultHafsPlan());
    EXPECT_EQ(controller->readerUnits().size(), 604u); // mushaf pages
    EXPECT_EQ(controller->session().unitIndex, 0);
    EXPECT_EQ(controller->currentDataVersion().toString(), "1.0.0");
    EXPECT_EQ(controller->installedRiwayaCodes(), QSet<QString>{"hafs"});

    // Every template becomes a plan, listed in template order.
    const auto &templates = controller->readyPlans();
    ASSERT_EQ(templates.size(), 5u);
    ASSERT_EQ(controller->plans().size(), templates.size());
    for (std::size_t i = 0; i < templates.size(); ++i) {
        EXPECT_EQ(controller->plans()[i].id(), "ready_plan_" + templates[i].id.toStdString());
        EXPECT_EQ(controller->plans()[i].name(), templates[i].nameAr.toStdString());
    }
    EXPECT_EQ(controller->session().readyPlansSeedVersion, 1);
    stop(controller);

    // The seeded plans and the seed version are stored, in the same order.
    const StoredState stored = readStore(storeDir());
    EXPECT_EQ(stored.session.readyPlansSeedVersion, 1);
    ASSERT_EQ(stored.plans.size(), templates.size());
    for (std::size_t i = 0; i < templates.size(); ++i)
        EXPECT_EQ(stored.plans[i].id(), "ready_plan_" + templates[i].id.toStdString());
    // Parsing the stored settings and writing them out again must change nothing, which shows that
    // the seeded plan was stored in the form PlanSettings itself writes.
    EXPECT_EQ(PlanSettings::fromJson(stored.plans[0].settings()).toJson(), stored.plans[0].settings());
}

TEST_F(ControllerStartup, DeletedReadyPlansAreNotSeededAgain)
{
    auto first = start();
    // Iterates over a copy, since deletePlan() removes entries from the controller's own list and
    // would invalidate the iteration.
    for (const SavedPlan &plan : std::vector<SavedPlan>(first->plans()))
        waitForTask(first->deletePlan(plan.id()));
    EXPECT_TRUE(first->plans().empty());
    stop(first);

    // Same folder, so this start finds an empty plan list together with the seed version already
    // stored. An empty list alone must not bring the ready plans back.
    auto second = start();
    EXPECT_TRUE(second->plans().empty());
    stop(second);
}

TEST_F(ControllerStartup, UnknownNarrationFallsBackToHafsAndIsSavedAtOnce)
{
    // The seed version is set so that no ready plans are seeded; the save checked below then
    // belongs to the repair of the narration.
    writeStore(storeDir(), AppSessionState{}.copyWith(
                               {.hasLaunched = true, .riwayaCode = "no_such_riwaya", .readyPlansSeedVersion = 1}));
    auto controller = start();
    EXPECT_EQ(controller->session().riwayaCode, "hafs");
    EXPECT_EQ(controller->runtimeRiwaya()->riwaya().code, "hafs");
    // Written during start-up, not after a delay.
    EXPECT_EQ(readStore(storeDir()).session.riwayaCode, "hafs");
    stop(controller);
}

TEST_F(ControllerStartup, NarrationThatIsNotInstalledIsKeptAsTheRequestedOne)
{
    writeStore(storeDir(), AppSessionState{}.copyWith({.hasLaunched = true,
                                                       .riwayaCode = "warsh",
                                                       .displayMode = ReaderDisplayMode::tajRukus,
                                                       .granularity = ReaderGranularity::ruku,
                                                       .readyPlansSeedVersion = 1}));
    // Falling back to Hafs also resets the display mode and the granularity, here from ruku to
    // mushaf pages, while the narration asked for stays in requestedRiwayaCode.
    auto controller = start();
    const AppSessionState &session = controller->session();
    EXPECT_EQ(session.riwayaCode, "hafs");
    EXPECT_EQ(session.requestedRiwayaCode, "warsh");
    EXPECT_EQ(session.displayMode, ReaderDisplayMode::mushafPages);
    EXPECT_EQ(session.granularity, ReaderGranularity::page);
    // Compares the whole session while the controller still runs, so the repair must have been
    // written during start-up and not by the disposal.
    EXPECT_EQ(readStore(storeDir()).session, session);
    stop(controller);
}

TEST_F(ControllerStartup, ReaderPlanLevelOutOfRangeIsClampedAndSaved)
{
    const SavedPlan plan = threeLevelPlan("42");
    writeStore(storeDir(),
               AppSessionState{}.copyWith({.hasLaunched = true,
                                           .displayMode = ReaderDisplayMode::tadabbur,
                                           .granularity = ReaderGranularity::eighthHizb,
                                           .activePlanId = std::string("gone"),
                                           .readerPlanId = std::string("42"),
                                           .readerPlanLevel = 7,
                                           .readyPlansSeedVersion = 1}),
               {plan});
    auto controller = start();
    // The plan has levels 0 to 2, so the stored 7 becomes 2, the eighths. The reader then shows 30
    // x 2 x 8 = 480 units.
    EXPECT_EQ(controller->session().readerPlanLevel, 2);
    EXPECT_EQ(controller->session().activePlanId, std::nullopt);
    EXPECT_EQ(controller->readerUnits().size(), 480u);
    EXPECT_EQ(readStore(storeDir()).session.readerPlanLevel, 2);
    stop(controller);
}

// Start-up leaves the documents of stored plans unread until a plan is
// used; the active plan still shows its stored progress and its sections.
TEST_F(ControllerStartup, StoredPlansAreReadOnlyWhenUsed)
{
    const SavedPlan idle = threeLevelPlan("41");
    const SavedPlan active = threeLevelPlan("42");
    const PlanProgress progress{.currentIndex = 3, .completedIndexes = {0, 1, 2}};
    writeStore(storeDir(),
               AppSessionState{}.copyWith(
                   {.hasLaunched = true, .activePlanId = std::string("42"), .readyPlansSeedVersion = 1}),
               {idle, active});
    // Progress has a record of its own under the plan's id. The plan itself was built with empty
    // progress, so the three completed sections can only be read from here.
    writeRawRecords(storeDir(), [&](DatabaseTransaction &t) { t.put("plan_progress", RecordKey("42"), progress.toJson()); });

    auto controller = start();
    ASSERT_EQ(controller->plans().size(), 2u);
    // A non-null storedPlan() is the sign that a plan's document has not been read yet; it must
    // hold for the active plan too until activePlan() is called.
    for (const SavedPlan &plan : controller->plans())
        EXPECT_NE(plan.storedPlan(), nullptr) << plan.id();
    const std::optional<SavedPlan> shown = controller->activePlan();
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->progress(), progress);
    EXPECT_EQ(shown->leafSegments().size(), 480u);
    EXPECT_EQ(shown->planJson(), active.planJson());
    stop(controller);

    const StoredState stored = readStore(storeDir());
    ASSERT_EQ(stored.plans.size(), 2u);
    // Both plans were built from the same default plan, so one document serves as the expected
    // value for both, the one that was used and the one left unread.
    for (const SavedPlan &plan : stored.plans)
        EXPECT_EQ(plan.planJson(), idle.planJson()) << plan.id();
}

TEST_F(ControllerStartup, ClearingOnlyTheActivePlanDoesNotSave)
{
    const AppSessionState stored =
        AppSessionState{}.copyWith({.hasLaunched = true, .activePlanId = std::string("gone"), .readyPlansSeedVersion = 1});
    writeStore(storeDir(), stored);
    auto controller = start();
    EXPECT_EQ(controller->session().activePlanId, std::nullopt);
    // Must be read before stop(), which would write the session. Until then the cleared id exists
    // only in memory and the store still names the missing plan.
    EXPECT_EQ(readStore(storeDir()).session.activePlanId, "gone");
    stop(controller);
}

TEST_F(ControllerStartup, UnreadableRecordsGiveWayToDefaults)
{
    // Both records are well-formed JSON with unusable content: a string where a boolean belongs,
    // and a plan with nothing but its schema version. Each is dropped on its own with one log
    // line, and start-up goes on.
    writeRawRecords(storeDir(), [](DatabaseTransaction &transaction) {
        transaction.put(LocalStore::kMetaStore, std::string("session"), Json{{"has_launched", "yes"}});
        transaction.put(LocalStore::kMetaStore, std::string("default_plans"), Json{{"warsh", Json{{"schema_version", 3}}}});
    });
    ControllerLog log;
    auto controller = start(QLocale(QLocale::French));
    EXPECT_FALSE(controller->startupError());
    EXPECT_FALSE(controller->session().hasLaunched);
    // With the stored session dropped, the language is chosen as on a first run.
    EXPECT_EQ(controller->session().localeCode, "fr");
    EXPECT_TRUE(controller->defaultPlans().empty());
    EXPECT_EQ(log.linesStartingWith("Ignoring invalid saved session: ").size(), 1);
    EXPECT_EQ(log.linesStartingWith("Ignoring invalid cached plan for warsh: ").size(), 1);
    stop(controller);
}

// A stored record with a member nested a few hundred thousand levels deep
// would overflow the parser's stack: start-up skips it as unreadable, keeps
// the file aside and starts with what else the file holds.
TEST_F(ControllerStartup, ADeeplyNestedSessionRecordIsSkippedNotACrash)
{
    writeStore(storeDir(), AppSessionState{}.copyWith({.hasLaunched = true, .localeCode = std::string("en")}));
    // Returns an empty string when the file cannot be opened, which then fails the search for the
    // session record below.
    const auto readFile = [](const QString &path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string();
    };
    const QString file = QDir(storeDir()).filePath(QStringLiteral("nivora_app.db"));
    std::string content = readFile(file);
    // Relies on the record's text having its key before its value and no spaces between them. The
    // assertions stop the test if that layout changes, before anything is inserted in the wrong
    // place.
    const std::size_t session = content.find(R"("key":"session")");
    ASSERT_NE(session, std::string::npos);
    const std::size_t value = content.find(R"("value":{)", session);
    ASSERT_NE(value, std::string::npos);
    // The searched text "value":{ is 9 characters long, so the new member lands directly after the
    // opening brace. The trailing comma joins it to the members already there.
    content.insert(value + 9, R"("deep":)" + deeplyNestedObject(kHostileDepth) + ",");
    {
        // The inner scope closes the file, so that all bytes are written before the controller
        // opens it.
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(out.write(content.data(), static_cast<qint64>(content.size())), static_cast<qint64>(content.size()));
    }

    auto controller = start(QLocale(QLocale::French));
    EXPECT_FALSE(controller->startupError());
    // The stored session said launched and English; false and "fr" show that none of it was used.
    EXPECT_FALSE(controller->session().hasLaunched);
    EXPECT_EQ(controller->session().localeCode, "fr");
    stop(controller);
    const QStringList aside = QDir(storeDir()).entryList({QStringLiteral("nivora_app.db.unreadable-*")}, QDir::Files);
    ASSERT_EQ(aside.size(), 1);
    // The file kept aside must equal, byte for byte, what was there before start-up.
    EXPECT_EQ(readFile(QDir(storeDir()).filePath(aside.front())), content);
}

// A stored setting outside its range would make plan creation unboundedly
// costly: start-up takes the default settings and logs why, and the
// controller refuses to keep such a setting.
TEST_F(ControllerStartup, HostileStoredSettingsGiveWayToTheDefaults)
{
    // The metric is valid but differs from the default. The comparison with the defaults below
    // therefore shows that the whole record is dropped, not just the member out of range.
    Json stored = PlanSettings{}.copyWith({.quantityMetric = QuantityMetric::letters}).toJson();
    stored["minimum_quantity_ratio"] = -1e9;
    writeRawRecords(storeDir(), [&](DatabaseTransaction &transaction) {
        transaction.put(LocalStore::kMetaStore, std::string("settings"), stored);
    });
    ControllerLog log;
    auto controller = start();
    EXPECT_FALSE(controller->startupError());
    EXPECT_EQ(controller->settings(), PlanSettings{});
    EXPECT_EQ(log.linesStartingWith(
                     "Ignoring invalid saved settings: minimum_quantity_ratio must be between 0 and 1 (found -1e+09).")
                  .size(),
              1);

    const PlanSettings hostile = PlanSettings{}.copyWith({.maximumQuantityRatio = -1e9});
    try {
        // The refusal surfaces as an exception when the task is awaited. ADD_FAILURE is reached
        // only if the setting was accepted.
        waitForTask(controller->updateSettings(hostile));
        ADD_FAILURE() << "kept";
    } catch (const ArgumentError &error) {
        EXPECT_STREQ(error.what(), "maximum_quantity_ratio must be between 1 and 1000 (found -1e+09).");
        EXPECT_EQ(error.argumentName(), "maximum_quantity_ratio");
    }
    EXPECT_EQ(controller->settings(), PlanSettings{});
    stop(controller);
}

TEST_F(ControllerStartup, FailureIsKeptAndNothingStartsInTheBackground)
{
    ControllerLog log;
    QTemporaryDir empty;
    // A bundle over an empty folder has no manifest, so loading the content fails at its first
    // file.
    auto content = std::make_shared<QuranAssetService>(std::make_shared<FolderAssetBundle>(empty.path()),
                                                       std::make_shared<ApplicationFontLoader>());
    AppController controller(content, nullptr, nullptr, controllerOptions(storeDir()));
    // initialize() finishes normally even though start-up fails; the error is kept in
    // startupError() instead of being thrown at the caller.
    waitForTask(controller.initialize());
    EXPECT_FALSE(controller.isLoading());
    ASSERT_TRUE(controller.startupError());
    EXPECT_EQ(log.linesStartingWith("Startup failed: Unable to load asset: assets/quran/manifest.json").size(), 1);
    EXPECT_FALSE(controller.isCheckingForUpdate());
    EXPECT_FALSE(controller.riwayaCatalog());
    waitForTask(controller.dispose());
}

TEST_F(ControllerStartup, HasReadableContentOnlyOnceStartUpHasLoadedTheText)
{
    ControllerLog log; // the failed start-up's entry
    QTemporaryDir empty;
    struct Case {
        const char *content;
        std::shared_ptr<QuranAssetService> service;
        bool afterStartUp;
    };
    for (const Case &c :
         {Case{"the shipped package", shippedContentService(), true},
          Case{"no package", std::make_shared<QuranAssetService>(std::make_shared<FolderAssetBundle>(empty.path()),
                                                                 std::make_shared<ApplicationFontLoader>()),
               false}}) {
        QTemporaryDir dir;
        AppController controller(c.service, nullptr, nullptr, controllerOptions(dir.path()));
        // Holds for the shipped package as well: having a usable service is not enough before
        // initialize() has loaded the text.
        EXPECT_FALSE(controller.hasReadableContent()) << c.content << ", before start-up";
        waitForTask(controller.initialize());
        EXPECT_EQ(controller.hasReadableContent(), c.afterStartUp) << c.content << ", after start-up";
        waitForTask(controller.dispose());
    }
}

TEST_F(ControllerStartup, DisposeWritesTheSessionAndStopsNotifying)
{
    auto controller = start();
    controller->setThemeMode(AppThemeMode::dark); // a delayed save, not yet written
    // Attached after the theme change, so that the count covers only what is emitted during and
    // after the disposal.
    QSignalSpy notified(controller.get(), &AppController::changed);
    waitForTask(controller->dispose());
    EXPECT_TRUE(controller->isDisposed());
    // The controller object still exists here, so the call itself is valid; it must simply emit
    // nothing.
    controller->setNumeralSystem(NumeralSystem::indian);
    EXPECT_EQ(notified.count(), 0);
    EXPECT_EQ(readStore(storeDir()).session.themeMode, AppThemeMode::dark);
}

} // namespace
