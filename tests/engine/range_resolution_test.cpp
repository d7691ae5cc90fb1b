/*
 * Checks how a requested verse range is moved to allowed boundaries under the adjustment modes,
 * and when the Fatiha is left out of a plan. The range tests describe a small corpus with boundary
 * statuses, pass it through resolve, which loads it and calls resolveRange, and compare the
 * endpoints, directions and reasons that come back. A status set on a verse judges the boundary
 * after it, so it governs a range ending on that verse and a range starting on the next one. The
 * Fatiha cases load a corpus of 114 surahs and ask shouldExcludeFatiha directly. No state is
 * shared, since each call loads its own corpus.
 */
#include <gtest/gtest.h>

#include "engine/division/range_resolution.h"
#include "engine/errors.h"
#include "engine_test_corpus.h"

using namespace nivora;
using namespace nivora::test;

namespace {

// Surah 1: 1:1-1:5 (indexes 0-4), surah 2: 2:1-2:8 (5-12), surah 3: 3:1-3:3
// (13-15). Every verse end is hard-forbidden unless a test opens it.
SmallCorpus threeSurahs()
{
    SmallCorpus corpus({verses(5), verses(8), verses(3)});
    // Surah edges need no opening: a start at 2:1 and an end at 2:8 resolve as structural under
    // this default, so a test that opens nothing can still fall back on them.
    corpus.defaultStatus("hard_forbidden");
    return corpus;
}

// The loaded corpus lives only for this call, so whatever the tests read from the result has to
// outlive it. Repeated calls in one test therefore cannot influence each other.
RangeAdjustmentResult resolve(const SmallCorpus &source, RangeAdjustmentMode mode, QuranRange requested,
                              RangeMinimumStatus minimum = RangeMinimumStatus::acceptable)
{
    LoadedCorpus corpus(source, engineSettings([&](PlanSettings &s) {
                            s.rangeAdjustmentMode = mode;
                            s.rangeMinimumStatus = minimum;
                        }));
    return resolveRange(corpus.context, requested);
}

class WholeSurahs : public testing::TestWithParam<RangeAdjustmentMode> {};

TEST_P(WholeSurahs, StayUnchangedInEveryMode)
{
    // Both endpoints already lie on surah edges, so even contract succeeds here, although it fails
    // on 2:3..2:5 in the same corpus.
    const RangeAdjustmentResult result = resolve(threeSurahs(), GetParam(), {{2, 1}, {2, 8}});
    EXPECT_EQ(result.effectiveRange, (QuranRange{{2, 1}, {2, 8}}));
    EXPECT_FALSE(result.changed());
    EXPECT_EQ(result.mode, GetParam());
    EXPECT_EQ(result.start.reason, "surah_start");
    EXPECT_EQ(result.end.reason, "surah_end");
    EXPECT_EQ(result.start.boundaryStatus, "structural");
    EXPECT_EQ(result.end.boundaryStatus, "structural");
    EXPECT_EQ(result.start.direction, RangeEndpointDirection::unchanged);
    EXPECT_EQ(result.end.direction, RangeEndpointDirection::unchanged);
}

// The suite covers just the modes listed here, so a new mode has to be added to be tested.
INSTANTIATE_TEST_SUITE_P(Modes, WholeSurahs,
                         testing::Values(RangeAdjustmentMode::expand, RangeAdjustmentMode::nearest,
                                         RangeAdjustmentMode::contract, RangeAdjustmentMode::exact));

TEST(RangeResolution, ExpandMovesOutToTheNearestAllowedEndpoints)
{
    // The opening after 2:2 permits a start at 2:3, and the one after 2:7 permits an end at 2:7.
    const SmallCorpus source = threeSurahs().status({2, 2}, "acceptable").status({2, 7}, "acceptable");
    // The start 2:5 is refused because 2:4 is closed, 2:4 because 2:3 is closed, and 2:3 is the
    // first whose preceding boundary is open. The end needs one step, from 2:6 to 2:7.
    const RangeAdjustmentResult result = resolve(source, RangeAdjustmentMode::expand, {{2, 5}, {2, 6}});
    EXPECT_EQ(result.effectiveRange, (QuranRange{{2, 3}, {2, 7}}));
    EXPECT_EQ(result.start.direction, RangeEndpointDirection::expanded);
    EXPECT_EQ(result.end.direction, RangeEndpointDirection::expanded);
    EXPECT_EQ(result.start.reason, "curated");
    EXPECT_EQ(result.start.boundaryStatus, "acceptable");
    // The endpoint keeps the verse that was asked for, although the effective start is now 2:3.
    EXPECT_EQ(result.start.requested, (AyahRef{2, 5}));
    EXPECT_TRUE(result.changed());
}

TEST(RangeResolution, ExpandFallsBackToTheSurahStart)
{
    const RangeAdjustmentResult result = resolve(threeSurahs(), RangeAdjustmentMode::expand, {{2, 5}, {2, 6}});
    EXPECT_EQ(result.effectiveRange, (QuranRange{{2, 1}, {2, 8}}));
    EXPECT_EQ(result.start.reason, "surah_start");
    EXPECT_EQ(result.end.reason, "surah_end");
}

TEST(RangeResolution, StartIsJudgedByTheBoundaryBeforeIt)
{
    // Only the end of 2:5 is open. Were a start judged by its own verse end, 2:6 would be refused
    // and the range would grow.
    const SmallCorpus source = threeSurahs().status({2, 5}, "acceptable");
    EXPECT_EQ(resolve(source, RangeAdjustmentMode::expand, {{2, 6}, {2, 8}}).effectiveRange.start, (AyahRef{2, 6}));
    // A preferred minimum refuses the acceptable boundary.
    EXPECT_EQ(resolve(source, RangeAdjustmentMode::expand, {{2, 6}, {2, 8}}, RangeMinimumStatus::preferred)
                  .effectiveRange.start,
              (AyahRef{2, 1}));
}

TEST(RangeResolution, ContractMovesInwards)
{
    // These permit a start at 2:3 and an end at 2:6, each one verse inside the requested 2:2..2:7.
    const SmallCorpus source = threeSurahs().status({2, 2}, "preferred").status({2, 6}, "acceptable");
    const RangeAdjustmentResult result = resolve(source, RangeAdjustmentMode::contract, {{2, 2}, {2, 7}});
    EXPECT_EQ(result.effectiveRange, (QuranRange{{2, 3}, {2, 6}}));
    EXPECT_EQ(result.start.direction, RangeEndpointDirection::contracted);
    EXPECT_EQ(result.end.direction, RangeEndpointDirection::contracted);
    // The default minimum is acceptable, so a preferred boundary qualifies too, and the result
    // reports the boundary's own status rather than the minimum.
    EXPECT_EQ(result.start.boundaryStatus, "preferred");
}

TEST(RangeResolution, ContractWithoutAllowedEndpointsInsideFails)
{
    try {
        // Every verse end from 2:2 to 2:5 is closed, and the surah edges 2:1 and 2:8 lie outside
        // the request, where contract may not go.
        resolve(threeSurahs(), RangeAdjustmentMode::contract, {{2, 3}, {2, 5}});
        // Reached only when nothing is thrown, so a silent success fails the test.
        FAIL();
    } catch (const StateError &error) {
        EXPECT_STREQ(error.what(), "Range adjustment mode contract cannot produce a valid range for 2:3..2:5");
    }
}

TEST(RangeResolution, NearestTakesTheSmallestMovement)
{
    // Allowed starts at 2:2 (two verses before 2:4) and 2:7 (three after).
    const SmallCorpus source = threeSurahs().status({2, 1}, "acceptable").status({2, 6}, "acceptable");
    // The surah start 2:1 is allowed as well, but at three verses away it loses to 2:2.
    const RangeAdjustmentResult result = resolve(source, RangeAdjustmentMode::nearest, {{2, 4}, {2, 8}});
    EXPECT_EQ(result.effectiveRange, (QuranRange{{2, 2}, {2, 8}}));
    EXPECT_EQ(result.start.direction, RangeEndpointDirection::expanded);
}

TEST(RangeResolution, NearestWithEqualMovementContractsLess)
{
    // Allowed starts at 2:2 and 2:6, both two verses from 2:4.
    const SmallCorpus source = threeSurahs().status({2, 1}, "acceptable").status({2, 5}, "acceptable");
    // On a tie the outward move wins, so no requested verse is lost; a start at 2:6 would have
    // dropped 2:4 and 2:5.
    const RangeAdjustmentResult result = resolve(source, RangeAdjustmentMode::nearest, {{2, 4}, {2, 8}});
    EXPECT_EQ(result.effectiveRange, (QuranRange{{2, 2}, {2, 8}}));
}

TEST(RangeResolution, NearestMayContract)
{
    // The start stays; the end moves one verse in rather than three out to
    // the surah end.
    const SmallCorpus source = threeSurahs().status({2, 3}, "acceptable").status({2, 4}, "acceptable");
    const RangeAdjustmentResult result = resolve(source, RangeAdjustmentMode::nearest, {{2, 4}, {2, 5}});
    // A single verse is a valid result. The end 2:3 is open too, but it lies before the start.
    EXPECT_EQ(result.effectiveRange, (QuranRange{{2, 4}, {2, 4}}));
    EXPECT_EQ(result.start.direction, RangeEndpointDirection::unchanged);
    EXPECT_EQ(result.end.direction, RangeEndpointDirection::contracted);
}

TEST(RangeResolution, ExactKeepsEndpointsAndRecordsWhy)
{
    // The status equals the corpus default; what this decision adds is a reason of its own, which
    // must show up in the result.
    SmallCorpus::Decision forbidden;
    forbidden.status = "hard_forbidden";
    forbidden.reason = "very_strong_semantic_relation";
    const SmallCorpus source = threeSurahs().decision({2, 4}, forbidden).notCommon({2, 2});
    const RangeAdjustmentResult result = resolve(source, RangeAdjustmentMode::exact, {{2, 3}, {2, 4}});
    EXPECT_EQ(result.effectiveRange, (QuranRange{{2, 3}, {2, 4}}));
    EXPECT_FALSE(result.changed());
    // Exact does not move a refused endpoint but puts a prefix before the cause: here the
    // decision's reason, and for the start the fact that the boundary after 2:2 is not selectable.
    EXPECT_EQ(result.end.reason, "preserved_by_exact_policy:very_strong_semantic_relation");
    EXPECT_EQ(result.end.boundaryStatus, "hard_forbidden");
    EXPECT_EQ(result.start.reason, "preserved_by_exact_policy:not_selectable_boundary");
    EXPECT_EQ(result.start.boundaryStatus, "hard_forbidden");

    // An endpoint that is allowed anyway gets its usual reason without the prefix.
    const RangeAdjustmentResult allowed
        = resolve(threeSurahs().status({2, 2}, "acceptable"), RangeAdjustmentMode::exact, {{2, 3}, {2, 8}});
    EXPECT_EQ(allowed.start.reason, "curated");
}

TEST(RangeResolution, RefusesReversedAndUnknownRanges)
{
    try {
        // Both verses exist, but the start comes after the end; such a range is refused, not
        // swapped.
        resolve(threeSurahs(), RangeAdjustmentMode::expand, {{2, 5}, {2, 3}});
        FAIL();
    } catch (const ArgumentError &error) {
        EXPECT_STREQ(error.what(), "Invalid Quran range: 2:5..2:3");
    }
    try {
        // The corpus ends with surah 3, so the message names the missing 9:1 and not the whole
        // range.
        resolve(threeSurahs(), RangeAdjustmentMode::expand, {{2, 1}, {9, 1}});
        FAIL();
    } catch (const ArgumentError &error) {
        EXPECT_STREQ(error.what(), "Ayah is not available in this riwaya/adad: 9:1");
    }
}

// Surahs 1 to 114, one verse each, with `lastSurahVerses` verses in the last.
SmallCorpus fullShape(int lastSurahVerses)
{
    // One verse is enough for the first 113 surahs, since the cases vary only the length of the
    // last.
    std::vector<std::vector<std::int64_t>> surahs(113, verses(1));
    surahs.push_back(verses(lastSurahVerses));
    return SmallCorpus(surahs);
}

struct FatihaCase {
    const char *name;
    bool flag;
    int lastSurahVerses;
    QuranRange range;
    bool excluded;
};

class FatihaExclusion : public testing::TestWithParam<FatihaCase> {};

TEST_P(FatihaExclusion, OnlyForTheFullQuran)
{
    const FatihaCase &c = GetParam();
    LoadedCorpus corpus(fullShape(c.lastSurahVerses),
                        engineSettings([&](PlanSettings &s) { s.excludeFatiha = c.flag; }));
    EXPECT_EQ(shouldExcludeFatiha(corpus.context, c.range), c.excluded);
}

// The first case is the one that excludes, and each other case changes one thing in it: the flag,
// the range's end (114:5 of six verses), or the length of the last surah, where 114:6 is no longer
// the final verse of seven. The names become test name suffixes, so they must be unique and hold
// only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, FatihaExclusion,
                         testing::Values(FatihaCase{"full_quran", true, 6, {{1, 1}, {114, 6}}, true},
                                         FatihaCase{"flag_off", false, 6, {{1, 1}, {114, 6}}, false},
                                         FatihaCase{"range_ends_early", true, 6, {{1, 1}, {114, 5}}, false},
                                         FatihaCase{"narration_counts_seven", true, 7, {{1, 1}, {114, 6}}, false}),
                         [](const testing::TestParamInfo<FatihaCase> &info) { return std::string(info.param.name); });

} // namespace
