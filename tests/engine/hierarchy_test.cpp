/*
 * Runs the engine from a handmade corpus to a finished plan and checks the sections on its levels.
 * generate wires the chain together: corpus payload, repository, engine with changed settings,
 * then generateHierarchy. The BothStrategies tests run once per strategy, so whatever they assert
 * must hold whether a plan is split from the top down or merged from its smallest sections. The
 * last tests look at what belongs to one strategy, and the first ones at two helpers, level names
 * and prime factors.
 */
#include <gtest/gtest.h>

#include "engine/division/nivora_engine.h"
#include "engine/errors.h"
#include "engine_test_corpus.h"

using namespace nivora;
using namespace nivora::test;

namespace {

struct NamesCase {
    std::vector<int> levels;
    std::vector<std::string> names;
};

class LevelNames : public testing::TestWithParam<NamesCase> {};

TEST_P(LevelNames, TraditionalListsHaveTheirNames)
{
    EXPECT_EQ(levelNames(GetParam().levels), GetParam().names);
}

// Names depend on the whole list. {30, 2, 8} and {30, 2, 4} differ in the last factor and so in
// the third name, while {30, 2, 8, 2} starts like a traditional list but is numbered throughout.
INSTANTIATE_TEST_SUITE_P(Lists, LevelNames,
                         testing::Values(NamesCase{{30, 2, 8}, {"juz", "hizb", "eighth_hizb"}},
                                         NamesCase{{30, 2, 4}, {"juz", "hizb", "quarter_hizb"}},
                                         NamesCase{{30, 2}, {"juz", "hizb"}}, NamesCase{{30}, {"juz"}},
                                         NamesCase{{30, 4}, {"level_1", "level_2"}}, NamesCase{{7}, {"level_1"}},
                                         NamesCase{{30, 2, 8, 2}, {"level_1", "level_2", "level_3", "level_4"}}));

struct FactorsCase {
    std::int64_t value;
    std::vector<std::int64_t> factors;
};

class PrimeFactors : public testing::TestWithParam<FactorsCase> {};

TEST_P(PrimeFactors, AscendingWithRepetition)
{
    EXPECT_EQ(primeFactors(GetParam().value), GetParam().factors);
}

// One yields {1} and not an empty list, so splitting a factor of 1 into stages still gives one
// stage. 2147483647 is prime and the largest signed 32-bit value, which covers the int limit.
INSTANTIATE_TEST_SUITE_P(Values, PrimeFactors,
                         testing::Values(FactorsCase{1, {1}}, FactorsCase{2, {2}}, FactorsCase{12, {2, 2, 3}},
                                         FactorsCase{30, {2, 3, 5}}, FactorsCase{8, {2, 2, 2}}, FactorsCase{49, {7, 7}},
                                         FactorsCase{97, {97}}, FactorsCase{2147483647, {2147483647}}));

TEST(PrimeFactors, RefusesValuesBelowOne)
{
    try {
        primeFactors(0);
        FAIL();
    } catch (const ArgumentError &error) {
        EXPECT_STREQ(error.what(), "Must be positive");
        EXPECT_EQ(error.argumentName(), "level factor");
    }
}

// The levels travel inside the engine settings, not as an argument of generateHierarchy. Bad
// levels may be refused at any step of this chain, so a caller that expects an error wraps the
// whole call.
NivoraPlan generate(const SmallCorpus &source, std::vector<int> levels, const SettingsChange &changes, QuranRange range)
{
    const NivoraEngine engine(AssetQuranRepository::fromPayload(source.payload()),
                              engineSettings(changes, std::move(levels)));
    return engine.generateHierarchy(range, "hafs");
}

constexpr auto kTopDown = HierarchyStrategy::topDownFactors;
constexpr auto kAtomic = HierarchyStrategy::atomicThenGroup;

class BothStrategies : public testing::TestWithParam<HierarchyStrategy> {};

TEST_P(BothStrategies, RefuseMissingOrNonPositiveLevels)
{
    // {2, 0} shows that a valid first factor does not hide a bad later one; the empty list has to
    // be refused as well, not turned into an empty plan.
    for (const std::vector<int> &levels : {std::vector<int>{}, std::vector<int>{2, 0}, std::vector<int>{-1}}) {
        try {
            generate(SmallCorpus({verses(4)}), levels, [&](PlanSettings &s) { s.hierarchyStrategy = GetParam(); },
                     {{1, 1}, {1, 4}});
            FAIL();
        } catch (const ArgumentError &error) {
            EXPECT_STREQ(error.what(), "Must contain positive factors");
            EXPECT_EQ(error.argumentName(), "levels");
        }
    }
}

// Four surahs of two verses of 5: every surah end is usable, nothing else.
TEST_P(BothStrategies, TwoByTwoCutsAtSurahEnds)
{
    const SmallCorpus source({verses(2, 5), verses(2, 5), verses(2, 5), verses(2, 5)});
    const NivoraPlan plan
        = generate(source, {2, 2}, [&](PlanSettings &s) { s.hierarchyStrategy = GetParam(); }, {{1, 1}, {4, 2}});
    ASSERT_EQ(plan.levels.size(), 2u);
    EXPECT_EQ(plan.levels[0].first, "level_1");
    EXPECT_EQ(plan.levels[1].first, "level_2");

    const std::vector<NivoraSegment> &outer = plan.levels[0].second;
    ASSERT_EQ(outer.size(), 2u);
    EXPECT_EQ(outer[0].start, (AyahRef{1, 1}));
    EXPECT_EQ(outer[0].end, (AyahRef{2, 2}));
    EXPECT_EQ(outer[1].end, (AyahRef{4, 2}));
    EXPECT_EQ(outer[0].quantityCount, 20);
    EXPECT_DOUBLE_EQ(outer[0].targetQuantityCount, 20.0);
    // A reason belongs to the cut that closes a section. The second section ends where the range
    // ends, where nothing was chosen, so its reason stays empty.
    EXPECT_EQ(outer[0].selectionReason, "surah_boundary_priority");
    EXPECT_FALSE(outer[1].selectionReason);
    EXPECT_FALSE(outer[0].parentLevel);
    EXPECT_FALSE(outer[0].parentIndex);

    const std::vector<NivoraSegment> &inner = plan.levels[1].second;
    ASSERT_EQ(inner.size(), 4u);
    // The total is 40, so four sections aim at 10 each and the surah ends hit that exactly, in
    // line with the zero tolerance. Indexes count from 1: k = 0 and 1 give parent 1, k = 2 and 3
    // give parent 2.
    for (std::size_t k = 0; k < 4; ++k) {
        EXPECT_EQ(inner[k].level, "level_2");
        EXPECT_EQ(inner[k].index, static_cast<int>(k) + 1);
        EXPECT_EQ(inner[k].start, (AyahRef{static_cast<int>(k) + 1, 1}));
        EXPECT_EQ(inner[k].end, (AyahRef{static_cast<int>(k) + 1, 2}));
        EXPECT_EQ(inner[k].parentLevel, "level_1");
        EXPECT_EQ(inner[k].parentIndex, static_cast<std::int64_t>(k / 2 + 1));
        EXPECT_DOUBLE_EQ(inner[k].targetQuantityCount, 10.0);
        EXPECT_DOUBLE_EQ(inner[k].searchTolerance, 0.0);
        EXPECT_EQ(inner[k].countStart, inner[k].start);
    }
    EXPECT_EQ(plan.schemaVersion, 10);
    EXPECT_EQ(plan.db, "asset:quran-v1");
    EXPECT_EQ(plan.settings["levels"], Json::array({2, 2}));
    EXPECT_FALSE(plan.countingPolicy);
    EXPECT_EQ(plan.excludedPrefixQuantityCount, 0);
    ASSERT_TRUE(plan.rangeAdjustment);
    EXPECT_EQ(plan.effectiveRange, (QuranRange{{1, 1}, {4, 2}}));
}

TEST_P(BothStrategies, SingleLevelHasNoParents)
{
    SmallCorpus source({verses(14, 3)});
    // Preferred status opens the cuts inside the single surah. 14 * 3 = 42 over seven sections is
    // 6 each, or two verses, so section k, counted from 0, ends at verse 2k + 2.
    source.defaultStatus("preferred");
    const NivoraPlan plan
        = generate(source, {7}, [&](PlanSettings &s) { s.hierarchyStrategy = GetParam(); }, {{1, 1}, {1, 14}});
    ASSERT_EQ(plan.levels.size(), 1u);
    EXPECT_EQ(plan.levels[0].first, "level_1");
    const std::vector<NivoraSegment> &sections = plan.levels[0].second;
    ASSERT_EQ(sections.size(), 7u);
    for (std::size_t k = 0; k < 7; ++k) {
        EXPECT_EQ(sections[k].level, "level_1");
        EXPECT_EQ(sections[k].end, (AyahRef{1, 2 * static_cast<int>(k) + 2}));
        EXPECT_FALSE(sections[k].parentLevel);
        EXPECT_FALSE(sections[k].parentIndex);
    }
}

TEST_P(BothStrategies, TrailingFactorOfOneRepeatsTheSections)
{
    const SmallCorpus source({verses(2, 5), verses(2, 5)});
    const NivoraPlan plan
        = generate(source, {2, 1}, [&](PlanSettings &s) { s.hierarchyStrategy = GetParam(); }, {{1, 1}, {2, 2}});
    ASSERT_EQ(plan.levels.size(), 2u);
    // Dividing by 1 adds a level with the same two sections, relabelled and each with its own copy
    // above as parent, so the number of levels still matches the list given.
    for (std::size_t level = 0; level < 2; ++level) {
        const std::vector<NivoraSegment> &sections = plan.levels[level].second;
        ASSERT_EQ(sections.size(), 2u);
        EXPECT_EQ(sections[0].end, (AyahRef{1, 2}));
        EXPECT_EQ(sections[1].end, (AyahRef{2, 2}));
        for (const NivoraSegment &section : sections)
            EXPECT_EQ(section.level, plan.levels[level].first);
    }
    EXPECT_EQ(plan.levels[1].second[1].parentIndex, 2);
    EXPECT_EQ(plan.levels[1].second[1].parentLevel, "level_1");
}

// Surah 1 of seven verses of 2, surahs 2 to 113 of one verse of 10, surah
// 114 of six verses of 2: the shape of the whole Quran.
SmallCorpus compactQuran()
{
    std::vector<std::vector<std::int64_t>> surahs{verses(7, 2)};
    for (int s = 2; s <= 113; ++s)
        surahs.push_back(verses(1, 10));
    surahs.push_back(verses(6, 2));
    return SmallCorpus(surahs);
}

TEST_P(BothStrategies, FirstSurahIsShownButNotCounted)
{
    const NivoraPlan plan = generate(compactQuran(), {2, 2}, [&](PlanSettings &s) { s.hierarchyStrategy = GetParam(); },
                                     {{1, 1}, {114, 6}});
    EXPECT_EQ(plan.countingPolicy, "exclude_fatiha_for_full_quran");
    EXPECT_EQ(plan.excludedPrefix, (QuranRange{{1, 1}, {1, 7}}));
    EXPECT_EQ(plan.excludedPrefixQuantityCount, 14);
    // Surah 1 is left out: 112 surahs of 10 and one of 12 make 1132, against 1146 with its 14. The
    // targets divide 1132 too, 566 on the first level and 283 on the second.
    const std::int64_t counted = 112 * 10 + 12;
    for (const auto &[name, sections] : plan.levels) {
        std::int64_t total = 0;
        for (const NivoraSegment &section : sections)
            total += section.quantityCount;
        EXPECT_EQ(total, counted) << name;
        // The first section has two starts: it is shown from 1:1 but counted from 2:1. It also
        // carries the 14 left out, so the next section has 0 there and a single start.
        EXPECT_EQ(sections[0].start, (AyahRef{1, 1})) << name;
        EXPECT_EQ(sections[0].displayStart, (AyahRef{1, 1})) << name;
        EXPECT_EQ(sections[0].countStart, (AyahRef{2, 1})) << name;
        EXPECT_EQ(sections[0].excludedPrefixQuantityCount, 14) << name;
        EXPECT_EQ(sections[1].excludedPrefixQuantityCount, 0) << name;
        EXPECT_EQ(sections[1].start, sections[1].countStart) << name;
        EXPECT_DOUBLE_EQ(sections[0].targetQuantityCount,
                         static_cast<double>(counted) / static_cast<double>(sections.size()));
    }

    const NivoraPlan counting = generate(compactQuran(), {2, 2},
                                         [&](PlanSettings &s) {
                                             s.hierarchyStrategy = GetParam();
                                             s.excludeFatiha = false;
                                         },
                                         {{1, 1}, {114, 6}});
    EXPECT_FALSE(counting.countingPolicy);
    EXPECT_FALSE(counting.excludedPrefix);
    EXPECT_EQ(counting.levels[0].second[0].countStart, (AyahRef{1, 1}));
}

TEST_P(BothStrategies, RepeatedRunsGiveTheSamePlan)
{
    // The time of generation differs between runs and is dropped from a JSON copy, so the rest can
    // be compared as a whole.
    const auto withoutTime = [](const NivoraPlan &plan) {
        Json json = plan.toJson();
        json.erase("generated_at");
        return json;
    };
    // 1132 / 3 is not whole, so the targets are fractional and the choice between near cuts has to
    // be repeatable as well.
    const NivoraPlan first = generate(compactQuran(), {3, 2},
                                      [&](PlanSettings &s) { s.hierarchyStrategy = GetParam(); }, {{1, 1}, {114, 6}});
    const NivoraPlan second = generate(compactQuran(), {3, 2},
                                       [&](PlanSettings &s) { s.hierarchyStrategy = GetParam(); }, {{1, 1}, {114, 6}});
    EXPECT_EQ(withoutTime(first), withoutTime(second));
}

INSTANTIATE_TEST_SUITE_P(Strategies, BothStrategies, testing::Values(kTopDown, kAtomic),
                         [](const testing::TestParamInfo<HierarchyStrategy> &info) {
                             return info.param == kTopDown ? std::string("top_down") : std::string("atomic");
                         });

TEST(TopDownStrategy, CompositeFactorIsReachedThroughPrimeStages)
{
    // Twelve one-verse surahs: the stages 2, 2, 3 give twelve sections.
    const SmallCorpus source(std::vector<std::vector<std::int64_t>>(12, verses(1, 4)));
    // The stages pass through 2, 4 and 12 sections, but the plan lists one level: the first two
    // are working steps and must not appear under a name of their own.
    const NivoraPlan plan = generate(source, {12}, {}, {{1, 1}, {12, 1}});
    ASSERT_EQ(plan.levels.size(), 1u);
    const std::vector<NivoraSegment> &sections = plan.levels[0].second;
    ASSERT_EQ(sections.size(), 12u);
    for (std::size_t k = 0; k < 12; ++k) {
        EXPECT_EQ(sections[k].level, "level_1");
        EXPECT_EQ(sections[k].end, (AyahRef{static_cast<int>(k) + 1, 1}));
    }
}

TEST(TopDownStrategy, LeafSupportKeepsRoomForTheLevelsBelow)
{
    // Surah 1: 6 verses of 10, surah 2: 2 verses of 30. Halving at the surah
    // end balances perfectly, but surah 2 has no usable cut inside, so it
    // cannot be halved again; every verse end of surah 1 is preferred.
    SmallCorpus source({verses(6, 10), verses(2, 30)});
    for (int a = 1; a <= 5; ++a)
        source.status({1, a}, "preferred");
    const NivoraPlan plan = generate(source, {2, 2}, {}, {{1, 1}, {2, 2}});
    const std::vector<NivoraSegment> &outer = plan.levels[0].second;
    ASSERT_EQ(outer.size(), 2u);
    // Cutting at 1:6 gives 60 and 60 but strands surah 2. A cut at 1:5, for instance, gives 50 and
    // 70, and the second part can still be cut at 1:6. The test excludes the dead end and leaves
    // the exact choice open.
    EXPECT_NE(outer[0].end, (AyahRef{1, 6}));
    EXPECT_EQ(plan.levels[1].second.size(), 4u);
}

TEST(AtomicStrategy, MergedSectionsTakeTheirLastAtomicSectionsReason)
{
    SmallCorpus source({verses(4, 5), verses(4, 5)});
    source.defaultStatus("preferred");
    const NivoraPlan plan
        = generate(source, {2, 2}, [&](PlanSettings &s) { s.hierarchyStrategy = kAtomic; }, {{1, 1}, {2, 4}});
    const std::vector<NivoraSegment> &outer = plan.levels[0].second;
    const std::vector<NivoraSegment> &inner = plan.levels[1].second;
    ASSERT_EQ(outer.size(), 2u);
    ASSERT_EQ(inner.size(), 4u);
    // Merging pairs the four atomic sections in order, 1 with 2 and 3 with 4, without moving a
    // boundary. The first outer section therefore closes with inner[1]'s cut and shares its
    // reason, while inner[0]'s cut disappears inside it.
    EXPECT_EQ(outer[0].end, inner[1].end);
    EXPECT_EQ(outer[0].selectionReason, inner[1].selectionReason);
    EXPECT_EQ(outer[1].start, inner[2].start);
    EXPECT_EQ(outer[0].quantityCount, inner[0].quantityCount + inner[1].quantityCount);
}

} // namespace
