/*
 * Checks how SemanticData is built from JSON tables and what it answers for a verse. Rows are
 * arrays read by position, so the helpers fix the cell order and the tests replace single cells by
 * index. Each test fills the tables it needs, passes them to fromJson, and then looks up
 * decisions, links or coverage by the verse before the boundary.
 */
#include <gtest/gtest.h>

#include "engine/corpus/semantic_data.h"
#include "engine/errors.h"

using namespace nivora;

namespace {

// All six tables must be present even when they hold no rows; a missing one makes fromJson throw.
Json emptySemantic()
{
    return Json::parse(R"({"links": [], "decisions": [], "sentence": [], "construction": [], "relation": [],
                           "coverage": []})");
}

// The first four cells are the verses on either side of the boundary, always in one surah. The
// status is Json rather than text so that a test can pass null.
Json decisionRow(int surah, int ayah, const Json &status, const char *reason)
{
    return Json::array({surah, ayah, surah, ayah + 1, status, nullptr, reason, 0.9, 0.1, nullptr, nullptr, nullptr});
}

// The blocks flag is cell 10, counted from zero, which the malformed row test overwrites.
Json linkRow(int surah, int ayah, const char *reason, bool blocks)
{
    return Json::array({surah, ayah, surah, ayah + 1, "continuation", "strong", "curated", reason, nullptr,
                        "summary", blocks, 0.4, 0.2});
}

} // namespace

TEST(SemanticData, VerseWithoutRowsHasNoDecisionNoLinksAndZeroCoverage)
{
    const SemanticData data = SemanticData::fromJson(emptySemantic());
    // A verse without a decision gives a null pointer, so callers have to check before reading it.
    EXPECT_EQ(data.boundaryDecisionFor({2, 255}), nullptr);
    EXPECT_TRUE(data.boundaryLinksFor({2, 255}).empty());
    EXPECT_EQ(data.coverageCount({2, 255}), 0);
}

TEST(SemanticData, DecisionStatusTextsMapToStatusesWithAcceptableFallback)
{
    Json semantic = emptySemantic();
    // Null and the unknown text "forbidden" both fall back to acceptable instead of raising an
    // error.
    semantic["decisions"] = Json::array({decisionRow(1, 1, "hard_forbidden", "very_strong_semantic_relation"),
                                         decisionRow(1, 2, nullptr, "x"), decisionRow(1, 3, "forbidden", "x"),
                                         decisionRow(1, 4, "preferred", "x")});
    const SemanticData data = SemanticData::fromJson(semantic);
    EXPECT_EQ(data.boundaryDecisionFor({1, 1})->boundaryStatus, BoundaryDecisionStatus::hardForbidden);
    EXPECT_EQ(data.boundaryDecisionFor({1, 2})->boundaryStatus, BoundaryDecisionStatus::acceptable);
    EXPECT_EQ(data.boundaryDecisionFor({1, 3})->boundaryStatus, BoundaryDecisionStatus::acceptable);
    EXPECT_EQ(data.boundaryDecisionFor({1, 4})->boundaryStatus, BoundaryDecisionStatus::preferred);
    // The row holds null for the shared terms, which reads as empty text.
    EXPECT_EQ(data.boundaryDecisionFor({1, 1})->sharedTerms, "");
}

TEST(SemanticData, LaterDecisionWinsWhileAllLinksAreKeptInRowOrder)
{
    Json semantic = emptySemantic();
    semantic["decisions"] = Json::array({decisionRow(2, 5, "preferred", "first"), decisionRow(2, 5, "acceptable", "second")});
    semantic["links"] = Json::array({linkRow(2, 5, "a", false), linkRow(2, 5, "b", true)});
    // Coverage rows for one verse replace each other like decisions: 1 and then 4 gives 4, not 5.
    semantic["coverage"] = Json::array({Json::array({2, 5, 1}), Json::array({2, 5, 4})});
    const SemanticData data = SemanticData::fromJson(semantic);
    EXPECT_EQ(data.boundaryDecisionFor({2, 5})->decisionReason, "second");
    ASSERT_EQ(data.boundaryLinksFor({2, 5}).size(), 2u);
    EXPECT_EQ(data.boundaryLinksFor({2, 5})[0].reasonCode, "a");
    EXPECT_TRUE(data.boundaryLinksFor({2, 5})[1].blocksBoundary);
    EXPECT_EQ(data.coverageCount({2, 5}), 4);
}

TEST(SemanticData, MalformedCellNamesTableRowAndCell)
{
    Json semantic = emptySemantic();
    Json row = linkRow(2, 5, "a", false);
    row[10] = "yes";
    // A sound row comes first, so the error has to report row 1 and cannot pass with a fixed zero.
    semantic["links"] = Json::array({linkRow(2, 4, "a", false), row});
    try {
        SemanticData::fromJson(semantic);
        FAIL();
    } catch (const JsonTypeError &error) {
        EXPECT_STREQ(error.what(), "Expected a boolean for semantic.links[1][10], found a string");
    }
    semantic = emptySemantic();
    semantic.erase("relation");
    EXPECT_THROW(SemanticData::fromJson(semantic), JsonTypeError);
}

TEST(SemanticData, DecisionRecordJsonHasItsMemberOrderAndRoundedReals)
{
    Json row = decisionRow(3, 7, "topic_forbidden", "strong_topic_relation");
    // Cell 5 is the topic block id and cell 7 the confidence, whose 0.1234567 is written with six
    // decimals as 0.123457.
    row[5] = 12;
    row[7] = 0.1234567;
    Json semantic = emptySemantic();
    semantic["decisions"] = Json::array({row});
    const SemanticData data = SemanticData::fromJson(semantic);
    // Comparing the dumped text, not parsed values, makes the member order part of the check.
    EXPECT_EQ(data.boundaryDecisionFor({3, 7})->toJson().dump(),
              R"({"after":{"surah":3,"ayah":7},"next":{"surah":3,"ayah":8},"boundary_status":"topic_forbidden",)"
              R"("topic_block_id":12,"decision_reason":"strong_topic_relation","confidence":0.123457,)"
              R"("lexical_similarity":0.1,"shared_terms":"","strongest_relation_tier":null,)"
              R"("strongest_relation_kind":null})");
}
