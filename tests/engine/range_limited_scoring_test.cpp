// The engine scores only the boundaries a division can use: plans of a range
// must be those made after scoring every boundary of the corpus.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "engine/corpus/asset_quran_repository.h"
#include "engine/corpus/engine_context.h"
#include "engine/division/nivora_engine.h"
#include "engine/documents/plan_settings.h"
#include "support/content_payload.h"

using namespace nivora;

namespace {

// Built at the first call and kept until the program ends, so the tests share one repository and
// each loads its own contexts from it.
const AssetQuranRepository &limitedScoringRepository()
{
    static const AssetQuranRepository repository
        = AssetQuranRepository::fromPayload(test::contentPayload(test::bundledQuranDirectory(), "hafs"));
    return repository;
}

EngineSettings limitedScoringSettings(std::vector<int> levels, HierarchyStrategy strategy, BoundaryScope scope)
{
    PlanSettings settings;
    settings.hierarchyStrategy = strategy;
    settings.boundaryScope = scope;
    return settings.toEngineSettings(std::move(levels));
}

// The plan's document without its generation time.
Json planDocumentWithoutTime(const NivoraPlan &plan)
{
    // The time differs between two runs of the same division and would make equal plans compare as
    // different.
    Json document = plan.toJson();
    document.erase("generated_at");
    return document;
}

struct LimitedRangeCase {
    const char *name;
    QuranRange range;
    std::vector<int> levels;
    HierarchyStrategy strategy;
    BoundaryScope scope = BoundaryScope::commonAcrossAdad;
    // False when the range has no division under these settings. Both contexts must then fail with
    // the same message.
    bool divisible = true;
};

class RangeLimitedScoring : public testing::TestWithParam<LimitedRangeCase> {};

// The plan's document without its generation time, or the failure's
// message; and the effective range when there is a plan.
struct LimitedScoringOutcome {
    std::string text;
    std::optional<QuranRange> effectiveRange;
};

LimitedScoringOutcome limitedScoringOutcome(EngineContext &context, const QuranRange &range)
{
    // A failure becomes text like a plan does, so one comparison covers both outcomes. The prefix
    // keeps a message from being taken for a document.
    try {
        const NivoraPlan plan = generateHierarchyIn(context, range);
        return {planDocumentWithoutTime(plan).dump(), plan.effectiveRange};
    } catch (const std::exception &error) {
        return {std::string("failure: ") + error.what(), std::nullopt};
    }
}

// Runs the same division in two contexts that differ in what was scored beforehand. If a division
// read a boundary outside the scored span, the documents would differ.
TEST_P(RangeLimitedScoring, PlanEqualsTheOneScoredOverTheWholeCorpus)
{
    const LimitedRangeCase &c = GetParam();
    const EngineSettings settings = limitedScoringSettings(c.levels, c.strategy, c.scope);

    EngineContext whole = EngineContext::load(limitedScoringRepository(), "hafs", settings);
    whole.scoreAllBoundaries();
    // Confirms that the reference really covers the corpus. The last verse has no score of its
    // own, so the span ends at size - 2.
    ASSERT_EQ(whole.scoredFirst(), 0);
    ASSERT_EQ(whole.scoredLast(), whole.size() - 2);
    const LimitedScoringOutcome expected = limitedScoringOutcome(whole, c.range);

    // A fresh context, which has scored nothing but what the division itself asks for.
    EngineContext limited = EngineContext::load(limitedScoringRepository(), "hafs", settings);
    const LimitedScoringOutcome outcome = limitedScoringOutcome(limited, c.range);
    EXPECT_EQ(outcome.text, expected.text);
    // Keeps a case from passing because both contexts failed when a plan was expected. The text is
    // shortened because a plan document can be very long.
    EXPECT_EQ(outcome.effectiveRange.has_value(), c.divisible) << outcome.text.substr(0, 200);

    // Only boundaries inside the effective range were scored.
    if (outcome.effectiveRange) {
        // The limits come from the effective range in the plan, which can differ from the
        // requested one.
        EXPECT_GE(limited.scoredFirst(), limited.indexOf(outcome.effectiveRange->start));
        EXPECT_LE(limited.scoredLast(), limited.indexOf(outcome.effectiveRange->end));
        // The span must hold at least one boundary; otherwise the two limits above could be met
        // without any scoring.
        EXPECT_LE(limited.scoredFirst(), limited.scoredLast());
    }
}

constexpr auto kScoredTopDown = HierarchyStrategy::topDownFactors;
constexpr auto kScoredAtomic = HierarchyStrategy::atomicThenGroup;

// Covers whole surahs, ranges inside one, ranges across several and the entire corpus, with both
// strategies and both scopes. The case that must fail names its scope although it is the default,
// because the fields are filled by position and divisible comes last.
INSTANTIATE_TEST_SUITE_P(
    Ranges, RangeLimitedScoring,
    testing::Values(LimitedRangeCase{"surah_2_in_30", {{2, 1}, {2, 286}}, {30}, kScoredTopDown},
                    LimitedRangeCase{"surah_2_in_30_atomic", {{2, 1}, {2, 286}}, {30}, kScoredAtomic},
                    LimitedRangeCase{"surah_18_in_4_every_counting", {{18, 1}, {18, 110}}, {4}, kScoredTopDown,
                              BoundaryScope::selectedAdad},
                    LimitedRangeCase{"inside_surah_2_in_3", {{2, 142}, {2, 252}}, {3}, kScoredTopDown},
                    LimitedRangeCase{"inside_surah_3_in_2_atomic", {{3, 10}, {3, 120}}, {2}, kScoredAtomic},
                    LimitedRangeCase{"adjusted_inside_surah_2_fails_alike", {{2, 40}, {2, 200}}, {4}, kScoredTopDown,
                                     BoundaryScope::commonAcrossAdad, false},
                    LimitedRangeCase{"surahs_2_to_9_in_30x2", {{2, 1}, {9, 129}}, {30, 2}, kScoredTopDown},
                    LimitedRangeCase{"surahs_36_to_67_in_10x2_atomic", {{36, 10}, {67, 30}}, {10, 2}, kScoredAtomic},
                    LimitedRangeCase{"last_juz_in_8", {{78, 1}, {114, 6}}, {8}, kScoredTopDown},
                    LimitedRangeCase{"quran_30x2x8", {{1, 1}, {114, 6}}, {30, 2, 8}, kScoredTopDown},
                    LimitedRangeCase{"quran_30x2x8_atomic", {{1, 1}, {114, 6}}, {30, 2, 8}, kScoredAtomic},
                    LimitedRangeCase{"quran_30x2x4_every_counting", {{1, 1}, {114, 6}}, {30, 2, 4}, kScoredTopDown,
                              BoundaryScope::selectedAdad}),
    [](const testing::TestParamInfo<LimitedRangeCase> &info) { return std::string(info.param.name); });

// Answers asked in any order, growing the scored span forwards and
// backwards, are those of a context that scored everything first.
TEST(RangeLimitedScoring, AnswersDoNotDependOnTheOrderTheyAreAskedIn)
{
    const EngineSettings settings = limitedScoringSettings({30}, kScoredTopDown, BoundaryScope::commonAcrossAdad);
    EngineContext whole = EngineContext::load(limitedScoringRepository(), "hafs", settings);
    whole.scoreAllBoundaries();
    EngineContext asked = EngineContext::load(limitedScoringRepository(), "hafs", settings);
    const int n = asked.size();
    // The order is deliberate: an overlap that grows backwards, a jump ahead over a gap, a jump
    // far back, then both ends of the corpus and finally everything. The upper limit is exclusive
    // in the loop below, so n also reaches the last verse.
    const std::vector<std::pair<int, int>> spans{{3000, 3010}, {2990, 3005}, {3200, 3300}, {100, 120},
                                                 {0, 1},       {n - 40, n}, {n - 2, n - 1}, {0, n}};
    for (const auto &[a, b] : spans) {
        // The count comes first, so it is the call that has to extend the span; the single answers
        // then read what it left.
        EXPECT_EQ(asked.policyBoundaryCount(a, b), whole.policyBoundaryCount(a, b)) << a << ".." << b;
        for (int i = a; i < b; ++i) {
            // Stops at the first difference, which would otherwise be repeated for many verses.
            ASSERT_EQ(asked.isUsableCut(i), whole.isUsableCut(i)) << i;
            ASSERT_EQ(asked.boundaryStatus(i), whole.boundaryStatus(i)) << i;
            ASSERT_EQ(asked.boundaryQuality(i), whole.boundaryQuality(i)) << i;
        }
    }
    // The last span covers the corpus, so scoring piece by piece must end with the same limits as
    // scoring everything at once.
    EXPECT_EQ(asked.scoredFirst(), 0);
    EXPECT_EQ(asked.scoredLast(), n - 2);
}

} // namespace
