#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "data/store/database_format.h"
#include "data/store/local_store.h"
#include "engine/errors.h"
#include "store_test_support.h"

using namespace nivora;
using namespace nivora::test;

namespace {

class LocalStoreTest : public testing::Test {
protected:
    QString path() const { return m_dir.filePath("nivora_app.db"); }
    std::unique_ptr<LocalStore> open() { return await(LocalStore::open(m_dir.path())); }

    std::vector<std::string> appendedBy(const std::function<void()> &action)
    {
        const std::size_t before = fileLines(path()).size();
        action();
        const std::vector<std::string> lines = fileLines(path());
        return {lines.begin() + static_cast<std::ptrdiff_t>(before), lines.end()};
    }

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
    EXPECT_EQ(readFile(path()), "{\"version\":1,\"kestrum\":1}\n");
    EXPECT_EQ(await(store->loadSession()), AppSessionState{});
    EXPECT_EQ(await(store->loadSettings()), PlanSettings{});
    EXPECT_TRUE(await(store->loadPlans()).empty());
    EXPECT_TRUE(await(store->loadDefaultPlans()).empty());
}

TEST_F(LocalStoreTest, SessionAndSettingsAreReadBackAfterReopening)
{
    const AppSessionState session = AppSessionState{}.copyWith(
        {.hasLaunched = true, .section = AppSection::plans, .readerPlanId = "p", .readerPlanLevel = 1});
    PlanSettings settings;
    settings.quantityMetric = QuantityMetric::letters;
    {
        auto store = open();
        await(store->saveSession(session));
        await(store->saveSettings(settings));
        await(store->close());
    }
    auto store = open();
    EXPECT_EQ(await(store->loadSession()), session);
    EXPECT_EQ(await(store->loadSettings()), settings);
    EXPECT_EQ(fileLines(path())[1], R"({"key":"session","store":"meta","value":)" + session.toJson().dump() + "}");
}

TEST_F(LocalStoreTest, ARecordThatDoesNotDecodeFailsItsLoad)
{
    auto store = open();
    await(store->database().transaction([](DatabaseTransaction &t) {
        t.put("meta", RecordKey("session"), {{"unit_index", "3"}});
        t.put("meta", RecordKey("settings"), {{"tolerances", "wide"}});
        t.put("meta", RecordKey("default_plans"), {{"warsh", "not a plan"}});
    }));
    EXPECT_THROW(await(store->loadSession()), JsonTypeError);
    EXPECT_THROW(await(store->loadSettings()), JsonTypeError);
    EXPECT_THROW(await(store->loadDefaultPlans()), JsonTypeError);
    EXPECT_THROW(await(store->saveDefaultPlan("qalun", planDocument({{"juz", 1}}))), JsonTypeError);
}

TEST_F(LocalStoreTest, PlansComeNewestFirstAndEqualTimesByKey)
{
    auto store = open();
    await(store->savePlan(savedPlan("b", "2024-06-10T12:00:00.000Z")));
    await(store->savePlan(savedPlan("old", "2023-01-01T00:00:00.000Z")));
    await(store->savePlan(savedPlan("a", "2024-06-10T12:00:00.000Z")));
    await(store->savePlan(savedPlan("new", "2024-06-10T12:00:00.001Z")));
    EXPECT_EQ(ids(await(store->loadPlans())), (std::vector<std::string>{"new", "a", "b", "old"}));
}

TEST_F(LocalStoreTest, StoredProgressOverridesTheProgressInsideThePlan)
{
    const PlanProgress embedded{.currentIndex = 1, .completedIndexes = {0}};
    const PlanProgress latest{.currentIndex = 2, .completedIndexes = {0, 1}};
    {
        auto store = open();
        await(store->savePlan(savedPlan("p", "2024-06-10T12:00:00Z").copyWith(embedded)));
        await(store->savePlan(savedPlan("q", "2024-06-10T12:00:00Z").copyWith(embedded)));
        await(store->savePlanProgress("p", latest));
    }
    const std::vector<SavedPlan> plans = await(open()->loadPlans());
    ASSERT_EQ(plans.size(), 2u);
    EXPECT_EQ(plans[0].progress(), latest);
    EXPECT_EQ(plans[1].progress(), embedded);
}

TEST_F(LocalStoreTest, APlanOrProgressThatDoesNotDecodeFailsTheWholeLoad)
{
    auto store = open();
    await(store->savePlan(savedPlan("p", "2024-06-10T12:00:00Z")));
    await(store->database().transaction(
        [](DatabaseTransaction &t) { t.put("plans", RecordKey("broken"), {{"id", "broken"}}); }));
    EXPECT_THROW(await(store->loadPlans()), JsonTypeError);
    EXPECT_TRUE(store->database().get("plans", RecordKey("broken"))); // left as it was

    await(store->database().transaction([](DatabaseTransaction &t) {
        t.remove("plans", RecordKey("broken"));
        t.put("plan_progress", RecordKey("p"), {{"completed_indexes", "all"}});
    }));
    EXPECT_THROW(await(store->loadPlans()), JsonTypeError);
}

TEST_F(LocalStoreTest, DeletingAPlanWritesADeletionLinePerRecordThatExists)
{
    auto store = open();
    await(store->savePlan(savedPlan("p", "2024-06-10T12:00:00Z")));
    await(store->savePlan(savedPlan("q", "2024-06-10T12:00:00Z")));
    await(store->savePlanProgress("q", {.currentIndex = 1, .completedIndexes = {0}}));

    EXPECT_EQ(appendedBy([&] { await(store->deletePlan("p")); }),
              (std::vector<std::string>{R"({"key":"p","deleted":true,"store":"plans"})"}));
    EXPECT_EQ(appendedBy([&] { await(store->deletePlan("q")); }),
              (std::vector<std::string>{R"({"key":"q","deleted":true,"store":"plans"})",
                                        R"({"key":"q","deleted":true,"store":"plan_progress"})"}));
    EXPECT_TRUE(appendedBy([&] { await(store->deletePlan("q")); }).empty());
    EXPECT_TRUE(await(store->loadPlans()).empty());
}

TEST_F(LocalStoreTest, APlanAndTheSessionAreWrittenInOneTransaction)
{
    auto store = open();
    const SavedPlan plan = savedPlan("1718022896789012", "2024-06-10T12:34:56.789012Z");
    const AppSessionState session = AppSessionState{}.copyWith({.activePlanId = plan.id()});
    const std::vector<std::string> lines = appendedBy([&] { await(store->savePlanAndSession(plan, session)); });
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], R"({"key":"1718022896789012","store":"plans","value":)" +
                            database_format::encodeValue(plan.toJson()) + "}");
    EXPECT_EQ(lines[1], R"({"key":"session","store":"meta","value":)" + session.toJson().dump() + "}");

    auto reopened = open();
    const std::vector<SavedPlan> plans = await(reopened->loadPlans());
    ASSERT_EQ(plans.size(), 1u);
    EXPECT_EQ(plans[0], plan);
    EXPECT_EQ(await(reopened->loadSession()), session);
}

