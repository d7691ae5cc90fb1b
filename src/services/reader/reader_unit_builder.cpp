/*
 * Cuts a narration's verse list into the consecutive units the reader shows, from page or surah
 * changes, a reader division, fixed surah limits, baseline ends or plan sections. The sources name
 * verses by reference or by key; the code turns these into list positions and lets ReaderUnit
 * check the final range. Missing or unsuitable sources mostly give an empty list, while
 * contradictory data throws. Nothing is stored between calls.
 */
#include "services/reader/reader_unit_builder.h"

#include <array>
#include <map>
#include <string>

#include "engine/errors.h"
#include "services/reader/reader_modes_info.h"

namespace nivora {

namespace {

QString number(std::size_t n)
{
    return QString::number(static_cast<qulonglong>(n));
}

// Consecutive verses grouped by a key that only ever changes between groups
// (page, surah): one unit per group, in order of first appearance.
template <typename KeyOf, typename LabelOf>
std::vector<ReaderUnit> runsBy(const std::shared_ptr<const RiwayaData> &riwaya, KeyOf keyOf, LabelOf labelOf)
{
    std::vector<ReaderUnit> units;
    const auto &ayahs = riwaya->ayahs();
    std::size_t first = 0;
    // Runs one step past the last verse so that the final group is closed too. With pages 1, 1, 2
    // the step i = 2 emits 0..1 and i = 3 emits 2..2. An empty verse list never enters the loop
    // and gives no units.
    for (std::size_t i = 1; i <= ayahs.size(); ++i) {
        if (i < ayahs.size() && keyOf(ayahs[i]) == keyOf(ayahs[first]))
            continue;
        units.emplace_back(labelOf(ayahs[first]), riwaya, static_cast<int>(first), static_cast<int>(i - 1));
        first = i;
    }
    return units;
}

std::string divisionName(const ReaderDivision &division)
{
    return "Reader division " + division.id.toStdString();
}

// The unit of a plan section: from its display start (or start) to its end.
ReaderUnit planUnit(const std::shared_ptr<const RiwayaData> &riwaya, QString label, const NivoraSegment &first,
                    const NivoraSegment &last)
{
    // Both references are resolved in this narration's own list, so positions are compared and not
    // surah and verse numbers. For a plain section first and last are the same segment; for a
    // group they are its outer members.
    const int start = riwaya->indexOf(first.effectiveDisplayStart());
    const int end = riwaya->indexOf(last.end);
    if (end < start)
        throw FormatError("Plan section " + first.level + " " + std::to_string(first.index)
                          + " ends before it starts.");
    return ReaderUnit(std::move(label), riwaya, start, end);
}

} // namespace

std::vector<ReaderUnit> ReaderUnitBuilder::pages(const std::shared_ptr<const RiwayaData> &riwaya)
{
    return runsBy(
        riwaya, [](const QuranAyah &ayah) { return ayah.page; },
        [](const QuranAyah &ayah) { return QString::number(ayah.page); });
}

// The label function runs once per group, on its first verse, so the surah number is checked and
// looked up once for each run.
std::vector<ReaderUnit> ReaderUnitBuilder::surahs(const std::shared_ptr<const RiwayaData> &riwaya,
                                                  const QuranCommonData &common)
{
    const auto &surahList = common.surahs();
    return runsBy(
        riwaya, [](const QuranAyah &ayah) { return ayah.ref.surah; },
        [&](const QuranAyah &ayah) {
            const int surah = ayah.ref.surah;
            // Surah numbers start at 1 and the list at 0, so surah 1 reads entry 0. The check has
            // to come before the subtraction and the access.
            if (surah < 1 || static_cast<std::size_t>(surah) > surahList.size())
                throw FormatError("Surah " + std::to_string(surah) + " is not in the common data.");
            return QString::fromStdString(surahList[static_cast<std::size_t>(surah - 1)].nameAr);
        });
}

std::vector<ReaderUnit> ReaderUnitBuilder::fromDivision(const std::shared_ptr<const RiwayaData> &riwaya,
                                                        const ReaderDivision &division, int groupSize)
{
    // Tested before groupSize, so a division that is not complete gives an empty list whatever the
    // group size.
    if (division.availability != ReaderDivisionAvailability::complete)
        return {};
    if (groupSize < 1)
        throw ArgumentError("Must be positive.", "groupSize");

    std::vector<ReaderUnit> units;
    units.reserve(division.ranges.size());
    // The position at which the next range must start. Ranges 0..6 and 7..9 move it from 0 to 7 to
    // 10; a gap, an overlap or a first range that starts late fails the comparison in the loop.
    int expected = 0;
    for (std::size_t i = 0; i < division.ranges.size(); ++i) {
        const ReaderDivisionRange &range = division.ranges[i];
        const int start = riwaya->indexOf(range.start);
        const int end = riwaya->indexOf(range.end);
        if (start != expected || end < start)
            throw FormatError(divisionName(division) + " is not contiguous at " + std::to_string(i + 1) + ".");
        units.emplace_back(number(i + 1), riwaya, start, end);
        expected = end + 1;
    }
    // After the last range, expected equals the number of verses covered, so a division that stops
    // early is caught here.
    if (static_cast<std::size_t>(expected) != riwaya->ayahs().size())
        throw FormatError(divisionName(division) + " does not cover the complete Quran.");
    if (groupSize == 1)
        return units;

    const auto size = static_cast<std::size_t>(groupSize);
    // Incomplete groups are refused, not shortened: 480 units by 4 give 120 groups, while 482
    // would throw.
    if (units.size() % size != 0)
        throw FormatError(divisionName(division) + " cannot be grouped by " + std::to_string(groupSize) + ".");
    std::vector<ReaderUnit> groups;
    groups.reserve(units.size() / size);
    for (std::size_t g = 0; g < units.size() / size; ++g) {
        // With groups of 4, group g = 1 joins units 4 to 7 and is labelled 2. The ranges were
        // proved contiguous above, so the outer positions are enough to describe the group.
        const ReaderUnit &first = units[g * size];
        const ReaderUnit &last = units[g * size + size - 1];
        groups.emplace_back(number(g + 1), riwaya, first.firstPosition(), last.lastPosition());
    }
    return groups;
}

std::vector<ReaderUnit> ReaderUnitBuilder::companionsDivision(const std::shared_ptr<const RiwayaData> &riwaya)
{
    // The last surah of each of the seven parts: 1-4, 5-9, 10-16, 17-25, 26-36, 37-49 and 50-114.
    static constexpr std::array<int, 7> kLastSurahs{4, 9, 16, 25, 36, 49, 114};

    // Later verses overwrite earlier ones, which leaves the position of the last verse of each
    // surah.
    std::map<int, int> lastPosition;
    const auto &ayahs = riwaya->ayahs();
    for (std::size_t i = 0; i < ayahs.size(); ++i)
        lastPosition[ayahs[i].ref.surah] = static_cast<int>(i);

    std::vector<ReaderUnit> units;
    int start = 0;
    for (std::size_t g = 0; g < kLastSurahs.size(); ++g) {
        const auto found = lastPosition.find(kLastSurahs[g]);
        // A missing closing surah, or one that ends before the current part begins, abandons the
        // whole division; units already built are not returned.
        if (found == lastPosition.end() || found->second < start)
            return {};
        units.emplace_back(number(g + 1), riwaya, start, found->second);
        start = found->second + 1;
    }
    return units;
}

std::vector<ReaderUnit> ReaderUnitBuilder::fromBaseline(const std::shared_ptr<const RiwayaData> &riwaya,
                                                        const BaselineDivision &baseline,
                                                        ReaderGranularity granularity)
{
    const std::string_view levelName = granularityLevelName(granularity);
    // The baseline stores only where units end. Each start is derived from the end before it, so
    // the order of the list matters.
    const std::vector<AyahRef> *ends = baseline.level(levelName);
    if (!ends)
        return {};

    std::vector<ReaderUnit> units;
    units.reserve(ends->size());
    int start = 0;
    for (std::size_t i = 0; i < ends->size(); ++i) {
        // Ends at positions 6 and 20 give the units 0..6 and 7..20. A repeated end would resolve
        // to start - 1 and is reported as an empty unit.
        const int end = riwaya->indexOf((*ends)[i]);
        if (end < start)
            throw StateError("Baseline level " + std::string(levelName) + " has an empty unit at "
                             + std::to_string(i + 1) + ".");
        units.emplace_back(number(i + 1), riwaya, start, end);
        start = end + 1;
    }
    return units;
}

std::vector<ReaderUnit> ReaderUnitBuilder::fromPlan(const std::shared_ptr<const RiwayaData> &riwaya,
                                                    const NivoraPlan &plan,
                                                    std::optional<ReaderGranularity> granularity,
                                                    std::optional<int> levelIndex)
{
    // Comes before the index check, so a plan without levels gives an empty list even when
    // levelIndex is set.
    if (plan.levels.empty())
        return {};

    const std::vector<NivoraSegment> *segments = nullptr;
    // An explicit index wins over the granularity, which is then not looked at. The range check
    // must precede the cast to an unsigned index.
    if (levelIndex) {
        const int last = static_cast<int>(plan.levels.size()) - 1;
        if (*levelIndex < 0 || *levelIndex > last)
            throw ArgumentError("Not in inclusive range 0.." + std::to_string(last) + ": "
                                    + std::to_string(*levelIndex),
                                "levelIndex");
        segments = &plan.levels[static_cast<std::size_t>(*levelIndex)].second;
    } else if (granularity) {
        segments = plan.level(granularityLevelName(*granularity));
    }

    std::vector<ReaderUnit> units;
    if (segments) {
        units.reserve(segments->size());
        // Labels come from the segment's own index and not from its place in the list.
        for (const NivoraSegment &segment : *segments)
            units.push_back(planUnit(riwaya, QString::number(segment.index), segment, segment));
        return units;
    }

    // Half and quarter hizbs of a plan divided only down to eighths.
    if (levelIndex || !granularity)
        return {};
    // Zero marks a granularity that cannot be put together from eighths. A half hizb takes 4 of
    // them and a quarter hizb 2.
    std::size_t groupSize = 0;
    if (*granularity == ReaderGranularity::halfHizb)
        groupSize = 4;
    else if (*granularity == ReaderGranularity::quarterHizb)
        groupSize = 2;
    const std::vector<NivoraSegment> *eighths = plan.level("eighth_hizb");
    // The zero test has to stand first, as it keeps the remainder from dividing by zero; the null
    // test likewise guards the call to size().
    if (groupSize == 0 || !eighths || eighths->size() % groupSize != 0)
        return {};
    units.reserve(eighths->size() / groupSize);
    // Eight eighths grouped by 4 give two units, from segments 0 to 3 and 4 to 7. The labels are
    // counted from 1 here, since no segment carries an index for the group.
    for (std::size_t g = 0; g < eighths->size() / groupSize; ++g)
        units.push_back(planUnit(riwaya, number(g + 1), (*eighths)[g * groupSize],
                                 (*eighths)[g * groupSize + groupSize - 1]));
    return units;
}

} // namespace nivora
