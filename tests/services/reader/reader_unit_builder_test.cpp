/*
 * Checks how a narration is cut into reader units by page, surah, companions' group, stored
 * division, baseline level or plan level. A unit is an inclusive run of positions in the
 * narration, so most tests compare its ends with verse references and use two shared helpers for
 * labels and contiguity. Two outcomes are kept apart throughout: a source that lacks the requested
 * units gives an empty list, while one that contradicts itself or the narration throws, and
 * expectFailure hands the error back so its text can be compared. The last tests cover the tables
 * that link display modes to granularities and names.
 */
#include <gtest/gtest.h>

#include "engine/errors.h"
#include "services/reader/reader_modes_info.h"
#include "services/reader/reader_unit_builder.h"
#include "services/reader/real_content.h"

namespace nivora {
namespace {

using test::hafsPrefix;
using test::realContent;

const std::shared_ptr<const RiwayaData> &hafs()
{
    return realContent().hafs;
}

template <typename Error, typename Call>
Error expectFailure(Call call)
{
    // Only the named type is caught; another exception leaves the helper and fails the test.
    try {
        call();
    } catch (const Error &error) {
        return error;
    }
    // ADD_FAILURE is used because FAIL returns void and cannot stand in a function with a result.
    // The placeholder returned next keeps the caller's comparisons running, and failing, instead
    // of crashing.
    ADD_FAILURE() << "expected a failure";
    return Error("none");
}

void expectLabelsCountFromOne(const std::vector<ReaderUnit> &units)
{
    // An empty list passes, so callers check the number of units first. The assertion leaves only
    // this helper, not the calling test.
    for (std::size_t i = 0; i < units.size(); ++i)
        ASSERT_EQ(units[i].label(), QString::number(i + 1)) << i;
}

// The units tile the part of the narration they cover: each starts where
// the previous one ended, and each holds exactly its run of verses.
void expectContiguous(const std::vector<ReaderUnit> &units)
{
    // Neither the first unit is tied to position 0 nor the last to the end of the text; tests that
    // need full coverage check front and back themselves.
    for (std::size_t i = 0; i < units.size(); ++i) {
        const ReaderUnit &unit = units[i];
        // Must come first, since front and back of an empty run are undefined.
        ASSERT_FALSE(unit.ayahs().empty());
        EXPECT_EQ(unit.ayahs().front().ref, unit.start());
        EXPECT_EQ(unit.ayahs().back().ref, unit.end());
        EXPECT_EQ(unit.startPage(), unit.ayahs().front().page);
        if (i > 0) {
            // Equality rules out both a gap and an overlap.
            ASSERT_EQ(unit.firstPosition(), units[i - 1].lastPosition() + 1) << i;
        }
    }
}

TEST(ReaderUnitPages, OneUnitPerMushafPage)
{
    const auto units = ReaderUnitBuilder::pages(hafs());
    ASSERT_EQ(units.size(), 604u);
    expectLabelsCountFromOne(units);
    expectContiguous(units);
    EXPECT_EQ(units.front().start(), (AyahRef{1, 1}));
    EXPECT_EQ(units.front().end(), (AyahRef{1, 7}));
    EXPECT_EQ(units[1].start(), (AyahRef{2, 1}));
    EXPECT_EQ(units.back().end(), (AyahRef{114, 6}));
    // Positions count from zero, so the last of the 6236 verses is 6235.
    EXPECT_EQ(units.back().lastPosition(), static_cast<int>(hafs()->ayahs().size()) - 1);
    for (std::size_t i = 0; i < units.size(); ++i) {
        EXPECT_EQ(units[i].startPage(), static_cast<int>(i + 1));
        for (const QuranAyah &ayah : units[i].ayahs())
            ASSERT_EQ(ayah.page, units[i].startPage());
    }
}

TEST(ReaderUnitPages, VersesAreSharedWithTheNarration)
{
    const auto units = ReaderUnitBuilder::pages(hafs());
    // Comparing addresses shows that the unit looks into the narration's own array, shifted by its
    // first position, instead of holding copies.
    EXPECT_EQ(units[2].ayahs().data(), hafs()->ayahs().data() + units[2].firstPosition());
    EXPECT_EQ(units[2].riwaya(), hafs());
}

TEST(ReaderUnitSurahs, OneUnitPerSurahLabelledWithItsArabicName)
{
    const auto units = ReaderUnitBuilder::surahs(hafs(), *realContent().common);
    ASSERT_EQ(units.size(), 114u);
    expectContiguous(units);
    // Labels are names here, so the counting helper does not apply; the index still has to match
    // the order of the surah list.
    for (std::size_t i = 0; i < units.size(); ++i) {
        EXPECT_EQ(units[i].label(), QString::fromStdString(realContent().common->surahs()[i].nameAr));
        EXPECT_EQ(units[i].start(), (AyahRef{static_cast<int>(i + 1), 1}));
    }
    EXPECT_EQ(units[0].label(), QStringLiteral("الفاتحة"));
    EXPECT_EQ(units[1].end(), (AyahRef{2, 286}));
    EXPECT_EQ(units[1].startPage(), 2);
}

TEST(ReaderUnitCompanions, SevenGroupsOfSurahs)
{
    const auto units = ReaderUnitBuilder::companionsDivision(hafs());
    ASSERT_EQ(units.size(), 7u);
    expectLabelsCountFromOne(units);
    expectContiguous(units);
    // The traditional week of reading: after the opening surah come groups of 3, 5, 7, 9, 11 and
    // 13 surahs and then the rest. With surah 1 joined to it, the first group runs from 1 to 4.
    const std::vector<std::pair<int, int>> surahs{{1, 4}, {5, 9}, {10, 16}, {17, 25}, {26, 36}, {37, 49}, {50, 114}};
    for (std::size_t i = 0; i < units.size(); ++i) {
        EXPECT_EQ(units[i].start(), (AyahRef{surahs[i].first, 1})) << i;
        // Checking the surah is enough: the next unit starts at verse 1 and the units are
        // contiguous, so each group must end with the last verse of its surah.
        EXPECT_EQ(units[i].end().surah, surahs[i].second) << i;
    }
    EXPECT_EQ(units.front().end(), (AyahRef{4, 176}));
    EXPECT_EQ(units.back().end(), (AyahRef{114, 6}));
}

TEST(ReaderUnitCompanions, TextWithoutAClosingSurahGivesNoUnits)
{
    // The first group closes with surah 4, but 400 verses reach only to 3:107 (7 + 286 + 107).
    EXPECT_TRUE(ReaderUnitBuilder::companionsDivision(hafsPrefix(400)).empty());
}

// A complete division made of the baseline's eighths: 480 contiguous ranges.
ReaderDivision eighthsDivision(const QString &id = QStringLiteral("tattawi_maqari_480"))
{
    ReaderDivision division;
    division.id = id;
    division.expectedCount = 480;
    // The baseline stores only where each eighth ends, so a start is the verse after the previous
    // end. After the last end the index points past the text, but the loop is over by then.
    const auto &ends = *realContent().baseline->level("eighth_hizb");
    int start = 0;
    for (const AyahRef &end : ends) {
        division.ranges.push_back({hafs()->ayahs()[static_cast<std::size_t>(start)].ref, end});
        start = hafs()->indexOf(end) + 1;
    }
    return division;
}

TEST(ReaderUnitDivision, UngroupedGivesOneUnitPerRange)
{
    const ReaderDivision division = eighthsDivision();
    const auto units = ReaderUnitBuilder::fromDivision(hafs(), division);
    ASSERT_EQ(units.size(), 480u);
    expectLabelsCountFromOne(units);
    expectContiguous(units);
    EXPECT_EQ(units[5].start(), division.ranges[5].start);
    EXPECT_EQ(units[5].end(), division.ranges[5].end);
}

TEST(ReaderUnitDivision, GroupsOfSixteenGiveThirtyUnits)
{
    const ReaderDivision division = eighthsDivision();
    // 480 / 16 = 30. Unit 0 takes ranges 0 to 15 and unit 1 begins with range 16.
    const auto units = ReaderUnitBuilder::fromDivision(hafs(), division, 16);
    ASSERT_EQ(units.size(), 30u);
    expectLabelsCountFromOne(units);
    expectContiguous(units);
    EXPECT_EQ(units[0].start(), (AyahRef{1, 1}));
    EXPECT_EQ(units[0].end(), division.ranges[15].end);
    EXPECT_EQ(units[1].start(), division.ranges[16].start);
    EXPECT_EQ(units[1].startPage(), hafs()->ayahs()[static_cast<std::size_t>(hafs()->indexOf(division.ranges[16].start))].page);
    EXPECT_EQ(units.back().end(), (AyahRef{114, 6}));
}

TEST(ReaderUnitDivision, GroupSizeThatDoesNotDivideFails)
{
    // 480 = 68 * 7 + 4, so four ranges would be left without a full group.
    const auto error = expectFailure<FormatError>(
        [] { ReaderUnitBuilder::fromDivision(hafs(), eighthsDivision(), 7); });
    EXPECT_STREQ(error.what(), "Reader division tattawi_maqari_480 cannot be grouped by 7.");
}

TEST(ReaderUnitDivision, GroupSizeMustBePositive)
{
    // A bad group size is the caller's mistake and gives ArgumentError, while an unsuitable
    // division gives FormatError.
    for (int groupSize : {0, -3}) {
        const auto error = expectFailure<ArgumentError>(
            [&] { ReaderUnitBuilder::fromDivision(hafs(), eighthsDivision(), groupSize); });
        EXPECT_STREQ(error.what(), "Must be positive.");
        EXPECT_EQ(error.argumentName(), "groupSize");
    }
}

TEST(ReaderUnitDivision, SecondRangeStartingLateIsNotContiguous)
{
    ReaderDivision division = eighthsDivision(QStringLiteral("taj_rukus_558"));
    const int start = hafs()->indexOf(division.ranges[1].start);
    // Moving the start one verse on leaves a verse between the first two ranges that belongs to
    // neither. The message counts ranges from one, so index 1 is reported as 2.
    division.ranges[1].start = hafs()->ayahs()[static_cast<std::size_t>(start + 1)].ref;
    const auto error = expectFailure<FormatError>([&] { ReaderUnitBuilder::fromDivision(hafs(), division); });
    EXPECT_STREQ(error.what(), "Reader division taj_rukus_558 is not contiguous at 2.");
}

TEST(ReaderUnitDivision, RangeEndingBeforeItStartsIsNotContiguous)
{
    ReaderDivision division = eighthsDivision();
    // Range 3 now ends one verse before its own start. Its start still follows range 2 correctly,
    // so comparing starts alone would not notice.
    division.ranges[3].end = division.ranges[2].end;
    const auto error = expectFailure<FormatError>([&] { ReaderUnitBuilder::fromDivision(hafs(), division); });
    EXPECT_STREQ(error.what(), "Reader division tattawi_maqari_480 is not contiguous at 4.");
}

TEST(ReaderUnitDivision, DivisionThatStopsShortDoesNotCoverTheQuran)
{
    ReaderDivision division = eighthsDivision();
    // The remaining 479 ranges are contiguous and divide by 1, which leaves the missing end as the
    // thing to report.
    division.ranges.pop_back();
    const auto error = expectFailure<FormatError>([&] { ReaderUnitBuilder::fromDivision(hafs(), division, 1); });
    EXPECT_STREQ(error.what(), "Reader division tattawi_maqari_480 does not cover the complete Quran.");
}

TEST(ReaderUnitDivision, ReferenceMissingFromTheNarrationFails)
{
    ReaderDivision division = eighthsDivision();
    // Surah 2 has 286 verses, so the lookup itself fails, with ArgumentError, before the order of
    // the ranges can matter.
    division.ranges[0].end = {2, 300};
    const auto error = expectFailure<ArgumentError>([&] { ReaderUnitBuilder::fromDivision(hafs(), division); });
    EXPECT_STREQ(error.what(), "Ayah is not in this riwaya: 2:300");
}

TEST(ReaderUnitDivision, DocumentedCountOnlyGivesNoUnitsWhateverTheGroupSize)
{
    ReaderDivision division;
    division.availability = ReaderDivisionAvailability::documentedCountOnly;
    division.id = QStringLiteral("bukhara_historical_540");
    division.expectedCount = 540;
    // Without ranges there is nothing to group, so the size is not even checked: 0, an error for a
    // complete division, is accepted here.
    for (int groupSize : {1, 7, 16, 0})
        EXPECT_TRUE(ReaderUnitBuilder::fromDivision(hafs(), division, groupSize).empty()) << groupSize;
}

TEST(ReaderUnitBaseline, EveryGranularityOfTheBundledBaseline)
{
    // The count of each level in the bundled data. Surah units made this way are labelled by
    // number, unlike those of ReaderUnitBuilder::surahs, which carry names.
    const struct {
        ReaderGranularity granularity;
        std::size_t count;
    } cases[] = {
        {ReaderGranularity::page, 604},        {ReaderGranularity::juz, 30},
        {ReaderGranularity::hizb, 60},         {ReaderGranularity::halfHizb, 120},
        {ReaderGranularity::quarterHizb, 240}, {ReaderGranularity::eighthHizb, 480},
        {ReaderGranularity::ruku, 556},        {ReaderGranularity::surah, 114},
    };
    for (const auto &c : cases) {
        const auto units = ReaderUnitBuilder::fromBaseline(hafs(), *realContent().baseline, c.granularity);
        ASSERT_EQ(units.size(), c.count) << granularityLevelName(c.granularity);
        expectLabelsCountFromOne(units);
        expectContiguous(units);
        EXPECT_EQ(units.front().start(), (AyahRef{1, 1}));
        EXPECT_EQ(units.back().end(), (AyahRef{114, 6}));
    }
}

TEST(ReaderUnitBaseline, LevelTheBaselineLacksGivesNoUnits)
{
    EXPECT_TRUE(ReaderUnitBuilder::fromBaseline(hafs(), *realContent().baseline, ReaderGranularity::maqra).empty());
}

BaselineDivision baselineWithJuzEnds(const std::vector<AyahRef> &ends)
{
    // Builds a baseline with a single level. Sections carry only an index, counted from one, and
    // an end, so the starts are left for the builder to derive.
    Json sections = Json::array();
    for (std::size_t i = 0; i < ends.size(); ++i)
        sections.push_back({{"index", i + 1}, {"end", ends[i].toJson()}});
    return BaselineDivision::fromJson(Json{{"levels", {{"juz", sections}}}});
}

TEST(ReaderUnitBaseline, VersesAfterTheLastEndBelongToNoUnit)
{
    // The first unit is 1:1 to 1:7 and the second 2:1 to 2:5. What follows 2:5 is dropped without
    // an error, whereas a stored division must reach the end of the text.
    const auto units = ReaderUnitBuilder::fromBaseline(hafs(), baselineWithJuzEnds({{1, 7}, {2, 5}}),
                                                       ReaderGranularity::juz);
    ASSERT_EQ(units.size(), 2u);
    EXPECT_EQ(units[1].start(), (AyahRef{2, 1}));
    EXPECT_EQ(units[1].end(), (AyahRef{2, 5}));
}

TEST(ReaderUnitBaseline, EndsThatDoNotAscendAreAStateError)
{
    // Once a repeated end and once an end that goes back. In both cases the second unit would
    // start at 2:6 and end before that, so both are reported at 2.
    for (const auto &ends : {std::vector<AyahRef>{{2, 5}, {2, 5}}, std::vector<AyahRef>{{2, 5}, {1, 7}}}) {
        const auto error = expectFailure<StateError>([&] {
            ReaderUnitBuilder::fromBaseline(hafs(), baselineWithJuzEnds(ends), ReaderGranularity::juz);
        });
        EXPECT_STREQ(error.what(), "Baseline level juz has an empty unit at 2.");
    }
}

TEST(ReaderUnitBaseline, EndMissingFromTheNarrationFails)
{
    // Ten verses reach only to 2:3, so the end of the first juz cannot be found.
    const auto error = expectFailure<ArgumentError>([&] {
        ReaderUnitBuilder::fromBaseline(hafsPrefix(10), *realContent().baseline, ReaderGranularity::juz);
    });
    EXPECT_STREQ(error.what(), "Ayah is not in this riwaya: 2:141");
}

TEST(ReaderUnitPlan, GranularitiesOfTheDefaultPlan)
{
    // The plan stores juz, hizb and eighths. Halves and quarters are put together from eighths,
    // 480 / 4 = 120 and 480 / 2 = 240; page, ruku and surah cannot be had from it and give no
    // units.
    const struct {
        ReaderGranularity granularity;
        std::size_t count;
    } cases[] = {
        {ReaderGranularity::juz, 30},          {ReaderGranularity::hizb, 60},
        {ReaderGranularity::halfHizb, 120},    {ReaderGranularity::quarterHizb, 240},
        {ReaderGranularity::eighthHizb, 480},  {ReaderGranularity::page, 0},
        {ReaderGranularity::ruku, 0},          {ReaderGranularity::surah, 0},
    };
    for (const auto &c : cases) {
        const auto units = ReaderUnitBuilder::fromPlan(hafs(), *realContent().defaultPlan, c.granularity);
        ASSERT_EQ(units.size(), c.count) << granularityLevelName(c.granularity);
        expectLabelsCountFromOne(units);
        expectContiguous(units);
        // The helpers accept an empty list, but front and back must not be called on one.
        if (c.count > 0) {
            EXPECT_EQ(units.front().start(), (AyahRef{1, 1}));
            EXPECT_EQ(units.back().end(), (AyahRef{114, 6}));
        }
    }
}

TEST(ReaderUnitPlan, QuarterAndHalfHizbsAreMadeOfEighths)
{
    const auto &eighths = *realContent().defaultPlan->level("eighth_hizb");
    const auto quarters = ReaderUnitBuilder::fromPlan(hafs(), *realContent().defaultPlan,
                                                      ReaderGranularity::quarterHizb);
    const auto halves = ReaderUnitBuilder::fromPlan(hafs(), *realContent().defaultPlan,
                                                    ReaderGranularity::halfHizb);
    // Quarter q is made of eighths 2q and 2q + 1, so quarter 10 spans 20 and 21. A half takes
    // four, so half 10 spans 40 to 43. The start is the display start of the first eighth in the
    // group.
    EXPECT_EQ(quarters[0].end(), eighths[1].end);
    EXPECT_EQ(quarters[10].start(), eighths[20].effectiveDisplayStart());
    EXPECT_EQ(quarters[10].end(), eighths[21].end);
    EXPECT_EQ(halves[10].start(), eighths[40].effectiveDisplayStart());
    EXPECT_EQ(halves[10].end(), eighths[43].end);
}

NivoraSegment segment(const std::string &level, int index, AyahRef start, AyahRef end)
{
    // displayStart stays unset, and the unit then begins at start.
    NivoraSegment s;
    s.level = level;
    s.index = index;
    s.start = start;
    s.end = end;
    return s;
}

TEST(ReaderUnitPlan, UnitStartsAtTheDisplayStart)
{
    NivoraPlan plan;
    NivoraSegment first = segment("juz", 1, {2, 1}, {2, 5});
    // Shown from 1:1 although the section proper starts at 2:1: the unit holds the 7 verses of
    // surah 1 and 5 of surah 2, hence 12.
    first.displayStart = AyahRef{1, 1};
    plan.levels.push_back({"juz", {first, segment("juz", 2, {2, 6}, {2, 10})}});
    const auto units = ReaderUnitBuilder::fromPlan(hafs(), plan, ReaderGranularity::juz);
    ASSERT_EQ(units.size(), 2u);
    EXPECT_EQ(units[0].start(), (AyahRef{1, 1}));
    EXPECT_EQ(units[0].ayahs().size(), 12u);
    EXPECT_EQ(units[1].start(), (AyahRef{2, 6}));
    EXPECT_EQ(units[1].startPage(), 3);
}

TEST(ReaderUnitPlan, LabelsAreTheSegmentIndexes)
{
    NivoraPlan plan;
    // Indexes 7 and 8 on the first two segments tell a label taken from the segment apart from one
    // counted by position.
    plan.levels.push_back({"juz", {segment("juz", 7, {2, 1}, {2, 5}), segment("juz", 8, {2, 6}, {2, 10})}});
    const auto units = ReaderUnitBuilder::fromPlan(hafs(), plan, ReaderGranularity::juz);
    ASSERT_EQ(units.size(), 2u);
    EXPECT_EQ(units[0].label(), QStringLiteral("7"));
    EXPECT_EQ(units[1].label(), QStringLiteral("8"));
}

TEST(ReaderUnitPlan, LevelIndexWinsOverTheGranularity)
{
    // Juz would give 30 units; level 2 is the eighths, hence 480. The call below shows that an
    // index is enough without a granularity.
    const auto units =
        ReaderUnitBuilder::fromPlan(hafs(), *realContent().defaultPlan, ReaderGranularity::juz, 2);
    EXPECT_EQ(units.size(), 480u);
    EXPECT_EQ(ReaderUnitBuilder::fromPlan(hafs(), *realContent().defaultPlan, std::nullopt, 1).size(), 60u);
}

TEST(ReaderUnitPlan, LevelIndexOutsideTheLevelsIsARangeError)
{
    // The default plan has three levels, so these are the nearest indexes outside 0 to 2 on either
    // side.
    for (int index : {3, -1}) {
        const auto error = expectFailure<ArgumentError>(
            [&] { ReaderUnitBuilder::fromPlan(hafs(), *realContent().defaultPlan, std::nullopt, index); });
        EXPECT_EQ(error.argumentName(), "levelIndex");
        EXPECT_EQ(std::string(error.what()), "Not in inclusive range 0..2: " + std::to_string(index));
    }
}

TEST(ReaderUnitPlan, GeneratedLevelNamesAreReachedOnlyByIndex)
{
    NivoraPlan plan;
    // The name matches no granularity, so asking for juz finds nothing, and asking for nothing at
    // all selects no level either. Only index 0 reaches it.
    plan.levels.push_back({"level_1", {segment("level_1", 1, {1, 1}, {2, 5})}});
    EXPECT_TRUE(ReaderUnitBuilder::fromPlan(hafs(), plan, ReaderGranularity::juz).empty());
    EXPECT_TRUE(ReaderUnitBuilder::fromPlan(hafs(), plan).empty());
    EXPECT_EQ(ReaderUnitBuilder::fromPlan(hafs(), plan, ReaderGranularity::juz, 0).size(), 1u);
}

TEST(ReaderUnitPlan, PlanWithoutLevelsGivesNoUnits)
{
    EXPECT_TRUE(ReaderUnitBuilder::fromPlan(hafs(), NivoraPlan{}, ReaderGranularity::juz).empty());
    // A plan without levels is answered before the index is checked; otherwise 5 would be out of
    // range.
    EXPECT_TRUE(ReaderUnitBuilder::fromPlan(hafs(), NivoraPlan{}, std::nullopt, 5).empty());
}

TEST(ReaderUnitPlan, EighthsThatDoNotFillTheGroupsGiveNoUnits)
{
    NivoraPlan plan;
    std::vector<NivoraSegment> eighths;
    // Six sections of two verses each: 2:1 to 2:2, then 2:3 to 2:4, up to 2:11 to 2:12.
    for (int i = 0; i < 6; ++i)
        eighths.push_back(segment("eighth_hizb", i + 1, {2, 2 * i + 1}, {2, 2 * i + 2}));
    plan.levels.push_back({"eighth_hizb", eighths});
    // Six eighths make one half and leave two over, so the result is empty rather than one half
    // and a remainder.
    EXPECT_TRUE(ReaderUnitBuilder::fromPlan(hafs(), plan, ReaderGranularity::halfHizb).empty());
    // Six divide evenly into three quarters. The third joins eighths 5 and 6, so it runs from 2:9
    // to 2:12; its label is the number of the group, not the index of an eighth.
    const auto quarters = ReaderUnitBuilder::fromPlan(hafs(), plan, ReaderGranularity::quarterHizb);
    ASSERT_EQ(quarters.size(), 3u);
    EXPECT_EQ(quarters[2].start(), (AyahRef{2, 9}));
    EXPECT_EQ(quarters[2].end(), (AyahRef{2, 12}));
    EXPECT_EQ(quarters[2].label(), QStringLiteral("3"));
}

TEST(ReaderUnitPlan, PlanOfAnotherNarrationFails)
{
    // Fifty verses reach to 2:43, while the first juz of the default plan ends at 2:167.
    const auto error = expectFailure<ArgumentError>(
        [] { ReaderUnitBuilder::fromPlan(hafsPrefix(50), *realContent().defaultPlan, ReaderGranularity::juz); });
    EXPECT_STREQ(error.what(), "Ayah is not in this riwaya: 2:167");
}

TEST(ReaderUnitPlan, SectionEndingBeforeItStartsFails)
{
    NivoraPlan plan;
    // Both verses exist, so the lookups succeed and the order of the two is what fails. The
    // message names the level and the segment's index.
    plan.levels.push_back({"juz", {segment("juz", 1, {2, 5}, {2, 1})}});
    const auto error =
        expectFailure<FormatError>([&] { ReaderUnitBuilder::fromPlan(hafs(), plan, ReaderGranularity::juz); });
    EXPECT_STREQ(error.what(), "Plan section juz 1 ends before it starts.");
}

TEST(ReaderUnit, RejectsAnEmptyRun)
{
    // Both positions are inclusive, so 5 to 4 is an empty run. The next two lie just outside the
    // text: -1 before the first verse and 6236 after the last.
    EXPECT_THROW(ReaderUnit(QStringLiteral("1"), hafs(), 5, 4), ArgumentError);
    EXPECT_THROW(ReaderUnit(QStringLiteral("1"), hafs(), -1, 4), ArgumentError);
    EXPECT_THROW(ReaderUnit(QStringLiteral("1"), hafs(), 0, 6236), ArgumentError);
    // The longest run allowed: 6235 - 0 + 1 = 6236 verses.
    EXPECT_EQ(ReaderUnit(QStringLiteral("1"), hafs(), 0, 6235).ayahs().size(), 6236u);
}

TEST(ReaderModes, GranularitiesOfEachMode)
{
    using G = ReaderGranularity;
    using M = ReaderDisplayMode;
    // The order of the offered granularities counts, since whole lists are compared. The initial
    // one has to be among those offered, or a mode would open with a choice it does not list.
    const struct {
        M mode;
        std::vector<G> offered;
        G initial;
        bool hafsOnly;
    } cases[] = {
        {M::mushafPages, {G::page}, G::page, false},
        {M::tadabbur, {G::juz, G::hizb, G::halfHizb, G::quarterHizb, G::eighthHizb}, G::eighthHizb, false},
        {M::traditional, {G::juz, G::hizb, G::halfHizb, G::quarterHizb, G::eighthHizb}, G::eighthHizb, true},
        {M::companions, {G::hizb}, G::hizb, false},
        {M::surah, {G::surah}, G::surah, false},
        {M::tajRukus, {G::ruku}, G::ruku, true},
        {M::tattawiMaqari, {G::juz, G::maqra}, G::maqra, true},
        {M::bukharaRukus, {G::ruku}, G::ruku, true},
    };
    for (const auto &c : cases) {
        // Copied into a vector so that it can be compared with the table.
        const auto offered = granularitiesForMode(c.mode);
        EXPECT_EQ(std::vector<G>(offered.begin(), offered.end()), c.offered) << storedName(c.mode);
        EXPECT_EQ(defaultGranularityForMode(c.mode), c.initial) << storedName(c.mode);
        EXPECT_EQ(modeRequiresHafs(c.mode), c.hafsOnly) << storedName(c.mode);
    }
    EXPECT_EQ(divisionIdForMode(M::tattawiMaqari), QStringLiteral("tattawi_maqari_480"));
    EXPECT_EQ(divisionIdForMode(M::tajRukus), QStringLiteral("taj_rukus_558"));
    EXPECT_EQ(divisionIdForMode(M::bukharaRukus), QStringLiteral("bukhara_historical_540"));
    // Needing Hafs does not imply a stored division: the traditional mode has the first without
    // the second.
    EXPECT_FALSE(divisionIdForMode(M::traditional).has_value());
}

TEST(ReaderModes, LevelNamesAndLabelKeys)
{
    using G = ReaderGranularity;
    // The level name is the one used to look up levels in baselines and plans, such as
    // eighth_hizb. The label key differs from it only for the three parts of a hizb, which are
    // written in camel case.
    const struct {
        G granularity;
        const char *level;
        const char *key;
    } cases[] = {
        {G::page, "page", "page"},
        {G::juz, "juz", "juz"},
        {G::hizb, "hizb", "hizb"},
        {G::halfHizb, "half_hizb", "halfHizb"},
        {G::quarterHizb, "quarter_hizb", "quarterHizb"},
        {G::eighthHizb, "eighth_hizb", "eighthHizb"},
        {G::ruku, "ruku", "ruku"},
        {G::maqra, "maqra", "maqra"},
        {G::surah, "surah", "surah"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(granularityLevelName(c.granularity), c.level);
        EXPECT_EQ(granularityLabelKey(c.granularity), QLatin1String(c.key));
    }
}

} // namespace
} // namespace nivora
