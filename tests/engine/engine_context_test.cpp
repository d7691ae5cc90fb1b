/*
 * Checks how an engine context, built over a tiny in-memory corpus, scores the boundary after a
 * verse and decides whether a plan may cut there. A test describes decisions, links, coverage or
 * texts on a SmallCorpus, loads it with adjusted settings into a LoadedCorpus, and then queries
 * its context by flat verse index. Scores feed the policy check, and the later tests cover what
 * range queries build on: selectable and countable boundaries, quantities, verse lookup and the
 * protection of whole surahs. Scores are held by reference and belong to the context, so the
 * corpus has to outlive them.
 */
#include <gtest/gtest.h>

#include "engine/errors.h"
#include "engine_test_corpus.h"

using namespace nivora;
using namespace nivora::test;

namespace {

using Decision = SmallCorpus::Decision;
using Link = SmallCorpus::Link;

// Surah 1 with 4 verses, surah 2 with 3; verse quantity 10 each.
SmallCorpus twoSurahs()
{
    // Flat indexes run on through both surahs: 1:1 to 1:4 are 0 to 3, and 2:1 to 2:3 are 4 to 6. A
    // boundary index names the verse before the cut, so index 3 is the cut between the surahs. The
    // expected numbers below depend on this layout.
    return SmallCorpus({verses(4, 10), verses(3, 10)});
}

// Returns the first entry with that name. A missing name records a failure and still returns 0.0,
// so the test runs on, and a case that expects a penalty of zero can't pass because the entry is
// absent.
double penalty(const BoundaryScore &score, const std::string &name)
{
    for (const auto &[key, value] : score.penalties) {
        if (key == name)
            return value;
    }
    ADD_FAILURE() << "no penalty " << name;
    return 0.0;
}

// Without a decision row the score falls back to acceptable with confidence 0.5, giving 0.74 +
// 0.04 = 0.78. The fallback stays visible to callers through the reason missing_boundary_decision.
TEST(BoundaryScoring, VerseWithoutSemanticRowsIsAcceptable)
{
    LoadedCorpus corpus(twoSurahs(), engineSettings());
    const BoundaryScore &score = corpus.context.scoreBoundary(0, false);
    EXPECT_EQ(score.after, (AyahRef{1, 1}));
    EXPECT_EQ(score.boundaryStatus, BoundaryDecisionStatus::acceptable);
    EXPECT_TRUE(score.allowed);
    EXPECT_DOUBLE_EQ(score.coverage, 0.0);
    EXPECT_DOUBLE_EQ(score.confidence, 0.5);
    EXPECT_DOUBLE_EQ(score.quality, 0.74 + 0.08 * 0.5);
    EXPECT_EQ(score.reasons, (std::vector<std::string>{"acceptable", "missing_boundary_decision"}));
    EXPECT_EQ(score.decisionReason, "missing_boundary_decision");
    EXPECT_EQ(score.tier, "acceptable");
    EXPECT_TRUE(score.penalties.empty());
    EXPECT_FALSE(score.topicBlockId);
}

// The bonus goes with the preferred status, not with the position: 1:2 lies inside surah 1 and
// still receives 0.35. It is listed among the penalties with a negative sign, so summing the
// penalties would reward the cut.
TEST(BoundaryScoring, PreferredBoundaryCarriesTheSurahEndBonus)
{
    Decision decision;
    decision.status = "preferred";
    decision.topicBlockId = 7;
    decision.sharedTerms = "رب";
    LoadedCorpus corpus(twoSurahs().decision({1, 2}, decision), engineSettings());
    const BoundaryScore &score = corpus.context.scoreBoundary(1, false);
    EXPECT_DOUBLE_EQ(score.quality, 1.0);
    EXPECT_DOUBLE_EQ(score.surahEndBonus, 0.35);
    ASSERT_EQ(score.penalties.size(), 1u);
    EXPECT_DOUBLE_EQ(penalty(score, "surah_end_bonus"), -0.35);
    EXPECT_EQ(score.reasons, (std::vector<std::string>{"preferred", "curated", "shared_terms:رب"}));
    EXPECT_EQ(score.topicBlockId, 7);
}

// One row of the quality table. The expected value is written as the formula itself, so a changed
// weight shows up in the row that uses it.
struct QualityCase {
    const char *name;
    std::string status;
    std::string reason;
    double lexical;
    double semanticPenalty;
    double topicPenalty;
    double expected;
};

// Forbidden boundaries still get a graded quality, since the policy may fall back on them. The
// base value and the subtracted terms depend on status and reason together.
class ForbiddenQuality : public testing::TestWithParam<QualityCase> {};

TEST_P(ForbiddenQuality, FollowsTheDecisionReason)
{
    const QualityCase &c = GetParam();
    Decision decision;
    decision.status = c.status;
    decision.reason = c.reason;
    decision.confidence = 0.9;
    decision.lexicalSimilarity = c.lexical;
    SmallCorpus source = twoSurahs().decision({1, 1}, decision);
    // A row with both penalties at zero gets no link at all, so it tests the decision alone rather
    // than a link with zero penalties.
    if (c.semanticPenalty > 0 || c.topicPenalty > 0)
        source.link({1, 1}, Link{false, c.semanticPenalty, c.topicPenalty});
    LoadedCorpus corpus(source, engineSettings());
    const BoundaryScore &score = corpus.context.scoreBoundary(0, false);
    EXPECT_NEAR(score.quality, c.expected, 1e-12);
    EXPECT_FALSE(score.allowed);
    // The flat penalty of 1.0 is the same for hard and topic prohibitions; only the quality tells
    // them apart.
    EXPECT_DOUBLE_EQ(penalty(score, "not_tadabbur_acceptable"), 1.0);
}

INSTANTIATE_TEST_SUITE_P(
    Reasons, ForbiddenQuality,
    testing::Values(QualityCase{"hard_without_reason", "hard_forbidden", "other", 0.1, 0, 0, 0.01},
                    QualityCase{"hard_very_strong", "hard_forbidden", "very_strong_semantic_relation", 0.2, 0, 0,
                                0.08 - 0.05 * 0.2},
                    QualityCase{"topic_strong", "topic_forbidden", "strong_topic_relation", 0.2, 0.4, 0.3,
                                0.38 - 0.25 * 0.4 - 0.25 * 0.3 - 0.15 * 0.2},
                    QualityCase{"topic_continuity_wins", "topic_forbidden", "topic_division_conflict_continuity_wins",
                                0.2, 0.4, 0.3, 0.24 - 0.2 * 0.3 - 0.15 * 0.2},
                    QualityCase{"topic_other", "topic_forbidden", "other", 0.0, 0, 0, 0.04},
                    QualityCase{"clamped_at_zero", "topic_forbidden", "strong_topic_relation", 0.9, 1.0, 1.0, 0.0}),
    [](const testing::TestParamInfo<QualityCase> &info) { return std::string(info.param.name); });

// With both inputs at 0.5 the result is 0.74 + 0.04 - 0.03 = 0.75. The penalty entry holds the raw
// similarity 0.5, not the weighted 0.03.
TEST(BoundaryScoring, AllowedQualityAddsConfidenceAndSubtractsSimilarity)
{
    Decision decision;
    decision.status = "acceptable";
    decision.confidence = 0.5;
    decision.lexicalSimilarity = 0.5;
    LoadedCorpus corpus(twoSurahs().decision({1, 1}, decision), engineSettings());
    const BoundaryScore &score = corpus.context.scoreBoundary(0, false);
    EXPECT_DOUBLE_EQ(score.quality, 0.74 + 0.08 * 0.5 - 0.06 * 0.5);
    EXPECT_DOUBLE_EQ(penalty(score, "lexical_similarity"), 0.5);
}

// A count of 1 is a third of full coverage, and a count of 6 is capped at 1.0. A link gives full
// coverage even where the count is only 1, as at 1:1.
TEST(BoundaryScoring, CoverageCountsAndLinks)
{
    SmallCorpus source = twoSurahs().coverage({1, 1}, 1).link({1, 1}, Link{}).coverage({1, 2}, 1).coverage({1, 3}, 6);
    LoadedCorpus corpus(source, engineSettings());
    EXPECT_DOUBLE_EQ(corpus.context.scoreBoundary(0, false).coverage, 1.0);
    EXPECT_DOUBLE_EQ(corpus.context.scoreBoundary(1, false).coverage, 1.0 / 3);
    EXPECT_DOUBLE_EQ(corpus.context.scoreBoundary(2, false).coverage, 1.0);
}

// Two orders are at work. The kept links are sorted with blocking ones first, then by falling
// semantic and topic penalty, while the named reasons follow file order. Of the seven links, f, d,
// c, b and the second a stay; the first a (0.1) and e (0.05) drop out.
TEST(BoundaryScoring, KeepsFiveLinksBlockingFirstAndNamesTheFirstThree)
{
    SmallCorpus source = twoSurahs();
    // File order: penalties rise, one blocking link comes last.
    source.link({1, 1}, Link{false, 0.1, 0.0, "a", "k1"});
    source.link({1, 1}, Link{false, 0.2, 0.0, "a", "k1"}); // same text as the first: named once
    source.link({1, 1}, Link{false, 0.3, 0.5, "b", "k2"});
    source.link({1, 1}, Link{false, 0.3, 0.6, "c", "k3"});
    source.link({1, 1}, Link{false, 0.5, 0.0, "d", "k4"});
    source.link({1, 1}, Link{false, 0.05, 0.0, "e", "k5"});
    source.link({1, 1}, Link{true, 0.01, 0.0, "f", "k6"});
    LoadedCorpus corpus(source, engineSettings());
    const BoundaryScore &score = corpus.context.scoreBoundary(0, false);
    ASSERT_EQ(score.links.size(), 5u);
    EXPECT_TRUE(score.links[0].blocksBoundary);
    EXPECT_DOUBLE_EQ(score.links[1].semanticPenalty, 0.5);
    EXPECT_EQ(score.links[2].reasonCode, "c"); // equal semantic penalty: larger topic penalty first
    EXPECT_EQ(score.links[3].reasonCode, "b");
    EXPECT_DOUBLE_EQ(score.links[4].semanticPenalty, 0.2);
    // The first three links in the file are a, a and b. The repeated text is named once and c does
    // not move up to fill the gap, so two link reasons remain.
    EXPECT_EQ(score.reasons, (std::vector<std::string>{"acceptable", "missing_boundary_decision", "a:k1", "b:k2"}));
    // The score carries the largest value of each penalty separately, so they may come from
    // different links: 0.5 from d and 0.6 from c.
    EXPECT_DOUBLE_EQ(score.semanticPenalty, 0.5);
    EXPECT_DOUBLE_EQ(score.topicPenalty, 0.6);
}

// The final flag replaces the normal scoring: 2:3 has no decision here, yet no
// missing_boundary_decision is reported.
TEST(BoundaryScoring, FinalBoundaryHasTheFixedScoreAndScoresAreKept)
{
    LoadedCorpus corpus(twoSurahs(), engineSettings());
    const BoundaryScore &score = corpus.context.scoreBoundary(6, true);
    EXPECT_EQ(score.after, (AyahRef{2, 3}));
    EXPECT_DOUBLE_EQ(score.quality, 1.0);
    EXPECT_DOUBLE_EQ(score.coverage, 1.0);
    EXPECT_EQ(score.reasons, std::vector<std::string>{"final_boundary"});
    EXPECT_EQ(score.tier, "final_boundary");
    EXPECT_EQ(score.decisionReason, "legacy_score");
    EXPECT_DOUBLE_EQ(score.confidence, 1.0);
    // Equal addresses show that a score is computed once and kept. The flag has to be part of the
    // key, or a final score would be returned for an ordinary cut at the same verse.
    EXPECT_EQ(&corpus.context.scoreBoundary(6, true), &score);
    EXPECT_NE(&corpus.context.scoreBoundary(6, false), &score);
}

// One row of the policy table: three settings, then the decision, link and following text at 1:1,
// then the expected verdict.
struct PolicyCase {
    const char *name;
    RangeMinimumStatus minimum;
    bool requireAcceptable;
    bool forbidBlocked;
    std::string status;
    std::string reason;
    double lexical;
    bool blockingLink;
    const char *nextText;
    bool usable;
};

class BoundaryPolicyRules : public testing::TestWithParam<PolicyCase> {};

TEST_P(BoundaryPolicyRules, DecideInOrder)
{
    const PolicyCase &c = GetParam();
    Decision decision;
    decision.status = c.status;
    decision.reason = c.reason;
    decision.lexicalSimilarity = c.lexical;
    // The text is set on 1:2, the verse that would open the next portion, because the fallback
    // judges how that portion begins.
    SmallCorpus source = twoSurahs().decision({1, 1}, decision).text({1, 2}, c.nextText);
    if (c.blockingLink)
        source.link({1, 1}, Link{true, 0.1, 0.1});
    LoadedCorpus corpus(source, engineSettings([&](PlanSettings &s) {
                            s.boundaryMinimumStatus = c.minimum;
                            s.forbidBlockedBoundaries = c.forbidBlocked;
                            s.requireAcceptableBoundaries = c.requireAcceptable;
                        }));
    EXPECT_EQ(corpus.context.isBoundaryAllowedByPolicy(corpus.context.scoreBoundary(0, false)), c.usable);
    // Index 0 is inside a surah and selectable, so the cut is usable exactly when the policy
    // admits its score.
    EXPECT_EQ(corpus.context.isUsableCut(0), c.usable);
}


// The minimum status comes first: a preferred minimum refuses a forbidden boundary even with the
// other two rules off. Next, requiring acceptable boundaries refuses forbidden ones. With blocking
// not forbidden, anything left passes. Otherwise a forbidden boundary needs one of three relation
// reasons, low similarity (0.22 passes, 0.23 does not), no blocking link and a following verse
// that does not open dependently.
INSTANTIATE_TEST_SUITE_P(
    Rules, BoundaryPolicyRules,
    testing::Values(PolicyCase{"preferred_minimum_refuses_acceptable", kPreferred, true, true, "acceptable", "x", 0,
                               false, "قال", false},
                    PolicyCase{"preferred_minimum_admits_preferred", kPreferred, true, true, "preferred", "x", 0, false,
                               "قال", true},
                    PolicyCase{"acceptable_is_divisible", kAcceptable, true, true, "acceptable", "x", 0, false, "قال",
                               true},
                    PolicyCase{"preferred_minimum_refuses_fallback", kPreferred, false, false, "topic_forbidden",
                               "strong_topic_relation", 0, false, "قال", false},
                    PolicyCase{"require_acceptable_refuses_forbidden", kAcceptable, true, false, "topic_forbidden",
                               "strong_topic_relation", 0, false, "قال", false},
                    PolicyCase{"no_blocking_rule_admits_anything", kAcceptable, false, false, "hard_forbidden", "other",
                               0.9, true, "أو", true},
                    PolicyCase{"fallback_admits_strong_topic_relation", kAcceptable, false, true, "topic_forbidden",
                               "strong_topic_relation", 0.1, false, "قال", true},
                    PolicyCase{"fallback_admits_continuity_wins", kAcceptable, false, true, "topic_forbidden",
                               "topic_division_conflict_continuity_wins", 0.22, false, "قال", true},
                    PolicyCase{"fallback_admits_very_strong", kAcceptable, false, true, "hard_forbidden",
                               "very_strong_semantic_relation", 0.0, false, "قال", true},
                    PolicyCase{"fallback_refuses_other_reason", kAcceptable, false, true, "topic_forbidden",
                               "topic_continuity", 0.0, false, "قال", false},
                    PolicyCase{"fallback_refuses_similar_text", kAcceptable, false, true, "topic_forbidden",
                               "strong_topic_relation", 0.23, false, "قال", false},
                    PolicyCase{"fallback_refuses_blocking_link", kAcceptable, false, true, "topic_forbidden",
                               "strong_topic_relation", 0.1, true, "قال", false},
                    PolicyCase{"fallback_refuses_dependent_opening", kAcceptable, false, true, "topic_forbidden",
                               "strong_topic_relation", 0.1, false, "وَأَنَّ ٱللَّهَ", false}),
    [](const testing::TestParamInfo<PolicyCase> &info) { return std::string(info.param.name); });

// Under the default scope a verse marked not common can't be chosen, and neither can the last
// verse, index 6. The selectedAdad scope lifts both limits.
TEST(EngineContext, SelectableBoundariesFollowTheScope)
{
    const SmallCorpus source = twoSurahs().notCommon({1, 2});
    LoadedCorpus common(source, engineSettings());
    const std::vector<bool> expected{true, false, true, true, true, true, false};
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(common.context.isSelectableBoundaryIndex(i), expected[static_cast<std::size_t>(i)]) << i;

    LoadedCorpus selected(source,
                          engineSettings([&](PlanSettings &s) { s.boundaryScope = BoundaryScope::selectedAdad; }));
    for (int i = 0; i < 7; ++i)
        EXPECT_TRUE(selected.context.isSelectableBoundaryIndex(i)) << i;
}

TEST(EngineContext, CountsUsableBoundariesIncludingSurahEnds)
{
    // Preferred at 1:1 and 2:1; 1:2 preferred but not common; surah end 1:4.
    const SmallCorpus source = twoSurahs()
                                   .status({1, 1}, "preferred")
                                   .status({1, 2}, "preferred")
                                   .notCommon({1, 2})
                                   .status({2, 1}, "preferred");
    LoadedCorpus corpus(source, engineSettings());
    // The range is half open. Indexes 0, 3 and 4 count: 3 as a surah end without any preferred
    // status, while 1 is left out as not common. The undecided 1:3 and the last verse, 2:3, add
    // nothing.
    EXPECT_EQ(corpus.context.policyBoundaryCount(0, 7), 3);
    EXPECT_EQ(corpus.context.policyBoundaryCount(0, 1), 1);
    EXPECT_EQ(corpus.context.policyBoundaryCount(1, 3), 0);
    EXPECT_EQ(corpus.context.policyBoundaryCount(3, 4), 1);
    // An empty range gives 0 although index 4 itself would count, and a reversed range gives 0
    // instead of failing.
    EXPECT_EQ(corpus.context.policyBoundaryCount(4, 4), 0);
    EXPECT_EQ(corpus.context.policyBoundaryCount(5, 2), 0);
}

TEST(EngineContext, QuantitiesSpansAndLookup)
{
    LoadedCorpus corpus(SmallCorpus({{1, 2, 3}, {4, 5}}), engineSettings());
    // Both ends are included, unlike in the boundary count: indexes 1 to 3 give 2 + 3 + 4 = 9.
    EXPECT_EQ(corpus.context.quantityBetween(0, 4), 15);
    EXPECT_EQ(corpus.context.quantityBetween(1, 3), 9);
    EXPECT_EQ(corpus.context.surahStartIndex(4), 3);
    EXPECT_EQ(corpus.context.surahEndIndex(0), 2);
    EXPECT_EQ(corpus.context.surahEndIndex(3), 4);
    EXPECT_TRUE(corpus.context.isSurahEnd(2));
    // The last verse of the corpus is not reported as a surah end, since no surah follows it, yet
    // surahEndIndex still returns it as the end of its surah.
    EXPECT_FALSE(corpus.context.isSurahEnd(4));
    EXPECT_EQ(corpus.context.indexOf({2, 2}), 4);
    try {
        corpus.context.indexOf({2, 3});
        FAIL();
    } catch (const ArgumentError &error) {
        EXPECT_STREQ(error.what(), "Ayah is not available in this riwaya/adad: 2:3");
    }
}

// Verses listed out of order, or one of them twice, are still found: a
// repeated verse at its last position.
TEST(EngineContext, LookupOfVersesOutOfOrderOrRepeated)
{
    const SmallCorpus source({{1, 2, 3}, {4, 5}});
    LoadedCorpus corpus(source, engineSettings());
    // This is a copy, so the loaded context keeps its order while a second context is constructed
    // directly from the changed list.
    std::vector<AyahUnit> units = corpus.context.units();
    std::swap(units[0].ref, units[3].ref); // 2:1, 1:2, 1:3, 1:1, 2:2
    units[4].ref = {1, 2};                 // 1:2 again
    const EngineContext context(corpus.context.riwaya(), units, corpus.semantic, corpus.keys, engineSettings());
    EXPECT_EQ(context.indexOf({2, 1}), 0);
    EXPECT_EQ(context.indexOf({1, 1}), 3);
    EXPECT_EQ(context.indexOf({1, 2}), 4);
    EXPECT_EQ(context.indexOf({1, 3}), 2);
    EXPECT_TRUE(context.contains({1, 3}));
    // Verse 2:2 is gone because its only unit was renamed to 1:2. The lookup must report it
    // missing rather than derive a position from the surah's layout.
    EXPECT_FALSE(context.contains({2, 2}));
    try {
        context.indexOf({2, 2});
        FAIL();
    } catch (const ArgumentError &error) {
        EXPECT_STREQ(error.what(), "Ayah is not available in this riwaya/adad: 2:2");
    }
}

// One row of the protection table. Range start and end are inclusive flat indexes, and target is
// the quantity a portion aims for.
struct ProtectionCase {
    const char *name;
    double tolerance;
    int boundary;
    int rangeStart;
    int rangeEnd;
    double target;
    bool protectedSplit;
};

class ProtectedSurahSplit : public testing::TestWithParam<ProtectionCase> {};

TEST_P(ProtectedSurahSplit, ProtectsWholeSurahsThatFit)
{
    // Surah 1: 4 verses of 10 (40); surah 2: 3 verses of 10 (30).
    const ProtectionCase &c = GetParam();
    LoadedCorpus corpus(twoSurahs(), engineSettings([&](PlanSettings &s) { s.surahIntegrityTolerance = c.tolerance; }));
    // The call takes the range end before the range start, the reverse of the struct's order. Both
    // are plain integers, so a swap would compile unnoticed.
    EXPECT_EQ(corpus.context.isProtectedSurahSplit(c.boundary, c.rangeEnd, c.rangeStart, c.target), c.protectedSplit);
}

// A split is protected if the whole surah lies in the range and its quantity is at most target *
// (1 + tolerance). Surah 1 holds 40: a target of 30 allows 42, 32 at 0.25 allows exactly 40 and
// still protects, 28 allows only 39.2. Zero tolerance turns protection off even when the surah
// would fit.
INSTANTIATE_TEST_SUITE_P(Cases, ProtectedSurahSplit,
                         testing::Values(ProtectionCase{"fits_with_tolerance", 0.4, 1, 0, 6, 30.0, true},
                                         ProtectionCase{"exactly_the_limit", 0.25, 1, 0, 6, 32.0, true},
                                         ProtectionCase{"too_large", 0.4, 1, 0, 6, 28.0, false},
                                         ProtectionCase{"zero_tolerance_never_protects", 0.0, 1, 0, 6, 100.0, false},
                                         ProtectionCase{"surah_end_is_no_split", 0.4, 3, 0, 6, 100.0, false},
                                         ProtectionCase{"surah_not_wholly_in_range", 0.4, 1, 1, 6, 100.0, false},
                                         ProtectionCase{"second_surah", 0.4, 4, 0, 6, 30.0, true},
                                         ProtectionCase{"range_ends_inside_the_surah", 0.4, 4, 0, 5, 100.0, false}),
                         [](const testing::TestParamInfo<ProtectionCase> &info) {
                             return std::string(info.param.name);
                         });

// Column 2 of an ayah row holds its flat index, which must match the row's place in the list. The
// third row claims 7 instead of 2. The repository is built outside the expectation, so the error
// has to come from loading the context.
TEST(EngineContext, RowIndexMustBeItsPosition)
{
    Json payload = twoSurahs().payload();
    payload["riwaya"]["ayahs"][2][2] = 7;
    const AssetQuranRepository repository = AssetQuranRepository::fromPayload(payload);
    EXPECT_THROW(EngineContext::load(repository, "hafs", engineSettings()), FormatError);
}

} // namespace
