/*
 * Runs LocalStore against a real database file in a temporary folder and checks both what its
 * loads return and the exact lines its saves append. Tests that need records LocalStore itself
 * would not write plant them through the database's own transaction or by writing the file as text
 * before opening. Data is read back either by opening again once the earlier store is closed or
 * destroyed, or through a read-only store while the writer still holds the file. Every store call
 * is a task, so each is run to its end before the next step looks at the file.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include <QTemporaryDir>
#include <QtGlobal>

#include "data/store/database_format.h"
#include "data/store/local_store.h"
#include "engine/errors.h"
#include "store_test_support.h"
#include "support/qt/wait_for_task.h"

using namespace nivora;
using namespace nivora::test;

namespace {

// The warnings logged while `action` runs.
std::vector<std::string> capturedWarnings(const std::function<void()> &action)
{
    // Qt takes a plain function pointer as its message handler, so the lambda below cannot capture
    // the vector and reaches it through this static pointer instead.
    static std::vector<std::string> *sink = nullptr;
    std::vector<std::string> messages;
    sink = &messages;
    // While this handler is installed, messages of other types are dropped. The previous handler
    // is kept so that it can be put back after the action.
    const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &, const QString &text) {
        if (type == QtWarningMsg && sink)
            sink->push_back(text.toStdString());
    });
    action();
    qInstallMessageHandler(previous);
    sink = nullptr;
    return messages;
}

class LocalStoreTest : public testing::Test {
protected:
    QString path() const { return m_dir.filePath("nivora_app.db"); }
    // In calls such as `waitForTask(open()->loadPlans())` the temporary store lives until the
    // whole expression ends, so it outlasts the task and is gone by the next statement.
    std::unique_ptr<LocalStore> open() { return waitForTask(LocalStore::open(m_dir.path())); }
    // A second look at the file while a store holds it.
    std::unique_ptr<LocalStore> reader()
    {
        return waitForTask(LocalStore::open(m_dir.path(), LocalDatabase::Options{.readOnly = true}));
    }

    // Returns the lines that the action added at the end of the file. Only the line count is
    // remembered, so the action must not shrink the file: after a compaction the saved position
    // could lie past the end.
    std::vector<std::string> appendedBy(const std::function<void()> &action)
    {
        const std::size_t before = fileLines(path()).size();
        action();
        const std::vector<std::string> lines = fileLines(path());
        return {lines.begin() + static_cast<std::ptrdiff_t>(before), lines.end()};
    }

    // Reduces plans to their ids in the order given, so one comparison checks both which plans
    // were loaded and how they were sorted.
    static std::vector<std::string> ids(const std::vector<SavedPlan> &plans)
    {
        std::vector<std::string> result;
        for (const SavedPlan &plan : plans)
            result.push_back(plan.id());
        return result;
    }

    QTemporaryDir m_dir;
};

} // namespace

TEST_F(LocalStoreTest, FirstRunGivesTheDefaults)
{
    auto store = open();
    // Opening alone creates the file with its header line. The loads come afterwards, and on a
    // file without records they give default values rather than errors.
    EXPECT_EQ(readFile(path()), "{\"version\":1,\"kestrum\":1}\n");
    EXPECT_EQ(waitForTask(store->loadSession()), AppSessionState{});
    EXPECT_EQ(waitForTask(store->loadSettings()), PlanSettings{});
    EXPECT_TRUE(waitForTask(store->loadPlans()).empty());
    EXPECT_TRUE(waitForTask(store->loadDefaultPlans()).empty());
}

TEST_F(LocalStoreTest, SessionAndSettingsAreReadBackAfterReopening)
{
    const AppSessionState session = AppSessionState{}.copyWith(
        {.hasLaunched = true, .section = AppSection::plans, .readerPlanId = "p", .readerPlanLevel = 1});
    PlanSettings settings;
    settings.quantityMetric = QuantityMetric::letters;
    {
        auto store = open();
        waitForTask(store->saveSession(session));
        waitForTask(store->saveSettings(settings));
        waitForTask(store->close());
    }
    auto store = open();
    EXPECT_EQ(waitForTask(store->loadSession()), session);
    EXPECT_EQ(waitForTask(store->loadSettings()), settings);
    EXPECT_EQ(fileLines(path())[1], R"({"key":"session","store":"meta","value":)" + session.toJson().dump() + "}");
}

TEST_F(LocalStoreTest, ARecordThatDoesNotDecodeFailsItsLoad)
{
    auto store = open();
    // Writes through the database itself, because the typed save methods could not produce these
    // values. Each record is valid JSON with a member of the wrong type, such as the text "3" for
    // unit_index, which is refused rather than converted.
    waitForTask(store->database().transaction([](DatabaseTransaction &t) {
        t.put("meta", RecordKey("session"), {{"unit_index", "3"}});
        t.put("meta", RecordKey("settings"), {{"tolerances", "wide"}});
        t.put("meta", RecordKey("default_plans"), {{"warsh", "not a plan"}});
    }));
    EXPECT_THROW(waitForTask(store->loadSession()), JsonTypeError);
    EXPECT_THROW(waitForTask(store->loadSettings()), JsonTypeError);
    EXPECT_THROW(waitForTask(store->loadDefaultPlans()), JsonTypeError);
    // The document passed here is a good one, so the error comes from the stored record: adding
    // one default plan involves decoding those already there.
    EXPECT_THROW(waitForTask(store->saveDefaultPlan("qalun", planDocument({{"juz", 1}}))), JsonTypeError);
}

TEST_F(LocalStoreTest, PlansComeNewestFirstAndEqualTimesByKey)
{
    auto store = open();
    // The saving order b, old, a, new and the key order a, b, new, old both differ from the
    // expected result, so neither can pass by chance. "new" is later by one millisecond, and "a"
    // and "b" tie on time and fall back to their keys.
    waitForTask(store->savePlan(savedPlan("b", "2024-06-10T12:00:00.000Z")));
    waitForTask(store->savePlan(savedPlan("old", "2023-01-01T00:00:00.000Z")));
    waitForTask(store->savePlan(savedPlan("a", "2024-06-10T12:00:00.000Z")));
    waitForTask(store->savePlan(savedPlan("new", "2024-06-10T12:00:00.001Z")));
    EXPECT_EQ(ids(waitForTask(store->loadPlans())), (std::vector<std::string>{"new", "a", "b", "old"}));
}

TEST_F(LocalStoreTest, StoredProgressOverridesTheProgressInsideThePlan)
{
    const PlanProgress embedded{.currentIndex = 1, .completedIndexes = {0}};
    const PlanProgress latest{.currentIndex = 2, .completedIndexes = {0, 1}};
    {
        auto store = open();
        waitForTask(store->savePlan(savedPlan("p", "2024-06-10T12:00:00Z").copyWith(embedded)));
        // "q" gets no separate progress record, so it shows that the progress inside the plan
        // still counts when nothing overrides it.
        waitForTask(store->savePlan(savedPlan("q", "2024-06-10T12:00:00Z").copyWith(embedded)));
        waitForTask(store->savePlanProgress("p", latest));
    }
    const std::vector<SavedPlan> plans = waitForTask(open()->loadPlans());
    ASSERT_EQ(plans.size(), 2u);
    // Both plans have the same time, so the key decides and "p" is first.
    EXPECT_EQ(plans[0].progress(), latest);
    EXPECT_EQ(plans[1].progress(), embedded);
}

// One record that cannot be read must not hide the other plans: it is
// skipped, logged and left in the file.
TEST_F(LocalStoreTest, APlanOrProgressThatDoesNotDecodeIsSkippedAndLogged)
{
    const PlanProgress embedded{.currentIndex = 1, .completedIndexes = {0}};
    auto store = open();
    waitForTask(store->savePlan(savedPlan("p", "2024-06-10T12:00:00Z").copyWith(embedded)));
    waitForTask(store->savePlan(savedPlan("q", "2024-06-09T12:00:00Z")));
    // Second 61 is out of range even for a leap second; a time with second 60 is accepted in the
    // test after this one.
    Json badTime = savedPlan("r", "2024-06-10T12:00:00Z").toJson();
    badTime["created_at"] = "2024-06-10T12:00:61Z";
    waitForTask(store->database().transaction([&](DatabaseTransaction &t) {
        t.put("plans", RecordKey("broken"), {{"id", "broken"}});
        t.put("plans", RecordKey("r"), badTime);
        // This record belongs to a good plan. Only the separate progress is unreadable, so "p"
        // must still load, with the progress it carries inside.
        t.put("plan_progress", RecordKey("p"), {{"completed_indexes", "all"}});
    }));

    const std::vector<std::string> log = capturedWarnings([&] {
        const std::vector<SavedPlan> plans = waitForTask(store->loadPlans());
        EXPECT_EQ(ids(plans), (std::vector<std::string>{"p", "q"}));
        // An ASSERT leaves only the lambda it stands in, so the checks of the log below run even
        // when this one fails.
        ASSERT_EQ(plans.size(), 2u);
        EXPECT_EQ(plans[0].progress(), embedded);
    });
    ASSERT_EQ(log.size(), 3u);
    // `rfind(text, 0) == 0` tests that the message begins with the text and leaves the decoder's
    // own wording after it open. The expected order r, p, broken is neither the key order nor the
    // order in which the records were put.
    EXPECT_EQ(log[0].rfind("Local store: skipped the saved plan \"r\": Invalid timestamp for created_at: ", 0), 0u) << log[0];
    EXPECT_EQ(log[1].rfind("Local store: kept the progress inside the saved plan \"p\"", 0), 0u) << log[1];
    EXPECT_EQ(log[2].rfind("Local store: skipped the saved plan \"broken\": ", 0), 0u) << log[2];
    EXPECT_TRUE(store->database().get("plans", RecordKey("broken"))); // left as it was
    EXPECT_TRUE(store->database().get("plans", RecordKey("r")));
}

TEST_F(LocalStoreTest, PlansWithTheTimesOfOtherWritersLoad)
{
    auto store = open();
    // A lower-case "t" and "z", a leap second and hour 24 for the end of a day: three spellings
    // that have to load, although the plans here are otherwise built with plain times.
    const std::vector<std::pair<std::string, std::string>> times{
        {"lower", "2024-06-10t12:00:00z"}, {"leap", "2016-12-31T23:59:60Z"}, {"midnight", "2024-06-10T24:00:00Z"}};
    for (const auto &[id, text] : times) {
        Json value = savedPlan(id, "2024-06-10T12:00:00Z").toJson();
        value["created_at"] = text;
        waitForTask(store->database().transaction([&](DatabaseTransaction &t) { t.put("plans", RecordKey(id), value); }));
    }
    std::vector<std::string> loaded = ids(waitForTask(store->loadPlans()));
    // Sorted by id because only the loading matters here, not how these times compare with each
    // other.
    std::sort(loaded.begin(), loaded.end());
    EXPECT_EQ(loaded, (std::vector<std::string>{"leap", "lower", "midnight"}));
}

TEST_F(LocalStoreTest, APlanWhoseNameHoldsALoneSurrogateEscapeIsKept)
{
    // As another writer may store it: the name and a level label cut in the
    // middle of an emoji.
    Json value = savedPlan("p", "2024-06-10T12:00:00Z").toJson();
    // The "@" marks where the half emoji goes. A lone surrogate has no valid UTF-8 form, so it can
    // only be put in as an escape once the record has become text.
    value["name"] = "ختمة @";
    value["level_counts"] = Json::array({2});
    value["level_labels"] = Json::array({"juz @"});
    std::string line = R"({"key":"p","store":"plans","value":)" + database_format::encodeValue(value) + "}";
    // Replaces every "@" in the line, so nothing else in the record may contain one. The escape
    // has no "@" itself, which lets the loop end.
    for (std::size_t at = line.find('@'); at != std::string::npos; at = line.find('@'))
        line.replace(at, 1, R"(\ud83d)");
    const std::string content = "{\"version\":1,\"kestrum\":1}\n" + line + "\n";
    writeFile(path(), content);

    const std::vector<SavedPlan> plans = waitForTask(open()->loadPlans());
    ASSERT_EQ(plans.size(), 1u);
    // Each lone surrogate is read as U+FFFD, and the text around it is kept.
    EXPECT_EQ(plans[0].name(), "ختمة \uFFFD");
    EXPECT_EQ(plans[0].levelLabels(), (std::vector<std::string>{"juz \uFFFD"}));
    // Loading does not write the replaced character back, so the file still holds the original
    // escape.
    EXPECT_EQ(readFile(path()), content);
}

TEST_F(LocalStoreTest, DeletingAPlanWritesADeletionLinePerRecordThatExists)
{
    auto store = open();
    waitForTask(store->savePlan(savedPlan("p", "2024-06-10T12:00:00Z")));
    waitForTask(store->savePlan(savedPlan("q", "2024-06-10T12:00:00Z")));
    // Only "q" gets a progress record, which is why deleting it writes two lines and deleting "p"
    // writes one.
    waitForTask(store->savePlanProgress("q", {.currentIndex = 1, .completedIndexes = {0}}));

    EXPECT_EQ(appendedBy([&] { waitForTask(store->deletePlan("p")); }),
              (std::vector<std::string>{R"({"key":"p","deleted":true,"store":"plans"})"}));
    EXPECT_EQ(appendedBy([&] { waitForTask(store->deletePlan("q")); }),
              (std::vector<std::string>{R"({"key":"q","deleted":true,"store":"plans"})",
                                        R"({"key":"q","deleted":true,"store":"plan_progress"})"}));
    // Nothing is left under "q", so a second deletion adds no line to the file.
    EXPECT_TRUE(appendedBy([&] { waitForTask(store->deletePlan("q")); }).empty());
    EXPECT_TRUE(waitForTask(store->loadPlans()).empty());
}

TEST_F(LocalStoreTest, APlanAndTheSessionAreWrittenInOneTransaction)
{
    auto store = open();
    // An id made only of digits is still stored as a text key, as the quotes in the expected line
    // show.
    const SavedPlan plan = savedPlan("1718022896789012", "2024-06-10T12:34:56.789012Z");
    const AppSessionState session = AppSessionState{}.copyWith({.activePlanId = plan.id()});
    const std::vector<std::string> lines = appendedBy([&] { waitForTask(store->savePlanAndSession(plan, session)); });
    ASSERT_EQ(lines.size(), 2u);
    // The plan comes before the session, so whoever reads the file in order meets the plan before
    // the session that names it as active.
    EXPECT_EQ(lines[0], R"({"key":"1718022896789012","store":"plans","value":)" +
                            database_format::encodeValue(plan.toJson()) + "}");
    EXPECT_EQ(lines[1], R"({"key":"session","store":"meta","value":)" + session.toJson().dump() + "}");

    // The first store is still open, so the file is read through a read-only one.
    auto reopened = reader();
    const std::vector<SavedPlan> plans = waitForTask(reopened->loadPlans());
    ASSERT_EQ(plans.size(), 1u);
    EXPECT_EQ(plans[0], plan);
    EXPECT_EQ(waitForTask(reopened->loadSession()), session);
}

TEST_F(LocalStoreTest, ALevelNameBeginningWithAtIsStoredWrappedAndReadBackUnchanged)
{
    const SavedPlan plan = savedPlan("p", "2024-06-10T12:00:00Z", {{"@juz", 3}});
    waitForTask(open()->savePlan(plan));
    // An object with a member name beginning with "@" is written inside a wrapper object whose
    // single member is "@". Here `{"@juz":[...]}` becomes `{"@":{"@juz":[...]}}`, and reading
    // takes the wrapper off again.
    EXPECT_NE(readFile(path()).find(R"("levels":{"@":{"@juz":[)"), std::string::npos);

    const std::vector<SavedPlan> plans = waitForTask(open()->loadPlans());
    ASSERT_EQ(plans.size(), 1u);
    EXPECT_EQ(plans[0].planJson(), plan.planJson());
    EXPECT_EQ(plans[0].plan().levels.front().first, "@juz");
    EXPECT_EQ(plans[0].leafSegments().size(), 3u);
}

// Start-up reads every saved plan; their documents, most of the file, stay
// the text the file holds until a plan is used.
TEST_F(LocalStoreTest, APlanDocumentStaysStoredTextUntilThePlanIsUsed)
{
    // The level name begins with "@", so the stored text is wrapped and the late reading has to
    // unwrap it as an immediate one would.
    const SavedPlan plan = savedPlan("p", "2024-06-10T12:00:00Z", {{"@juz", 6}});
    const PlanProgress latest{.currentIndex = 4, .completedIndexes = {0, 1, 2, 3}};
    {
        auto store = open();
        waitForTask(store->savePlan(plan));
        waitForTask(store->savePlanProgress("p", latest));
    }
    const std::vector<SavedPlan> plans = waitForTask(open()->loadPlans());
    ASSERT_EQ(plans.size(), 1u);
    const SavedPlan &loaded = plans[0];
    // A non-null storedPlan() means the document is still unread text. The progress, name, time
    // and settings below are available in that state.
    ASSERT_NE(loaded.storedPlan(), nullptr);
    EXPECT_EQ(loaded.progress(), latest);
    EXPECT_EQ(loaded.name(), plan.name());
    EXPECT_EQ(loaded.createdAt(), plan.createdAt());
    EXPECT_EQ(loaded.settings(), plan.settings());

    // The copy has to be made before the first use of the plan; otherwise it could not show that
    // reading through one object also serves the other.
    const SavedPlan copy = loaded.copyWith(PlanProgress{});
    // This is the first call that needs the document, so it is the one that turns the text into a
    // plan.
    EXPECT_EQ(loaded.leafSegments().size(), 6u);
    EXPECT_EQ(loaded.storedPlan(), nullptr);
    EXPECT_EQ(copy.storedPlan(), nullptr); // copies share what was read
    EXPECT_EQ(loaded.planJson(), plan.planJson());
    EXPECT_EQ(loaded.plan().levels.back().first, "@juz");
    EXPECT_EQ(loaded, plan.copyWith(latest));
}

// A plan record that the file's reader cannot split is read whole, and one
// that does not decode is skipped and logged as ever.
TEST_F(LocalStoreTest, PlanRecordsOfOtherShapesAreReadWhole)
{
    const Json good = savedPlan("good", "2024-06-10T12:00:00Z").toJson();
    Json notAnObject = savedPlan("array", "2024-06-09T12:00:00Z").toJson();
    notAnObject["plan"] = Json::array();
    Json missing = savedPlan("missing", "2024-06-08T12:00:00Z").toJson();
    missing.erase("plan");
    // Written by hand: the plan member named with an escape, then repeated.
    const std::string escaped = database_format::encodeValue(good);
    std::string repeated = escaped;
    repeated.replace(repeated.find(R"("plan":)"), 7, R"("pl\u0061n":)");
    // Inserted just before the closing brace of the record, which gives it two members named
    // "plan": the first with two leaf segments, the second with five.
    repeated.insert(repeated.size() - 1, R"(,"plan":)" + database_format::encodeValue(planDocument({{"juz", 5}})));
    std::string content = "{\"version\":1,\"kestrum\":1}\n";
    auto line = [](const std::string &key, const std::string &value) {
        return R"({"key":")" + key + R"(","store":"plans","value":)" + value + "}\n";
    };
    content += line("array", database_format::encodeValue(notAnObject));
    content += line("good", escaped);
    content += line("missing", database_format::encodeValue(missing));
    content += line("repeated", repeated);
    writeFile(path(), content);

    std::vector<SavedPlan> plans;
    const std::vector<std::string> log = capturedWarnings([&] { plans = waitForTask(open()->loadPlans()); });
    // Both have the same time, so their keys decide the order, and "good" comes before "repeated".
    ASSERT_EQ(ids(plans), (std::vector<std::string>{"good", "good"})); // "repeated" holds the id "good"
    EXPECT_EQ(plans[0].leafSegments().size(), 2u);
    EXPECT_EQ(plans[1].leafSegments().size(), 5u); // the last "plan" member counts
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].rfind("Local store: skipped the saved plan \"array\": Expected an object for plan, found ", 0), 0u)
        << log[0];
    EXPECT_EQ(log[1], "Local store: skipped the saved plan \"missing\": Missing required member plan");
}

// Saving a plan whose document was never read (its progress changed, say)
// writes that document back exactly as the file held it, also when another
// writer formatted it differently.
TEST_F(LocalStoreTest, SavingAPlanNeverReadWritesItsDocumentBackUnchanged)
{
    const SavedPlan plan = savedPlan("p", "2024-06-10T12:00:00Z", {{"@juz", 2}});
    waitForTask(open()->savePlan(plan));
    const std::string written = fileLines(path()).back();
    std::string foreign = written;
    // Points at the opening brace of the document, seven characters after the start of `"plan":`.
    // The space goes in behind that brace, so the position stays valid for cutting the document
    // out later.
    const std::size_t documentAt = foreign.find(R"("plan":)") + 7;
    foreign.insert(documentAt + 1, " ");
    // Writes 1 as 1.0, which is an equal number but different text. Together with the space it
    // shows whether the document was copied or produced anew.
    foreign.replace(foreign.find(R"("index":1)"), 9, R"("index":1.0)");
    writeFile(path(), "{\"version\":1,\"kestrum\":1}\n" + foreign + "\n");

    auto store = open();
    std::vector<SavedPlan> plans = waitForTask(store->loadPlans());
    ASSERT_EQ(plans.size(), 1u);
    ASSERT_NE(plans[0].storedPlan(), nullptr);
    const std::vector<std::string> same = appendedBy([&] { waitForTask(store->savePlan(plans[0])); });
    // The whole line matches, not just the document, so an unchanged plan is written exactly as it
    // was found.
    EXPECT_EQ(same, (std::vector<std::string>{foreign}));
    EXPECT_NE(plans[0].storedPlan(), nullptr); // saving did not read it

    const PlanProgress progress{.currentIndex = 1, .completedIndexes = {0}};
    const std::vector<std::string> changed =
        appendedBy([&] { waitForTask(store->savePlan(plans[0].copyWith(progress))); });
    ASSERT_EQ(changed.size(), 1u);
    // The document ends where the progress member begins, because that member follows it in the
    // record.
    const std::string document = foreign.substr(documentAt, foreign.find(R"(,"progress":)") - documentAt);
    EXPECT_NE(changed[0].find(document), std::string::npos);
    EXPECT_NE(changed[0].find(R"("progress":{"current_index":1,"completed_indexes":[0]})"), std::string::npos);

    // Once read, the plan is written from its JSON, the form this
    // application writes.
    const std::vector<SavedPlan> again = waitForTask(reader()->loadPlans());
    ASSERT_EQ(again.size(), 1u);
    // These calls to planJson() read both documents. Without the one on `again[0]`, the save below
    // would copy the stored text instead of writing from JSON.
    EXPECT_EQ(again[0].planJson(), plans[0].planJson());
    EXPECT_EQ(again[0].progress(), progress);
    const std::vector<std::string> rewritten = appendedBy([&] { waitForTask(store->savePlan(again[0])); });
    ASSERT_EQ(rewritten.size(), 1u);
    EXPECT_EQ(rewritten[0], R"({"key":"p","store":"plans","value":)" + database_format::encodeValue(again[0].toJson()) + "}");
}

TEST_F(LocalStoreTest, DefaultPlansKeepEveryNarrationInItsPlace)
{
    auto store = open();
    waitForTask(store->saveDefaultPlan("warsh", planDocument({{"juz", 1}})));
    waitForTask(store->saveDefaultPlan("qalun", planDocument({{"juz", 2}})));
    // Saving "warsh" again replaces its plan but not its position. It stays before "qalun", which
    // neither alphabetical order nor the order of the latest saves would give.
    waitForTask(store->saveDefaultPlan("warsh", planDocument({{"juz", 3}})));

    // All default plans share one record, so the last line holds both narrations.
    const std::string line = fileLines(path()).back();
    EXPECT_LT(line.find(R"("warsh")"), line.find(R"("qalun")"));
    const auto plans = waitForTask(reader()->loadDefaultPlans());
    ASSERT_EQ(plans.size(), 2u);
    EXPECT_EQ(plans.at("warsh"), planDocument({{"juz", 3}}));
    EXPECT_EQ(plans.at("qalun"), planDocument({{"juz", 2}}));
    // A plan document has to be an object, so an array is refused on saving, not only on loading.
    EXPECT_THROW(waitForTask(store->saveDefaultPlan("duri", Json::array())), JsonTypeError);
}

TEST_F(LocalStoreTest, AClosedStoreRefusesLaterCalls)
{
    auto store = open();
    waitForTask(store->saveSession(AppSessionState{}));
    waitForTask(store->close());
    EXPECT_THROW(waitForTask(store->loadSession()), StateError);
    EXPECT_THROW(waitForTask(store->saveSession(AppSessionState{})), StateError);
    // The closed store object still exists here, so it is close(), not destruction, that makes the
    // file available to a new store.
    EXPECT_EQ(waitForTask(open()->loadSession()), AppSessionState{});
}
