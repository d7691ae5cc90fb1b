/*
 * Tests plan generation from the request document to the finished plan, through the text entry
 * generatePlanWorker and the direct entry generatePlan. A small corpus of four verses serves the
 * checks on messages, refusal order, overflow and cancellation; tests change one part of a valid
 * request and look at the outcome. Two full-size corpora, one generated and one bundled, are then
 * divided under both hierarchy strategies, and the resulting levels are checked for coverage and
 * parent links. Worker results are text, so they pass through NivoraPlanCodec::decode before they
 * are examined.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "engine/documents/plan_codec.h"
#include "engine/errors.h"
#include "engine/nesting_fixture.h"
#include "engine/worker/plan_generation_request.h"
#include "engine/worker/plan_worker.h"
#include "support/content_payload.h"
#include "support/sample_corpus.h"

using namespace nivora;
using namespace nivora::test;

namespace {

// The full-size corpora are read once: they are large and every test only
// reads them.
const GenerationPayload &samplePayload()
{
    static const GenerationPayload payload = generationPayloadFromJson(sampleCorpusPayload());
    return payload;
}

const GenerationPayload &bundledPayload()
{
    // Parsed on the first call, so a run that selects none of the tests using it does not pay for
    // reading the content.
    static const GenerationPayload payload = generationPayloadFromJson(contentPayload(bundledQuranDirectory(), "hafs"));
    return payload;
}

// A valid request that tests alter. The corpus has two surahs of two verses, each verse with
// quantity 5, so the total is 20 and the single factor 2 gives two sections. The range 1:1 to 2:2
// covers the whole corpus and has to be changed along with the corpus.
PlanGenerationRequest smallRequest()
{
    SmallCorpus corpus({{5, 5}, {5, 5}});
    PlanGenerationRequest request;
    request.assets = generationPayloadFromJson(corpus.payload());
    request.riwayaCode = "hafs";
    request.levels = {2};
    request.range = {{1, 1}, {2, 2}};
    return request;
}

TEST(PlanGenerationRequest, TextIsTheDocumentInMemberOrder)
{
    const PlanGenerationRequest request = smallRequest();
    const Json document = request.toJson();
    // toJsonText must give the same characters as dumping toJson, so that callers can use either
    // form for the worker.
    EXPECT_EQ(request.toJsonText(), document.dump());
    std::vector<std::string> members;
    for (const auto &member : document.items())
        members.push_back(member.key());
    EXPECT_EQ(members, (std::vector<std::string>{"assets", "riwaya_code", "levels", "settings", "range"}));
    // assets.common is a pointer, so it is dereferenced to compare the document and not the
    // address.
    EXPECT_EQ(document["assets"]["common"], *request.assets.common);
    EXPECT_EQ(document["settings"], PlanSettings().toJson());
}

TEST(PlanWorker, ReturnsThePlanDocument)
{
    const NivoraPlan plan = NivoraPlanCodec::decode(generatePlanWorker(smallRequest().toJsonText()));
    // Stops the test here if the count is wrong, because the lines below index levels[0].
    ASSERT_EQ(plan.levels.size(), 1u);
    EXPECT_EQ(plan.levels[0].second.size(), 2u);
    // The total of 20 splits evenly at 10, which is reached after 1:2. That is also the end of the
    // first surah.
    EXPECT_EQ(plan.levels[0].second[0].end, (AyahRef{1, 2}));
    EXPECT_EQ(plan.riwaya.code, "hafs");
}

TEST(PlanWorker, TruncatesLevelFactors)
{
    Json request = smallRequest().toJson();
    // A fractional factor is cut, not rounded: 2.9 becomes 2, both in the settings recorded in the
    // plan and in the number of sections.
    request["levels"] = Json::array({2.9});
    const NivoraPlan plan = NivoraPlanCodec::decode(generatePlanWorker(request.dump()));
    EXPECT_EQ(plan.settings["levels"], Json::array({2}));
    EXPECT_EQ(plan.levels[0].second.size(), 2u);
}

// Returns the message of the expected error type. Another exception is marked with a prefix and
// success gives "no failure", so comparing the result with an exact message checks the type and
// the text together.
template <typename Error>
std::string workerFailure(const std::string &text)
{
    try {
        generatePlanWorker(text);
    } catch (const Error &error) {
        return error.what();
    } catch (const std::exception &error) {
        return std::string("other failure: ") + error.what();
    }
    return "no failure";
}

// Each case starts from a valid request and breaks one thing, so the message can be traced to that
// change.
TEST(PlanWorker, PassesFailuresOnWithTheirMessages)
{
    Json unknownMetric = smallRequest().toJson();
    unknownMetric["settings"]["quantity_metric"] = "verses";
    EXPECT_EQ(workerFailure<FormatError>(unknownMetric.dump()), "Unknown quantity metric: verses");

    Json otherNarration = smallRequest().toJson();
    // The payload holds hafs, so asking for another narration must fail instead of dividing what
    // happens to be loaded.
    otherNarration["riwaya_code"] = "warsh";
    EXPECT_EQ(workerFailure<ArgumentError>(otherNarration.dump()), "Riwaya is not loaded: warsh");

    Json zeroLevel = smallRequest().toJson();
    zeroLevel["levels"] = Json::array({0});
    EXPECT_EQ(workerFailure<ArgumentError>(zeroLevel.dump()), "Must contain positive factors");

    Json reversed = smallRequest().toJson();
    // toJson writes the reversed range without complaint; it is the worker that refuses it.
    reversed["range"] = QuranRange{{2, 1}, {1, 2}}.toJson();
    EXPECT_EQ(workerFailure<ArgumentError>(reversed.dump()), "Invalid Quran range: 2:1..1:2");

    // From here on the comparison is with "no failure", so what is fixed is that the call throws,
    // not the wording of its message.
    EXPECT_NE(workerFailure<FormatError>("{\"assets\":"), "no failure");
    EXPECT_NE(workerFailure<FormatError>("[]"), "no failure");
    Json noRange = smallRequest().toJson();
    noRange.erase("range");
    EXPECT_NE(workerFailure<JsonTypeError>(noRange.dump()), "no failure");
    Json noAssets = smallRequest().toJson();
    noAssets.erase("assets");
    EXPECT_NE(workerFailure<JsonTypeError>(noAssets.dump()), "no failure");
}

// Levels beyond what can be meaningful, hostile settings and text nested too
// deeply are refused before the payload is read or anything divided.
TEST(PlanWorker, RefusesCostlyRequestsBeforeAnyWork)
{
    // change edits a valid request in place, and argument is the name the error must carry besides
    // its message.
    struct Case {
        const char *name;
        std::function<void(Json &)> change;
        std::string message;
        std::string argument;
    };
    // The level counts probe both far beyond the limit and one past it, 65 against 64.
    const std::vector<Case> cases{
        {"100001 levels", [](Json &r) { r["levels"] = Json(std::vector<int>(100001, 1)); },
         "Must contain at most 64 factors", "levels"},
        {"65 levels", [](Json &r) { r["levels"] = Json(std::vector<int>(65, 1)); }, "Must contain at most 64 factors",
         "levels"},
        {"minimum ratio", [](Json &r) { r["settings"]["minimum_quantity_ratio"] = -1e9; },
         "minimum_quantity_ratio must be between 0 and 1 (found -1e+09).", "minimum_quantity_ratio"},
        {"tolerance", [](Json &r) { r["settings"]["tolerances"] = Json::array({-1e9}); },
         "tolerances must be between 0 and 1000 (found -1e+09).", "tolerances"},
        // The payload is not even looked at.
        {"levels before the payload",
         [](Json &r) {
             // The emptied assets give the request a second thing to refuse. Getting the message
             // about the levels shows which check comes first.
             r["levels"] = Json(std::vector<int>(100001, 1));
             r["assets"] = Json::object();
         },
         "Must contain at most 64 factors", "levels"},
    };
    for (const Case &c : cases) {
        Json request = smallRequest().toJson();
        c.change(request);
        // Caught here and not through workerFailure because the argument name is needed as well as
        // the message. ADD_FAILURE lets the loop go on to the next case.
        try {
            generatePlanWorker(request.dump());
            ADD_FAILURE() << c.name << ": no failure";
        } catch (const ArgumentError &error) {
            EXPECT_EQ(error.what(), c.message) << c.name;
            EXPECT_EQ(error.argumentName(), c.argument) << c.name;
        }
    }

    std::string deep = smallRequest().toJsonText();
    // Position 1 is just after the opening brace, so the nested object becomes the first member
    // and needs the comma before the rest. "notes" is not a member the request writes; the depth
    // is refused all the same, while the text is being parsed.
    deep.insert(1, R"("notes":)" + test::deeplyNestedObject(test::kHostileDepth) + ",");
    EXPECT_EQ(workerFailure<FormatError>(deep),
              "Invalid JSON in plan generation request: the value is nested too deeply (more than 512 levels)");
}

TEST(PlanWorker, SixtyFourLevelsAreDivided)
{
    Json request = smallRequest().toJson();
    // Factors of 1 keep every level at a single section, so four verses are enough to reach the
    // full depth that is allowed.
    request["levels"] = Json(std::vector<int>(64, 1));
    const NivoraPlan plan = NivoraPlanCodec::decode(generatePlanWorker(request.dump()));
    EXPECT_EQ(plan.levels.size(), 64u);
}

// Verse quantities are counted in 64 bits; quantities that cannot be summed
// are bad content, named as such.
TEST(PlanWorker, RefusesVerseQuantitiesThatCannotBeSummed)
{
    // The largest value is 2^63 - 1, so half is 2^62. It fits by itself, but two of them make
    // 2^63, one more than the type can hold.
    constexpr std::int64_t half = std::numeric_limits<std::int64_t>::max() / 2 + 1;
    struct Case {
        // One inner list for each surah, one quantity for each of its verses.
        std::vector<std::vector<std::int64_t>> quantities;
        std::string message;
    };
    constexpr std::int64_t largest = std::numeric_limits<std::int64_t>::max();
    // The verse named is the one at which the running sum leaves the range. In the third case
    // -half - half is exactly the smallest 64-bit value, so 1:2 still fits and the -1 at 1:3 is
    // what passes it. In the last case the sums are -2^62, 0 and 2^62, each of which fits, but the
    // largest less the smallest is 2^63.
    const std::vector<Case> cases{
        {{{half, half}},
         "Ayah quantities are too large: their sum passes the 64-bit range at 1:2 (quantity " + std::to_string(half)
             + ")"},
        {{{5, 5}, {largest, 5}},
         "Ayah quantities are too large: their sum passes the 64-bit range at 2:1 (quantity " + std::to_string(largest)
             + ")"},
        {{{-half, -half, -1}},
         "Ayah quantities are too large: their sum passes the 64-bit range at 1:3 (quantity -1)"},
        // Every sum fits, but a section's quantity, the difference of two,
        // would not.
        {{{-half, half, half}},
         "Ayah quantities are too large: their sums range from " + std::to_string(-half) + " to "
             + std::to_string(half) + ", beyond the 64-bit range"},
    };
    for (const Case &c : cases) {
        PlanGenerationRequest request = smallRequest();
        request.assets = generationPayloadFromJson(SmallCorpus(c.quantities).payload());
        // The range has to end at the last verse of this corpus: the one taken from smallRequest
        // ends at 2:2, which the corpora with a single surah do not have.
        const int lastSurah = static_cast<int>(c.quantities.size());
        request.range = {{1, 1}, {lastSurah, static_cast<int>(c.quantities.back().size())}};
        EXPECT_EQ(workerFailure<FormatError>(request.toJsonText()), c.message);
    }
}

TEST(PlanGenerationRequest, ReadsTheDocumentItWrites)
{
    const PlanGenerationRequest request = smallRequest();
    Json document = request.toJson();
    // Given levels that differ from the request's own, so the values read back can only have come
    // from the document.
    document["levels"] = Json::array({2, 3});
    const PlanGenerationRequest read = PlanGenerationRequest::fromJson(document);
    // Compares the documents themselves; the two requests need not share the same object.
    EXPECT_EQ(*read.assets.common, *request.assets.common);
    EXPECT_EQ(*read.assets.riwaya, *request.assets.riwaya);
    EXPECT_EQ(read.riwayaCode, "hafs");
    EXPECT_EQ(read.levels, (std::vector<int>{2, 3}));
    EXPECT_EQ(read.settings.toJson(), request.settings.toJson());
    EXPECT_EQ(read.range, request.range);
}

TEST(PlanGeneration, GivesTheSamePlanAsTheTextEntryInBothForms)
{
    const PlanGenerationRequest request = smallRequest();
    const GeneratedPlan generated = generatePlan(request);
    // The result carries the plan and its JSON form side by side, and the two must not drift
    // apart.
    EXPECT_EQ(generated.document, generated.plan.toJson());
    Json fromText = json::parseObject(generatePlanWorker(request.toJsonText()), "plan");
    Json document = generated.document;
    // The two plans come from separate runs, so their creation times may differ. With that member
    // removed from both, everything else has to be equal.
    fromText.erase("generated_at");
    document.erase("generated_at");
    EXPECT_EQ(document, fromText);
}

TEST(PlanGeneration, RefusesAPayloadWithoutItsDocuments)
{
    PlanGenerationRequest request = smallRequest();
    // A request built in code can lack a document just as text can, and is refused with
    // JsonTypeError instead of the null pointer being followed.
    request.assets.riwaya = nullptr;
    EXPECT_THROW(generatePlan(request), JsonTypeError);
}

TEST(PlanGeneration, StopsOnceCancelled)
{
    Cancellation cancellation;
    // Requested before the work begins, so the outcome does not depend on timing. The flag stays
    // set and serves the second call as well.
    cancellation.request();
    PlanGenerationRequest request = smallRequest();
    EXPECT_THROW(generatePlan(request, &cancellation), CancelledError);

    // A full-size job is stopped the same way between its divisions.
    request.assets = bundledPayload();
    request.levels = {30, 2, 8};
    request.range = {kFirstAyah, kLastAyah};
    EXPECT_THROW(generatePlan(request, &cancellation), CancelledError);
}

// A case names its corpus by this enumeration instead of holding the payload, so the large
// documents are read when a test runs and not while the cases are being registered.
enum class FullSizeCorpus { sample, bundled };

// One full-size run. names and counts have an entry for each factor in levels, and the counts are
// running products: 30, then 30 x 2 = 60, then 60 x 8 = 480. name becomes part of the test's name,
// so it has to be unique and made of letters, digits and underscores.
struct FullSizeCase {
    const char *name;
    FullSizeCorpus corpus;
    HierarchyStrategy strategy;
    std::vector<int> levels;
    std::vector<std::string> names;
    std::vector<std::size_t> counts;
};

class FullSize : public testing::TestWithParam<FullSizeCase> {};

// The whole Quran, generated and as the content ships it: every level covers
// the counted verses without gap or overlap, and every section lies inside
// its parent.
TEST_P(FullSize, DividesTheWholeQuranIntoLinkedLevels)
{
    const FullSizeCase &c = GetParam();
    PlanGenerationRequest request;
    // Both corpora stay cached; the request gets its own payload value.
    request.assets = c.corpus == FullSizeCorpus::sample ? samplePayload() : bundledPayload();
    request.riwayaCode = "hafs";
    request.levels = c.levels;
    request.settings.hierarchyStrategy = c.strategy;
    request.range = {kFirstAyah, kLastAyah};
    const NivoraPlan plan = NivoraPlanCodec::decode(generatePlanWorker(request.toJsonText()));

    EXPECT_EQ(plan.countingPolicy, "exclude_fatiha_for_full_quran");
    // The seven verses of the first surah are left out of the count when the range is the whole
    // Quran, which is why this range is reported apart from the sections.
    EXPECT_EQ(plan.excludedPrefix, (QuranRange{{1, 1}, {1, 7}}));
    ASSERT_EQ(plan.levels.size(), c.names.size());
    for (std::size_t level = 0; level < plan.levels.size(); ++level) {
        const auto &[name, sections] = plan.levels[level];
        EXPECT_EQ(name, c.names[level]);
        ASSERT_EQ(sections.size(), c.counts[level]) << name;
        EXPECT_EQ(sections.front().start, (AyahRef{1, 1})) << name;
        // The first section still begins at 1:1 for the reader, but its counting starts at 2:1,
        // after the excluded verses.
        EXPECT_EQ(sections.front().countStart, (AyahRef{2, 1})) << name;
        EXPECT_EQ(sections.back().end, (AyahRef{114, 6})) << name;
        for (std::size_t k = 0; k < sections.size(); ++k) {
            const NivoraSegment &section = sections[k];
            EXPECT_EQ(section.level, name);
            EXPECT_EQ(section.index, static_cast<int>(k) + 1);
            EXPECT_LE(section.effectiveCountStart(), section.end) << name << " " << k;
            if (k > 0) {
                const AyahRef previousEnd = sections[k - 1].end;
                const AyahRef start = section.effectiveCountStart();
                // The next section has to begin with the following verse of the same surah or with
                // verse 1 of the following surah: after an end at 2:5, only 2:6 or 3:1 is
                // accepted.
                EXPECT_TRUE(start.surah == previousEnd.surah ? start.ayah == previousEnd.ayah + 1
                                                             : start.surah == previousEnd.surah + 1 && start.ayah == 1)
                    << name << " " << k;
            }
            // The top level has nothing above it, so the parent checks that follow do not apply.
            if (level == 0) {
                EXPECT_FALSE(section.parentLevel);
                continue;
            }
            const auto &[parentName, parents] = plan.levels[level - 1];
            EXPECT_EQ(section.parentLevel, parentName);
            ASSERT_TRUE(section.parentIndex);
            // Sections are shared out evenly among the parents, so the parent follows from the
            // position. With 480 sections under 60 parents the fan-out is 8, and k = 9 gives 9 / 8
            // = 1, plus 1 for numbering from 1: the second parent.
            const std::size_t fanOut = sections.size() / parents.size();
            EXPECT_EQ(*section.parentIndex, static_cast<std::int64_t>(k / fanOut) + 1) << name << " " << k;
            // parentIndex counts from 1 and the vector from 0. The ASSERT above guarantees there
            // is a value to dereference.
            const NivoraSegment &parent = parents[static_cast<std::size_t>(*section.parentIndex) - 1];
            // Compared by where counting starts, so that the excluded opening verses do not affect
            // the check.
            EXPECT_GE(section.effectiveCountStart(), parent.effectiveCountStart()) << name << " " << k;
            EXPECT_LE(section.end, parent.end) << name << " " << k;
        }
    }
}

// The level names that the factors 30, 2, 8 lead to. A last factor of 4 gives "quarter_hizb"
// instead, which the fourth case covers.
const std::vector<std::string> kEighths{"juz", "hizb", "eighth_hizb"};

// Both strategies run on both corpora and must meet the same structural checks. The function at
// the end turns each case's name into the suffix shown by the test runner.
INSTANTIATE_TEST_SUITE_P(Plans, FullSize,
                         testing::Values(FullSizeCase{"sample_top_down_30x2x8",
                                                      FullSizeCorpus::sample,
                                                      HierarchyStrategy::topDownFactors,
                                                      {30, 2, 8},
                                                      kEighths,
                                                      {30, 60, 480}},
                                         FullSizeCase{"sample_atomic_30x2x8",
                                                      FullSizeCorpus::sample,
                                                      HierarchyStrategy::atomicThenGroup,
                                                      {30, 2, 8},
                                                      kEighths,
                                                      {30, 60, 480}},
                                         FullSizeCase{"bundled_top_down_30x2x8",
                                                      FullSizeCorpus::bundled,
                                                      HierarchyStrategy::topDownFactors,
                                                      {30, 2, 8},
                                                      kEighths,
                                                      {30, 60, 480}},
                                         FullSizeCase{"bundled_atomic_30x2x4",
                                                      FullSizeCorpus::bundled,
                                                      HierarchyStrategy::atomicThenGroup,
                                                      {30, 2, 4},
                                                      {"juz", "hizb", "quarter_hizb"},
                                                      {30, 60, 240}}),
                         [](const testing::TestParamInfo<FullSizeCase> &info) { return std::string(info.param.name); });

// The generated corpus stands in for the real content in the full-size tests, so its counts of
// verses, pages and surahs have to match that scale.
TEST(SampleCorpus, HasTheShapeOfTheContent)
{
    const Json payload = sampleCorpusPayload();
    EXPECT_EQ(payload["riwaya"]["ayahs"].size(), 6236u);
    EXPECT_EQ(payload["common"]["pages"].size(), 604u);
    EXPECT_EQ(payload["common"]["surahs"].size(), 114u);
    EXPECT_EQ(payload["common"]["catalog"].size(), 20u);
    int total = 0;
    for (int count : surahVerseCounts())
        total += count;
    // The table of verse counts must add up to the number of verses checked in the payload above.
    EXPECT_EQ(total, 6236);
    // Generating the corpus a second time must give an equal document, otherwise results based on
    // it could change from run to run.
    EXPECT_EQ(payload, sampleCorpusPayload());
    // Every page holds verses.
    for (const Json &page : payload["common"]["pages"])
        EXPECT_GT(page[5].get<int>(), 0) << page.dump();
}

} // namespace
