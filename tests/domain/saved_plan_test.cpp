/*
 * Exercises a saved plan record from its JSON form to its decoded sections. The helpers build one
 * complete record, and most tests change a single member of its JSON before reading it back. The
 * later tests follow the plan document itself, which is decoded on demand, shared between copies,
 * and may stay as stored text until it is opened. Timestamps get their own cases because records
 * may come from writers that use other RFC 3339 forms.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

#include "domain/saved_plan.h"
#include "engine/errors.h"

using namespace nivora;
using namespace std::chrono;

namespace {

// A plan document with one level per entry, each of `count` sections.
Json planDocument(const std::vector<std::pair<std::string, int>> &levels)
{
    Json document = Json::parse(R"({"schema_version": 10, "riwaya": {"id": 1, "code": "hafs"}, "settings": {}})");
    Json levelObject = Json::object();
    for (const auto &[name, count] : levels) {
        Json sections = Json::array();
        // Section i covers verses 1 to 3 of surah i, and its boundary score points after the same
        // verse that ends it.
        for (int i = 1; i <= count; ++i) {
            sections.push_back({{"level", name},
                                {"index", i},
                                {"start", {{"surah", i}, {"ayah", 1}}},
                                {"end", {{"surah", i}, {"ayah", 3}}},
                                {"end_boundary_score", {{"after", {{"surah", i}, {"ayah", 3}}}}}});
        }
        // Levels go in from outermost to innermost, and that order matters: the last one entered
        // supplies the leaf sections, so for juz and half the leaves are the halves.
        levelObject[name] = std::move(sections);
    }
    document["levels"] = std::move(levelObject);
    return document;
}

// The argument is the part of a second after 12:34:56, so time(789012) is 12:34:56.789012.
UtcTime time(int microseconds)
{
    return UtcTime(sys_days(year{2024} / June / 10) + 12h + 34min + 56s + std::chrono::microseconds(microseconds));
}

// The level counts agree with the document: 2 juz of 2 halves each make the 4 sections of the
// "half" level. Tests that alter one member rely on the rest of this record being valid.
SavedPlan userPlan()
{
    return SavedPlan({
        .id = "1718022896789012",
        .name = "ختمة",
        .type = PlanType::nivora,
        .riwayaCode = "hafs",
        .days = 30,
        .sessionsPerDay = 2,
        .createdAt = time(789012),
        .settings = Json::parse(R"({"quantity_metric": "letters"})"),
        .plan = planDocument({{"juz", 2}, {"half", 4}}),
        .levelCounts = {2, 2},
        .levelLabels = {"juz", "half"},
        .progress = {.currentIndex = 2, .completedIndexes = {0, 1}},
    });
}

} // namespace

// Only the text before and after the plan document is compared literally; the document in between
// is covered by the round trip on the last line.
TEST(SavedPlan, IsWrittenWithItsMembersInOrder)
{
    const SavedPlan plan = userPlan();
    const std::string text = plan.toJson().dump();
    const std::string expectedStart =
        R"({"id":"1718022896789012","name":"ختمة","type":"nivora","riwaya_code":"hafs","days":30,)"
        R"("sessions_per_day":2,"created_at":"2024-06-10T12:34:56.789012Z","settings":{"quantity_metric":"letters"},)"
        R"("plan":)";
    const std::string expectedEnd =
        R"(,"level_counts":[2,2],"level_labels":["juz","half"],"progress":{"current_index":2,"completed_indexes":[0,1]}})";
    EXPECT_EQ(text.substr(0, expectedStart.size()), expectedStart);
    EXPECT_EQ(text.substr(text.size() - expectedEnd.size()), expectedEnd);
    EXPECT_EQ(SavedPlan::fromJson(plan.toJson()), plan);
}

// 789000 microseconds are whole milliseconds, so the time is written with three digits, where
// 789012 needs six. Empty level lists leave their keys out of the object instead of writing [].
TEST(SavedPlan, EmptyLevelListsAreLeftOutAndWholeMillisecondsWritten)
{
    const SavedPlan plan({.id = "ready_plan_juz", .name = "Juz", .createdAt = time(789000), .plan = planDocument({})});
    const Json object = plan.toJson();
    EXPECT_FALSE(object.contains("level_counts"));
    EXPECT_FALSE(object.contains("level_labels"));
    EXPECT_EQ(object["created_at"], "2024-06-10T12:34:56.789Z");
    EXPECT_EQ(object["type"], "khatma");
}

// An erased and a null member both give the default, and 7.9 days are cut to 7. The offset is
// taken off the local time: 14:34:56.5 at +02:00 is 12:34:56.5 UTC, hence time(500000).
TEST(SavedPlan, OptionalMembersTakeTheirDefaults)
{
    Json object = userPlan().toJson();
    object.erase("progress");
    object.erase("type");
    object.erase("level_counts");
    object["level_labels"] = nullptr;
    object["days"] = 7.9;
    object["created_at"] = "2024-06-10T14:34:56.5+02:00";

    const SavedPlan plan = SavedPlan::fromJson(object);
    EXPECT_EQ(plan.progress(), PlanProgress{});
    EXPECT_EQ(plan.type(), PlanType::khatma);
    EXPECT_TRUE(plan.levelCounts().empty());
    EXPECT_TRUE(plan.levelLabels().empty());
    EXPECT_EQ(plan.days(), 7);
    EXPECT_EQ(plan.createdAt(), time(500000));

    // An unknown type name and a progress that isn't an object are tolerated too. SavedPlanRejects
    // shows the limit: a numeric type, or a progress object with a mistyped member, throws.
    object["type"] = "weekly";
    object["progress"] = "all done";
    EXPECT_EQ(SavedPlan::fromJson(object).type(), PlanType::khatma);
    EXPECT_EQ(SavedPlan::fromJson(object).progress(), PlanProgress{});
}

namespace {

struct TimeCase {
    const char *text;
    UtcTime time;
};

class CreatedAtForms : public testing::TestWithParam<TimeCase> {};

UtcTime at(int day, hours h, minutes m, seconds s, microseconds us = {})
{
    return UtcTime(sys_days(year{2024} / June / day) + h + m + s + us);
}

} // namespace

// Other writers use the whole of RFC 3339, not only the form written here.
TEST_P(CreatedAtForms, AreRead)
{
    // The rest of the record stays valid, so the outcome depends on created_at alone.
    Json object = userPlan().toJson();
    object["created_at"] = GetParam().text;
    EXPECT_EQ(SavedPlan::fromJson(object).createdAt(), GetParam().time) << GetParam().text;
}

// Second 60 is read as 59 with its fraction kept, so 23:59:60.25 becomes 23:59:59.25. Hour 24 is
// midnight of the next day, and the offset applies after that: June 30 24:00 at -01:00 is July 1
// 00:00 local, so 01:00 UTC. In the other direction, 02:59:60+03:00 falls back to June 9. A time
// without a zone is read as UTC.
INSTANTIATE_TEST_SUITE_P(
    Rfc3339, CreatedAtForms,
    testing::Values(TimeCase{"2024-06-10T12:34:56.789012Z", at(10, 12h, 34min, 56s, 789012us)},
                    TimeCase{"2024-06-10t12:34:56z", at(10, 12h, 34min, 56s)},
                    TimeCase{"2024-06-10t14:34:56.5+02:00", at(10, 12h, 34min, 56s, 500000us)},
                    TimeCase{"2024-06-10T23:59:60Z", at(10, 23h, 59min, 59s)},
                    TimeCase{"2024-06-10T23:59:60.25Z", at(10, 23h, 59min, 59s, 250000us)},
                    TimeCase{"2024-06-10T02:59:60+03:00", at(9, 23h, 59min, 59s)},
                    TimeCase{"2024-06-10T24:00:00Z", at(11, 0h, 0min, 0s)},
                    TimeCase{"2024-06-10t24:00:00.000Z", at(11, 0h, 0min, 0s)},
                    TimeCase{"2024-06-30T24:00:00-01:00", UtcTime(sys_days(year{2024} / July / 1) + 1h)},
                    TimeCase{"2024-06-10 24:00", at(11, 0h, 0min, 0s)}));

// Hour 24 is allowed only with minutes, seconds and fraction all zero, and second 60 is the
// highest. The separator must be one of the accepted ones, and the day must exist in its month.
TEST(SavedPlan, CreatedAtOutsideTheCalendarIsRefused)
{
    Json object = userPlan().toJson();
    for (const char *text : {"2024-06-10T24:00:01Z", "2024-06-10T24:01:00Z", "2024-06-10T24:00:00.5Z",
                             "2024-06-10T23:59:61Z", "2024-06-10T23:60:00Z", "2024-06-10T25:00:00Z",
                             "2024-06-10x12:00:00Z", "2024-06-31T12:00:00Z"}) {
        object["created_at"] = text;
        EXPECT_THROW(SavedPlan::fromJson(object), FormatError) << text;
    }
}

class SavedPlanRejects : public testing::TestWithParam<std::pair<const char *, const char *>> {};

// A null value in the pair means the member is removed; otherwise the text is parsed as JSON and
// put in its place.
TEST_P(SavedPlanRejects, MissingOrMistypedMembers)
{
    const auto &[member, value] = GetParam();
    Json object = userPlan().toJson();
    if (value)
        object[member] = Json::parse(value);
    else
        object.erase(member);
    EXPECT_THROW(SavedPlan::fromJson(object), FormatError) << member << " = " << (value ? value : "missing");
}

// The second of each pair is JSON source, so "12" is the number 12, while R"("7")" is a string
// holding 7.
INSTANTIATE_TEST_SUITE_P(
    Members, SavedPlanRejects,
    testing::Values(std::pair{"id", nullptr}, std::pair{"id", "12"}, std::pair{"name", "null"},
                    std::pair{"riwaya_code", "[]"}, std::pair{"days", R"("7")"}, std::pair{"sessions_per_day", nullptr},
                    std::pair{"created_at", nullptr}, std::pair{"created_at", R"("yesterday")"},
                    std::pair{"created_at", "1718022896"}, std::pair{"settings", "[]"}, std::pair{"plan", nullptr},
                    std::pair{"plan", R"("{}")"}, std::pair{"type", "2"}, std::pair{"level_counts", R"(["2"])"},
                    std::pair{"level_labels", "[1]"}, std::pair{"level_counts", "3"},
                    std::pair{"progress", R"({"current_index": "2"})"}));

// Addresses are compared rather than contents, which proves that a second call and a copy with new
// progress both reuse the decoded plan. A reference from plan() therefore has to stay the same
// across calls.
TEST(SavedPlan, DecodesItsPlanOnceForEveryCopy)
{
    const SavedPlan plan = userPlan();
    const NivoraPlan &decoded = plan.plan();
    ASSERT_EQ(decoded.levels.size(), 2u);
    EXPECT_EQ(&plan.plan(), &decoded);

    const SavedPlan copy = plan.copyWith({.currentIndex = 3, .completedIndexes = {0, 1, 2}});
    EXPECT_EQ(&copy.plan(), &decoded);
    EXPECT_EQ(copy.progress().currentIndex, 3);
    // copyWith leaves the record it was called on unchanged.
    EXPECT_EQ(plan.progress().currentIndex, 2);
    EXPECT_EQ(copy.toJson()["plan"], plan.planJson());

    ASSERT_EQ(plan.leafSegments().size(), 4u);
    EXPECT_EQ(plan.leafSegments().front().level, "half");
}

// The first plan to be cached wins. cacheDecodedPlan returns whichever plan the record now holds,
// so after plan() has decoded the JSON the generated one is ignored and "juz" comes back.
TEST(SavedPlan, CachesAGivenPlanOnlyWhenNothingIsCached)
{
    NivoraPlan generated;
    // Three sections against the four leaves in the JSON, so the size alone tells which plan is in
    // use.
    generated.levels.emplace_back("generated", std::vector<NivoraSegment>(3));

    const SavedPlan plan = userPlan();
    EXPECT_EQ(plan.cacheDecodedPlan(generated).levels.front().first, "generated");
    EXPECT_EQ(plan.leafSegments().size(), 3u); // never decoded from the JSON

    const SavedPlan decodedFirst = userPlan();
    decodedFirst.plan();
    EXPECT_EQ(decodedFirst.cacheDecodedPlan(generated).levels.front().first, "juz");
}

// Reading from a temporary may take its parts instead of copying them; the resulting record must
// be equal either way.
TEST(SavedPlan, AMovedRecordDecodesLikeACopiedOne)
{
    const Json object = userPlan().toJson();
    EXPECT_EQ(SavedPlan::fromJson(Json(object)), SavedPlan::fromJson(object));
}

namespace {
int storedReads = 0; // reads of a stored plan document
} // namespace

// Listing plans counts their sections; a plan still held as stored text is
// read for the count and not kept, and a damaged one fails as plan() would.
TEST(SavedPlan, CountsTheSectionsOfAStoredPlanWithoutKeepingItsDocument)
{
    // The record's own level counts give 2 * 2 = 4, while this document has 5 halves, so a result
    // of 5 shows that the document was counted.
    const auto text = std::make_shared<const std::string>(planDocument({{"juz", 2}, {"half", 5}}).dump());
    storedReads = 0;
    const auto read = [](std::string_view stored) {
        ++storedReads;
        return Json::parse(stored);
    };
    // This form of the record leaves the plan document out, since the text is supplied separately
    // when reading.
    Json record = userPlan().toJson(SavedPlan::PlanDocumentForm::emptyPlaceholder);
    // The shared pointer goes in together with the text it owns. A copy of the record is passed
    // because the damaged plan below needs it again.
    const SavedPlan plan = SavedPlan::fromJson(Json(record), {text, *text, read});

    EXPECT_EQ(plan.leafSectionCount(), 5u);
    EXPECT_EQ(plan.leafSectionCount(), 5u);
    EXPECT_EQ(storedReads, 1);               // counted once
    EXPECT_NE(plan.storedPlan(), nullptr);   // and the document not kept
    EXPECT_EQ(plan.copyWith({}).leafSectionCount(), 5u);
    EXPECT_EQ(plan.leafSegments().size(), 5u); // opening the plan reads it for good
    EXPECT_EQ(plan.storedPlan(), nullptr);

    // It parses as JSON, but its levels are a number, so the failure comes when the sections are
    // counted, not when the record is read.
    const auto damaged = std::make_shared<const std::string>(R"({"schema_version": 10, "levels": 3})");
    const SavedPlan broken = SavedPlan::fromJson(Json(record), {damaged, *damaged, read});
    EXPECT_THROW(broken.leafSectionCount(), NivoraError);
    EXPECT_EQ(userPlan().leafSectionCount(), 2u * 2u); // a plan made in memory
}
