/*
 * Checks the range optimiser, which splits a run of verses into a given number of sections of
 * nearly equal quantity. Most tests build a small corpus with chosen quantities and boundary
 * statuses, call divideRange or chooseEnds, and compare the zero-based indices of the section
 * ends. The expected numbers follow from a cost whose parts are compared in strict order, and from
 * a list of tolerances tried until one gives an accepted division. A plain dynamic programme,
 * plainChooseEnds, repeats the same rules loop by loop and is compared with chooseEnds on random
 * corpora. The last group repeats divisions on one context, because later divisions reuse working
 * storage left by earlier ones.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "engine/division/range_division.h"
#include "engine/errors.h"
#include "engine_test_corpus.h"

using namespace nivora;
using namespace nivora::test;

namespace {

// Turns the end of each segment from a surah and ayah pair into its position in the whole corpus,
// counted from 0. In a corpus of four verses and then two, 2:2 becomes 5.
std::vector<int> endsOf(const std::vector<NivoraSegment> &segments, const EngineContext &context)
{
    std::vector<int> ends;
    for (const NivoraSegment &segment : segments)
        ends.push_back(context.indexOf(segment.end));
    return ends;
}

// Runs the call and returns the message of the expected error type. An exception of another type
// is not caught here, so it fails the test by itself. A call that succeeds yields a fixed text
// that cannot match the expected message, which makes the mismatch readable.
template <typename Error>
std::string failureOf(const std::function<void()> &call)
{
    try {
        call();
    } catch (const Error &error) {
        return error.what();
    }
    return "no failure";
}

// The expected list runs from the preferred ratio down to the minimum, both included when they
// differ.
struct ProfileCase {
    double preferred;
    double minimum;
    std::vector<double> expected;
};

class MinimumQuantityProfiles : public testing::TestWithParam<ProfileCase> {};

// Each profile is 0.05 below the one before it, and the minimum closes the list even when the
// steps do not land on it: 0.12 gives 0.07 and 0.02, then 0.01. A preferred ratio below the
// minimum leaves just the minimum, as 0.01 against 0.1 shows.
TEST_P(MinimumQuantityProfiles, StepDownByFivePercent)
{
    const ProfileCase &c = GetParam();
    const std::vector<double> profiles = minimumQuantityProfiles(engineSettings([&](PlanSettings &s) {
        s.preferredMinimumQuantityRatio = c.preferred;
        s.minimumQuantityRatio = c.minimum;
    }));
    // The sizes must agree before the loop, which indexes the expected list by the positions of
    // the actual one.
    ASSERT_EQ(profiles.size(), c.expected.size());
    for (std::size_t i = 0; i < profiles.size(); ++i)
        EXPECT_DOUBLE_EQ(profiles[i], c.expected[i]) << i;
}

INSTANTIATE_TEST_SUITE_P(Cases, MinimumQuantityProfiles,
                         testing::Values(ProfileCase{0.1, 0.01, {0.1, 0.05, 0.01}},
                                         ProfileCase{0.3, 0.1, {0.3, 0.25, 0.2, 0.15, 0.1}},
                                         ProfileCase{0.12, 0.01, {0.12, 0.07, 0.02, 0.01}},
                                         ProfileCase{0.01, 0.1, {0.1}}, ProfileCase{0.2, 0.2, {0.2}}));

// Near 1e300 neighbouring doubles lie much further apart than 0.05, so subtracting a step changes
// nothing. Stepping down until the minimum is reached would never end there; the list must stop
// after one entry instead.
TEST(MinimumQuantityProfiles, AHugeRatioStillEnds)
{
    const std::vector<double> profiles
        = minimumQuantityProfiles(engineSettings([&](PlanSettings &s) { s.preferredMinimumQuantityRatio = 1e300; }));
    EXPECT_EQ(profiles.size(), 1u);
}

// One surah of four verses of 10 and one of two verses of 10.
SmallCorpus sixVerses()
{
    return SmallCorpus({verses(4, 10), verses(2, 10)});
}

// The number after the context is the index of the last verse of the range: 5 is the end of the
// corpus, 3 the end of surah 1, 1 the preferred cut after 1:2. With one part there is nothing to
// choose, so the result shows how the range end itself is judged. The corpus end needs no reason
// for its selection, hence the empty one.
TEST(RangeDivision, OnePartEndsAtTheFinalBoundarySurahEndOrAUsableCut)
{
    LoadedCorpus corpus(sixVerses().status({1, 2}, "preferred"), engineSettings());
    EngineContext &context = corpus.context;

    const std::vector<NivoraSegment> whole = divideRange(context, 5, "part", 1, 0);
    ASSERT_EQ(whole.size(), 1u);
    EXPECT_EQ(whole[0].end, (AyahRef{2, 2}));
    EXPECT_FALSE(whole[0].selectionReason);
    EXPECT_EQ(whole[0].endBoundaryScore.tier, "final_boundary");

    EXPECT_EQ(divideRange(context, 3, "part", 1, 0)[0].selectionReason, "surah_boundary_priority");
    EXPECT_EQ(divideRange(context, 1, "part", 1, 0)[0].selectionReason, "preferred_boundary_priority");

    // The end of 1:3 has no decision: acceptable, which the default minimum
    // status refuses even as the range end.
    EXPECT_EQ(failureOf<StateError>([&] { divideRange(context, 2, "part", 1, 0); }),
              "No tadabbur-acceptable division found 1:1..1:3 into 1 parts");
}

// The undecided end of 1:3 is still refused, but when acceptable boundaries are not required the
// message no longer speaks of an acceptable division.
TEST(RangeDivision, FailureWordingFollowsThePolicy)
{
    LoadedCorpus corpus(sixVerses(), engineSettings([&](PlanSettings &s) { s.requireAcceptableBoundaries = false; }));
    EXPECT_EQ(failureOf<StateError>([&] { divideRange(corpus.context, 2, "part", 1, 0); }),
              "Unable to divide range 1:1..1:3 into 1 parts");
}

// The quantities 1, 2, 3 and 4 add up to 10, so four parts have a target of 2.5. Four verses in
// four parts leave one verse to each section, which fixes the starts and ends. The deviations are
// 0.6, 0.2, 0.2 and 0.6.
TEST(RangeDivision, SegmentsCarryQuantitiesTargetsAndScores)
{
    LoadedCorpus corpus(SmallCorpus({{1, 2, 3, 4}}).defaultStatus("preferred"), engineSettings());
    const std::vector<NivoraSegment> segments = divideRange(corpus.context, 3, "level", 4, 0);
    ASSERT_EQ(segments.size(), 4u);
    for (std::size_t k = 0; k < 4; ++k) {
        const NivoraSegment &segment = segments[k];
        EXPECT_EQ(segment.level, "level");
        EXPECT_EQ(segment.index, static_cast<int>(k) + 1);
        EXPECT_EQ(segment.start, (AyahRef{1, static_cast<int>(k) + 1}));
        EXPECT_EQ(segment.end, segment.start);
        EXPECT_EQ(segment.quantityCount, static_cast<std::int64_t>(k) + 1);
        EXPECT_DOUBLE_EQ(segment.targetQuantityCount, 2.5);
        EXPECT_DOUBLE_EQ(segment.deviation, std::abs(static_cast<double>(k) + 1 - 2.5) / 2.5);
        EXPECT_FALSE(segment.parentLevel);
        EXPECT_FALSE(segment.countStart);
        EXPECT_EQ(segment.endBoundaryScore.after, segment.end);
    }
    // Quantities 1 and 4 lie 60% from the target: the first tolerance that
    // admits them is 1.0.
    EXPECT_DOUBLE_EQ(segments[0].searchTolerance, 1.0);
    EXPECT_EQ(segments[0].selectionReason, "preferred_boundary_priority");
    EXPECT_EQ(segments[3].endBoundaryScore.tier, "final_boundary");
}

// Verses without a decision are refused by the default minimum status, so the end of surah 1 is
// the one cut left. It gives 30 and 30 against a target of 30, which the first tolerance already
// admits.
TEST(RangeDivision, TwoPartsAtTheOnlyUsableSurahEnd)
{
    LoadedCorpus corpus(SmallCorpus({verses(3, 10), verses(3, 10)}), engineSettings());
    const std::vector<NivoraSegment> segments = divideRange(corpus.context, 5, "half", 2, 0);
    EXPECT_EQ(endsOf(segments, corpus.context), (std::vector<int>{2, 5}));
    EXPECT_EQ(segments[0].selectionReason, "surah_boundary_priority");
    EXPECT_DOUBLE_EQ(segments[0].searchTolerance, 0.2);
    EXPECT_DOUBLE_EQ(segments[0].deviation, 0.0);
}

// Sections may not be empty, so the number of parts must lie between 1 and the number of verses.
// Index 2 closes a range of three verses, which cannot hold four parts.
TEST(RangeDivision, RefusesImpossiblePartCounts)
{
    LoadedCorpus corpus(sixVerses(), engineSettings());
    try {
        divideRange(corpus.context, 5, "part", 0, 0);
        // Reached when nothing was thrown; without it the test would pass silently in that case.
        FAIL();
    } catch (const ArgumentError &error) {
        EXPECT_STREQ(error.what(), "Must be positive");
        EXPECT_EQ(error.argumentName(), "parts");
    }
    EXPECT_EQ(failureOf<ArgumentError>([&] { divideRange(corpus.context, 2, "part", 4, 0); }),
              "Cannot divide 3 ayahs into 4 non-empty parts");
}

// An empty list is not an argument error. There is no tolerance to try, so the search ends with
// the ordinary message for a division that was not found.
TEST(RangeDivision, EmptyToleranceListFindsNothing)
{
    LoadedCorpus corpus(sixVerses(), engineSettings([&](PlanSettings &s) { s.tolerances = std::vector<double>{}; }));
    EXPECT_EQ(failureOf<StateError>([&] { divideRange(corpus.context, 5, "part", 2, 0); }),
              "No tadabbur-acceptable division found 1:1..2:2 into 2 parts");
}

// The cells are verses times parts: 10000 by 1000 makes 10000000, above the limit of 8000000. The
// message must carry both numbers.
TEST(RangeDivision, CellLimitIsCheckedBeforeAnyWork)
{
    LoadedCorpus corpus(SmallCorpus({verses(10000)}), engineSettings());
    EXPECT_EQ(failureOf<StateError>([&] { divideRange(corpus.context, 9999, "part", 1000, 0); }),
              "The requested division needs 10000000 optimizer cells; the safe limit is 8000000. Reduce the "
              "number of parts or divide a smaller range.");
}

// Four verses of 10 in one surah, one more surah after it, two parts.
// The cut after 1:2 balances perfectly; the others leave 10 against 30.
struct PreferenceCase {
    const char *name;
    std::vector<std::pair<AyahRef, std::string>> statuses;
    // May be empty, which keeps the default settings apart from the tolerance.
    SettingsChange settings;
    std::vector<int> ends;
    // Expected selection reason of the first section's end, the one real choice when there are two
    // parts.
    const char *reason;
};

class CostOrder : public testing::TestWithParam<PreferenceCase> {};

// The target is 20 and the tolerance 0.5, so sections of 10 to 30 are admitted and all three inner
// cuts pass the quantity limits. The statuses and the cost order alone decide between them. The
// extra surah keeps 1:4 from being the end of the corpus.
TEST_P(CostOrder, DecidesBetweenCuts)
{
    const PreferenceCase &c = GetParam();
    SmallCorpus source({verses(4, 10), verses(1, 10)});
    for (const auto &[ref, status] : c.statuses)
        source.status(ref, status);
    LoadedCorpus corpus(source, engineSettings([&](PlanSettings &s) {
                            if (c.settings)
                                c.settings(s);
                            // Set after the case's own change, so that every case runs under the
                            // same single tolerance.
                            s.tolerances = {0.5};
                        }));
    const std::vector<NivoraSegment> segments = divideRange(corpus.context, 3, "half", 2, 0);
    EXPECT_EQ(endsOf(segments, corpus.context), c.ends);
    EXPECT_EQ(segments[0].selectionReason, c.reason);
}


// The ends are indices: {1, 3} is the balanced cut after 1:2, and {2, 3} the cut after 1:3 with 30
// before 10. The reverse, 10 before 30, deviates as much but pays the front loading surcharge.
INSTANTIATE_TEST_SUITE_P(
    Cases, CostOrder,
    testing::Values(
        // Balance decides between equal cuts.
        PreferenceCase{"balance",
                       {{{1, 1}, "preferred"}, {{1, 2}, "preferred"}, {{1, 3}, "preferred"}},
                       {},
                       {1, 3},
                       "preferred_boundary_priority"},
        // A preferred cut beats an acceptable one before balance counts; of
        // the two preferred cuts the longer first section wins (front
        // loading).
        PreferenceCase{"preferred_before_balance",
                       {{{1, 1}, "preferred"}, {{1, 2}, "acceptable"}, {{1, 3}, "preferred"}},
                       [](PlanSettings &s) { s.boundaryMinimumStatus = kAcceptable; },
                       {2, 3},
                       "preferred_boundary_priority"},
        // Forbidden cuts are avoided before anything else, even when the
        // policy admits them.
        PreferenceCase{"forbidden_avoided",
                       {{{1, 1}, "acceptable"}, {{1, 2}, "hard_forbidden"}, {{1, 3}, "acceptable"}},
                       [](PlanSettings &s) {
                           // These three settings together let a forbidden cut through the policy.
                           // The cut after 1:2 is then a real candidate with perfect balance and
                           // loses on its cost, not because it was filtered out.
                           s.boundaryMinimumStatus = kAcceptable;
                           s.forbidBlockedBoundaries = false;
                           s.requireAcceptableBoundaries = false;
                       },
                       {2, 3},
                       "acceptable_boundary_priority"},
        PreferenceCase{"forbidden_as_fallback",
                       {{{1, 1}, "hard_forbidden"}, {{1, 2}, "hard_forbidden"}, {{1, 3}, "topic_forbidden"}},
                       [](PlanSettings &s) {
                           // All three cuts are now forbidden and count alike, topic_forbidden no
                           // better than hard_forbidden. The comparison therefore moves on to
                           // balance, and the cut after 1:2 wins.
                           s.boundaryMinimumStatus = kAcceptable;
                           s.forbidBlockedBoundaries = false;
                           s.requireAcceptableBoundaries = false;
                       },
                       {1, 3},
                       "controlled_boundary_fallback"}),
    [](const testing::TestParamInfo<PreferenceCase> &info) { return std::string(info.param.name); });

TEST(RangeDivision, SurahEndBeatsBalanceInsideTheTolerance)
{
    // Surah 1: three verses of 10, surah 2: one verse of 10. The cut after
    // 1:2 is perfect, the surah end leaves 30 against 10.
    SmallCorpus source({verses(3, 10), verses(1, 10)});
    // Makes the balanced cut usable. Without this decision the surah end would win for lack of a
    // rival, and the test would prove nothing about the order of the costs.
    source.status({1, 2}, "preferred");
    LoadedCorpus wide(source, engineSettings([&](PlanSettings &s) { s.tolerances = std::vector<double>{0.5}; }));
    EXPECT_EQ(endsOf(divideRange(wide.context, 3, "half", 2, 0), wide.context), (std::vector<int>{2, 3}));
    // The first tolerance that finds a division without protected splits
    // ends the search: at 0.2 only the perfect cut exists.
    LoadedCorpus narrow(source, engineSettings());
    EXPECT_EQ(endsOf(divideRange(narrow.context, 3, "half", 2, 0), narrow.context), (std::vector<int>{1, 3}));
}

// The target is 2, so 1 and 3 deviate by 0.5 each whichever comes first. Replacing a stored
// division takes a strictly lower cost, so an equal one that is met later does not displace it.
TEST(RangeDivision, TiesKeepTheLargestPredecessorFoundFirst)
{
    // Cuts after 1:1 and after 1:3 cost exactly the same without front
    // loading; the programme meets the later cut first and keeps it.
    SmallCorpus source({verses(4, 1), verses(1, 1)});
    // Blocks the balanced cut after 1:2, which would otherwise win and hide the tie.
    source.status({1, 1}, "preferred").status({1, 2}, "hard_forbidden").status({1, 3}, "preferred");
    LoadedCorpus corpus(source, engineSettings([&](PlanSettings &s) {
                            s.tolerances = std::vector<double>{0.5};
                            s.frontLoadedDeviationWeight = 0.0;
                        }));
    EXPECT_EQ(endsOf(divideRange(corpus.context, 3, "half", 2, 0), corpus.context), (std::vector<int>{2, 3}));
}

// Surah 1: 17; surah 2: 10 + 28 (38, small enough to be kept whole);
// surah 3: 35. Three parts of 30: splitting surah 2 after its first verse
// balances within 0.2, keeping it whole needs 0.5.
SmallCorpus protectedSurah()
{
    return SmallCorpus({{17}, {10, 28}, {35}}).status({2, 1}, "preferred");
}

// Splitting surah 2 gives 27, 28 and 35, at most 17% from the target of 30. Under the default
// settings the search accepts this division at 0.2 although it breaks up a protected surah, and
// does not widen further.
TEST(RangeDivision, SearchStopsAtTheSurahIntegrityTolerance)
{
    LoadedCorpus corpus(protectedSurah(), engineSettings());
    const std::vector<NivoraSegment> segments = divideRange(corpus.context, 3, "third", 3, 0);
    EXPECT_EQ(endsOf(segments, corpus.context), (std::vector<int>{1, 2, 3}));
    EXPECT_DOUBLE_EQ(segments[0].searchTolerance, 0.2);
}

// With the limit raised to 0.6, a division with a protected split does not end the search at 0.2.
// Keeping surah 2 whole gives 17, 38 and 35; 17 lies 43% below the target, so this division first
// appears at 0.5. There it wins, because protected splits are compared before deviation.
TEST(RangeDivision, ProtectedSplitIsAvoidedWhenTheSearchGoesOn)
{
    LoadedCorpus corpus(protectedSurah(), engineSettings([&](PlanSettings &s) { s.surahIntegrityTolerance = 0.6; }));
    const std::vector<NivoraSegment> segments = divideRange(corpus.context, 3, "third", 3, 0);
    EXPECT_EQ(endsOf(segments, corpus.context), (std::vector<int>{0, 2, 3}));
    EXPECT_DOUBLE_EQ(segments[0].searchTolerance, 0.5);
    EXPECT_EQ(segments[1].selectionReason, "surah_boundary_priority");
}

// Without restrictions the cut after 1:2 would win with two sections of 2. Both restrictions act
// on whole sections rather than on boundaries.
TEST(RangeDivision, ValidatorAndDescendantTargetRestrictSections)
{
    SmallCorpus source({verses(4, 1), verses(1, 1)});
    source.defaultStatus("preferred");
    LoadedCorpus corpus(source, engineSettings([&](PlanSettings &s) {
                            s.tolerances = std::vector<double>{0.5};
                            s.frontLoadedDeviationWeight = 0.0;
                        }));
    DivisionOptions noFirstPair;
    // The validator receives corpus indices, both inclusive. Refusing 0 to 1 rules out the
    // balanced cut, and the tie between the other two goes to the later one.
    noFirstPair.segmentValidator = [](int first, int last) { return !(first == 0 && last == 1); };
    EXPECT_EQ(endsOf(divideRange(corpus.context, 3, "half", 2, 0, noFirstPair), corpus.context),
              (std::vector<int>{2, 3}));

    DivisionOptions descendant;
    descendant.descendantTargetQuantity = 1.0; // sections of 0.5 to 1.5
    // Two sections of at most 1.5 cannot cover four verses of quantity 1, so there is no division.
    EXPECT_FALSE(chooseEnds(corpus.context, 0, 3, 2, 0.1, 2.0, 0.5, descendant));
    descendant.descendantTargetQuantity = 3.0; // sections of 1.5 to 4.5
    const std::optional<ChosenEnds> chosen = chooseEnds(corpus.context, 0, 3, 2, 0.1, 2.0, 0.5, descendant);
    ASSERT_TRUE(chosen);
    // At least 1.5 per section means at least two verses in each, which leaves two and two.
    EXPECT_EQ(chosen->ends, (std::vector<int>{1, 3}));
}

TEST(RangeDivision, HierarchyBoostWeighsCutsThatCloseGroups)
{
    // Four verses, four parts: the only division. Verse ends without a
    // decision score 0.78; the last one is the final boundary.
    LoadedCorpus corpus(SmallCorpus({verses(4, 1)}),
                        engineSettings([&](PlanSettings &s) { s.boundaryMinimumStatus = kAcceptable; }));
    // The cost of a boundary is its distance from a perfect quality of 1.
    const double cut = 1 - 0.78;
    DivisionOptions options;
    // A group of 2 closes after sections 2 and 4; a size of 1 would close after every section and
    // carries no weight.
    options.hierarchyGroupSizes = {2, 1};
    const std::optional<ChosenEnds> boosted = chooseEnds(corpus.context, 0, 3, 4, 0.1, 1.0, 0.2, options);
    ASSERT_TRUE(boosted);
    // Section 2 closes a group and weighs 1.5 times: 0.22 + 0.33 + 0.22 = 0.77. Section 4 closes
    // one too, but it ends at the final boundary, which costs nothing.
    EXPECT_DOUBLE_EQ(boosted->cost.boundaryCost, cut + cut * 1.5 + cut);
    EXPECT_EQ(boosted->cost.insideSurahCuts, 3);
    EXPECT_EQ(boosted->cost.acceptableCuts, 3);

    const std::optional<ChosenEnds> plain = chooseEnds(corpus.context, 0, 3, 4, 0.1, 1.0, 0.2);
    ASSERT_TRUE(plain);
    EXPECT_DOUBLE_EQ(plain->cost.boundaryCost, cut * 3);
}

// The changes go from the least important component to the most important, turning the result
// around each time. Each step thus shows that one component outweighs all those changed before it.
TEST(RangeDivision, CostTupleComparesComponentsInOrder)
{
    const DivisionCost base{1, 1, 1, 1, 0.5, 0.5, 0.5};
    DivisionCost other = base;
    // Equal costs are not better in either direction; the rule for ties depends on this.
    EXPECT_FALSE(base.isBetterThan(other));
    other.boundaryCost = 0.6;
    EXPECT_TRUE(base.isBetterThan(other));
    other.deviationScore = 0.4;
    EXPECT_FALSE(base.isBetterThan(other));
    other.maxDeviation = 0.6;
    EXPECT_TRUE(base.isBetterThan(other));
    other.acceptableCuts = 0;
    EXPECT_FALSE(base.isBetterThan(other));
    other.insideSurahCuts = 2;
    EXPECT_TRUE(base.isBetterThan(other));
    other.protectedSplits = 0;
    EXPECT_FALSE(base.isBetterThan(other));
    other.forbiddenCuts = 2;
    EXPECT_TRUE(base.isBetterThan(other));
}

// The optimiser written the plain way, loop by loop, to check the fast one
// against.
std::optional<ChosenEnds> plainChooseEnds(EngineContext &context, int start, int end, int parts, double ratio,
                                          double target, double tolerance, const DivisionOptions &options)
{
    const EngineSettings &settings = context.settings();
    const int n = end - start + 1;
    // Running totals: the verses after offset k up to offset j hold q[j + 1] - q[k + 1].
    // Quantities 1, 2, 3 give 0, 1, 3, 6, so offsets 1 to 2 hold 6 - 1 = 5. The leading 0 lets k =
    // -1 stand for the start of the range.
    std::vector<std::int64_t> q(static_cast<std::size_t>(n) + 1, 0);
    for (int k = 0; k < n; ++k)
        q[static_cast<std::size_t>(k) + 1] = q[static_cast<std::size_t>(k)] + context.unit(start + k).quantity;
    // The tighter limit wins on both sides: a ratio of 0.6 with a tolerance of 0.5 admits 0.6 to
    // 1.5 times the target.
    const double lower = std::max(ratio, 1 - tolerance);
    const double upper = std::min(settings.maximumQuantityRatio, 1 + tolerance);
    if (lower > upper)
        return std::nullopt;
    // The floor of 1 refuses sections without quantity however wide the tolerance is. It also
    // covers a target of zero or less: maxQ is then at most 0, no section passes both limits, and
    // the divisions by the target further down are not reached.
    const double minQ = std::max(target * lower, 1.0);
    const double maxQ = target * upper;
    // best[p][j] is the cheapest way to cut the verses up to offset j into p sections, and stays
    // empty when there is none.
    std::vector<std::vector<std::optional<DivisionCost>>> best(
        static_cast<std::size_t>(parts) + 1, std::vector<std::optional<DivisionCost>>(static_cast<std::size_t>(n)));
    // Offset of the last verse before section p when that section ends at j; -1 means the start of
    // the range, and -2 marks a cell that was not filled.
    std::vector<std::vector<int>> predecessor(static_cast<std::size_t>(parts) + 1,
                                              std::vector<int>(static_cast<std::size_t>(n), -2));
    const int finalBoundary = context.size() - 1;
    for (int p = 1; p <= parts; ++p) {
        // Leaves at least one verse for each section still to come, just as the lower bound of k
        // leaves one for each section before.
        for (int j = p - 1; j <= n - 1 - (parts - p); ++j) {
            // The section grows backwards from j, so the latest cut is tried first and keeps a
            // tie.
            for (int k = j - 1; k >= p - 2; --k) {
                const double w
                    = static_cast<double>(q[static_cast<std::size_t>(j) + 1] - q[static_cast<std::size_t>(k) + 1]);
                if (w < minQ)
                    continue;
                // Ends the loop instead of skipping. With negative quantities a longer section
                // could fall back below the limit, but it is not tried, and the fast optimiser has
                // to agree on that.
                if (w > maxQ)
                    break;
                if (options.descendantTargetQuantity
                    && (w < *options.descendantTargetQuantity * lower || w > *options.descendantTargetQuantity * upper))
                    continue;
                DivisionCost previous;
                // The first section must begin at the start of the range, so other values of k are
                // passed over.
                if (p == 1) {
                    if (k != -1)
                        continue;
                } else {
                    if (k < 0 || !best[static_cast<std::size_t>(p) - 1][static_cast<std::size_t>(k)])
                        continue;
                    previous = *best[static_cast<std::size_t>(p) - 1][static_cast<std::size_t>(k)];
                }
                if (options.segmentValidator && !options.segmentValidator(start + k + 1, start + j))
                    continue;
                const int f = start + j;
                // This is the end of the corpus, not of the range. Testing it first also keeps
                // refAt from being asked for the verse after the last one.
                const bool final = f == finalBoundary;
                const bool surahEnd = !final && context.refAt(f).surah != context.refAt(f + 1).surah;
                // Surah ends are admitted whatever their status; a boundary inside a surah must be
                // both selectable and allowed by the policy.
                if (!final && !surahEnd && !context.isSelectableBoundaryIndex(f))
                    continue;
                const BoundaryScore &score = context.scoreBoundary(f, final);
                if (!final && !surahEnd && !context.isBoundaryAllowedByPolicy(score))
                    continue;
                const bool cut = !final && !surahEnd;
                DivisionCost c = previous;
                if (cut && !score.canDivideHere())
                    ++c.forbiddenCuts;
                // The end of the range is given and not chosen, so the last section is not charged
                // for it.
                if (!(p == parts && f == end) && context.isProtectedSurahSplit(f, end, start, target))
                    ++c.protectedSplits;
                if (cut)
                    ++c.insideSurahCuts;
                if (cut && score.boundaryStatus == BoundaryDecisionStatus::acceptable)
                    ++c.acceptableCuts;
                const double r = std::abs(w - target) / target;
                c.maxDeviation = std::max(previous.maxDeviation, r);
                double front = 0.0;
                // More than one part is required because the weight divides by parts - 1.
                if (settings.frontLoadedDeviationWeight > 0 && parts > 1) {
                    // The weight falls from 1 at the first section to -1 at the last. With two
                    // parts and a target of 20, the order 10, 30 adds half of the configured
                    // weight at each section, while 30, 10 adds nothing.
                    const double fl = 1 - static_cast<double>(2 * (p - 1)) / (parts - 1);
                    const double x = -((w - target) / target) * fl;
                    front = x > 0 ? x * settings.frontLoadedDeviationWeight * std::abs(fl) : 0.0;
                }
                c.deviationScore = previous.deviationScore + r + front;
                double m = 1.0;
                if (!options.hierarchyGroupSizes.empty() && settings.hierarchyBoundarySemanticBoost > 0) {
                    int groups = 0;
                    // Counts the group sizes that close after section p. For sizes 2 and 3,
                    // section 6 closes both, and a boost of 0.5 doubles the boundary cost.
                    for (std::int64_t g : options.hierarchyGroupSizes)
                        groups += (g > 1 && p % g == 0) ? 1 : 0;
                    m = 1 + groups * settings.hierarchyBoundarySemanticBoost;
                }
                c.boundaryCost = previous.boundaryCost + (final ? 0.0 : (1 - score.quality) * m);
                std::optional<DivisionCost> &stored = best[static_cast<std::size_t>(p)][static_cast<std::size_t>(j)];
                // Strictly better, so that the first of equal divisions stays.
                if (!stored || c.isBetterThan(*stored)) {
                    stored = c;
                    predecessor[static_cast<std::size_t>(p)][static_cast<std::size_t>(j)] = k;
                }
            }
        }
    }
    const std::optional<DivisionCost> &last = best[static_cast<std::size_t>(parts)][static_cast<std::size_t>(n) - 1];
    if (!last)
        return std::nullopt;
    ChosenEnds chosen;
    chosen.cost = *last;
    chosen.ends.assign(static_cast<std::size_t>(parts), 0);
    int j = n - 1;
    // Walks back from the last section: each stored predecessor is the end of the section before
    // it.
    for (int p = parts; p >= 1; --p) {
        chosen.ends[static_cast<std::size_t>(p) - 1] = start + j;
        j = predecessor[static_cast<std::size_t>(p)][static_cast<std::size_t>(j)];
    }
    return chosen;
}

// Varies quantities, statuses, links and settings together to reach combinations the hand-written
// cases do not. The fixed seed repeats the same trials with a given standard library; the
// distributions may differ between libraries.
TEST(RangeDivision, OptimiserMatchesThePlainProgrammeOnRandomCorpora)
{
    std::mt19937 random(20240611);
    const auto pick = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
    const std::vector<std::string> statuses{"preferred", "acceptable", "topic_forbidden", "hard_forbidden", ""};
    const std::vector<std::string> reasons{"strong_topic_relation", "very_strong_semantic_relation", "other"};
    const std::vector<double> tolerances{0.2, 0.35, 0.5, 1.0, 5.0};
    const std::vector<double> ratios{0.01, 0.1, 0.6, 0.9};
    int compared = 0;
    int found = 0;
    for (int trial = 0; trial < 400; ++trial) {
        // Every fifth trial draws quantities from -3, where the running totals no longer rise
        // steadily and the early end of the inner loop matters.
        const bool negative = trial % 5 == 4;
        std::vector<std::vector<std::int64_t>> surahs(static_cast<std::size_t>(pick(1, 4)));
        for (auto &surah : surahs) {
            surah.resize(static_cast<std::size_t>(pick(1, 9)));
            for (std::int64_t &quantity : surah)
                quantity = negative ? pick(-3, 9) : pick(0, 9);
        }
        SmallCorpus source(surahs);
        const int verseCount = source.verseCount();
        for (int s = 0; s < static_cast<int>(surahs.size()); ++s) {
            for (int a = 1; a <= static_cast<int>(surahs[static_cast<std::size_t>(s)].size()); ++a) {
                const AyahRef ref{s + 1, a};
                SmallCorpus::Decision decision;
                decision.status = statuses[static_cast<std::size_t>(pick(0, 4))];
                decision.reason = reasons[static_cast<std::size_t>(pick(0, 2))];
                decision.confidence = pick(0, 10) / 10.0;
                decision.lexicalSimilarity = pick(0, 4) / 10.0;
                // An empty status stands for a verse without a decision.
                if (!decision.status.empty())
                    source.decision(ref, decision);
                if (pick(0, 5) == 0)
                    source.link(ref, SmallCorpus::Link{pick(0, 1) == 1, pick(0, 9) / 10.0, pick(0, 9) / 10.0});
                if (pick(0, 9) == 0)
                    source.notCommon(ref);
                if (pick(0, 6) == 0)
                    source.text(ref, "أَوْ");
            }
        }
        const EngineSettings settings = engineSettings([&](PlanSettings &s) {
            s.maximumQuantityRatio = pick(0, 2) == 0 ? 1.5 : 10.0;
            s.hierarchyBoundarySemanticBoost = pick(0, 1) * 0.5;
            s.frontLoadedDeviationWeight = pick(0, 1) * 0.12;
            s.boundaryMinimumStatus = pick(0, 1) == 0 ? RangeMinimumStatus::acceptable : RangeMinimumStatus::preferred;
            s.surahIntegrityTolerance = pick(0, 1) * 0.4;
            s.boundaryScope = pick(0, 4) == 0 ? BoundaryScope::selectedAdad : BoundaryScope::commonAcrossAdad;
            s.forbidBlockedBoundaries = pick(0, 1) == 1;
            s.requireAcceptableBoundaries = pick(0, 1) == 1;
        });
        LoadedCorpus corpus(source, settings);

        const int start = pick(0, verseCount - 1);
        const int end = pick(start, verseCount - 1);
        // No more parts than verses, so a missing division comes from the limits and not from an
        // impossible count.
        const int parts = pick(1, std::min(6, end - start + 1));
        const double ratio = ratios[static_cast<std::size_t>(pick(0, 3))];
        const double tolerance = tolerances[static_cast<std::size_t>(pick(0, 4))];
        const double target = static_cast<double>(corpus.context.quantityBetween(start, end)) / parts;
        DivisionOptions options;
        if (pick(0, 3) == 0)
            options.descendantTargetQuantity = target * pick(5, 15) / 10.0;
        if (pick(0, 2) == 0)
            options.hierarchyGroupSizes = {2, static_cast<std::int64_t>(pick(1, 3))};
        // An arbitrary rule, but a fixed one: both optimisers must get the same answer for the
        // same section.
        if (pick(0, 3) == 0)
            options.segmentValidator = [](int first, int last) { return (first + 2 * last) % 3 != 0; };

        const std::optional<ChosenEnds> fast
            = chooseEnds(corpus.context, start, end, parts, ratio, target, tolerance, options);
        const std::optional<ChosenEnds> plain
            = plainChooseEnds(corpus.context, start, end, parts, ratio, target, tolerance, options);
        ++compared;
        // Must hold before either result is read, since both are dereferenced below.
        ASSERT_EQ(fast.has_value(), plain.has_value()) << "trial " << trial;
        if (!fast)
            continue;
        ++found;
        EXPECT_EQ(fast->ends, plain->ends) << "trial " << trial;
        EXPECT_EQ(fast->cost.forbiddenCuts, plain->cost.forbiddenCuts) << "trial " << trial;
        EXPECT_EQ(fast->cost.protectedSplits, plain->cost.protectedSplits) << "trial " << trial;
        EXPECT_EQ(fast->cost.insideSurahCuts, plain->cost.insideSurahCuts) << "trial " << trial;
        EXPECT_EQ(fast->cost.acceptableCuts, plain->cost.acceptableCuts) << "trial " << trial;
        // Compared exactly, not approximately. Ties depend on exact equality, so the two must add
        // the same terms in the same order.
        EXPECT_EQ(fast->cost.maxDeviation, plain->cost.maxDeviation) << "trial " << trial;
        EXPECT_EQ(fast->cost.deviationScore, plain->cost.deviationScore) << "trial " << trial;
        EXPECT_EQ(fast->cost.boundaryCost, plain->cost.boundaryCost) << "trial " << trial;
    }
    // The trials must exercise both outcomes.
    EXPECT_GT(found, compared / 4);
    EXPECT_LT(found, compared);
}

// Sections of more verses than the optimiser's compact predecessor cells
// count: first, in the middle and last; and later divisions of the same
// job, which reuse the stored cells, equal to those of a fresh job.
struct LongSectionCase {
    const char *name;
    std::vector<std::vector<std::int64_t>> surahs;
    std::int64_t parts;
    std::vector<int> ends;
    int shorterLast = -1; // the last verse of a later division into 2
};

class LongSections : public testing::TestWithParam<LongSectionCase> {};

// The quantities balance exactly at surah ends: in the first case 70000 verses of 1 stand against
// one verse of 70000. The expected ends are therefore certain, and an error in the stored path
// shows up as a wrong index.
TEST_P(LongSections, AreTracedBackWhole)
{
    const LongSectionCase &c = GetParam();
    LoadedCorpus corpus{SmallCorpus(c.surahs), engineSettings()};
    EngineContext &context = corpus.context;
    EXPECT_EQ(divideRangeEnds(context, context.finalBoundary(), c.parts, 0).ends, c.ends);
    // Again in the same job, over the cells the first division left.
    EXPECT_EQ(divideRangeEnds(context, context.finalBoundary(), c.parts, 0).ends, c.ends);
    // A division of fewer verses after them, as in a fresh job.
    if (c.shorterLast < 0)
        return;
    // A second context that has not divided anything yet, so nothing left by the longer divisions
    // can affect it.
    LoadedCorpus fresh{SmallCorpus(c.surahs), engineSettings()};
    const std::vector<int> shorter = divideRangeEnds(context, c.shorterLast, 2, 0).ends;
    EXPECT_EQ(shorter, divideRangeEnds(fresh.context, c.shorterLast, 2, 0).ends);
    // Also checked against fixed ends, so that both contexts being wrong in the same way would not
    // pass.
    EXPECT_EQ(shorter, (std::vector<int>{0, c.shorterLast}));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LongSections,
    testing::Values(LongSectionCase{"first", {verses(70000, 1), verses(1, 70000)}, 2, {69999, 70000}},
                    LongSectionCase{"last", {verses(1, 70000), verses(70000, 1)}, 2, {0, 70000}},
                    LongSectionCase{"middle", {verses(1, 70000), verses(70000, 1), verses(1, 70000)}, 3,
                                    {0, 70000, 70001}, 70000}),
    [](const testing::TestParamInfo<LongSectionCase> &info) { return std::string(info.param.name); });

} // namespace