TEST_F(LocalStoreTest, ALevelNameBeginningWithAtIsStoredWrappedAndReadBackUnchanged)
{
    const SavedPlan plan = savedPlan("p", "2024-06-10T12:00:00Z", {{"@juz", 3}});
    await(open()->savePlan(plan));
    EXPECT_NE(readFile(path()).find(R"("levels":{"@":{"@juz":[)"), std::string::npos);

    const std::vector<SavedPlan> plans = await(open()->loadPlans());
    ASSERT_EQ(plans.size(), 1u);
    EXPECT_EQ(plans[0].planJson(), plan.planJson());
    EXPECT_EQ(plans[0].plan().levels.front().first, "@juz");
    EXPECT_EQ(plans[0].leafSegments().size(), 3u);
}

TEST_F(LocalStoreTest, DefaultPlansKeepEveryNarrationInItsPlace)
{
    auto store = open();
    await(store->saveDefaultPlan("warsh", planDocument({{"juz", 1}})));
    await(store->saveDefaultPlan("qalun", planDocument({{"juz", 2}})));
    await(store->saveDefaultPlan("warsh", planDocument({{"juz", 3}})));

    const std::string line = fileLines(path()).back();
    EXPECT_LT(line.find(R"("warsh")"), line.find(R"("qalun")"));
    const auto plans = await(open()->loadDefaultPlans());
    ASSERT_EQ(plans.size(), 2u);
    EXPECT_EQ(plans.at("warsh"), planDocument({{"juz", 3}}));
    EXPECT_EQ(plans.at("qalun"), planDocument({{"juz", 2}}));
    EXPECT_THROW(await(store->saveDefaultPlan("duri", Json::array())), JsonTypeError);
}

TEST_F(LocalStoreTest, AClosedStoreRefusesLaterCalls)
{
    auto store = open();
    await(store->saveSession(AppSessionState{}));
    await(store->close());
    EXPECT_THROW(await(store->loadSession()), StateError);
    EXPECT_THROW(await(store->saveSession(AppSessionState{})), StateError);
    EXPECT_EQ(await(open()->loadSession()), AppSessionState{});
}
