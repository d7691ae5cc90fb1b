#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/corpus/engine_context.h"
#include "engine/documents/plan.h"

namespace nivora {

// Extra constraints of one division.
struct DivisionOptions {
    // A second target that every section's quantity must also respect.
    std::optional<double> descendantTargetQuantity;
    // Group sizes of the higher levels, counted in sections of this division:
    // cuts that close such a group weigh their boundary cost more.
    std::vector<std::int64_t> hierarchyGroupSizes;
    // An extra admission test for a section (first verse index, last verse
    // index). Must be a pure function: it is called many times.
    std::function<bool(int, int)> segmentValidator;
};

// The seven-part cost of a division, compared lexicographically in field
// order: fewer forbidden cuts first, then fewer protected-surah splits, fewer
// cuts inside surahs, fewer merely acceptable cuts, the smaller largest
// deviation, the smaller deviation sum, the smaller boundary cost.
struct DivisionCost {
    int forbiddenCuts = 0;
    int protectedSplits = 0;
    int insideSurahCuts = 0;
    int acceptableCuts = 0;
    double maxDeviation = 0.0;
    double deviationScore = 0.0;
    double boundaryCost = 0.0;

    // Strictly better: the first differing component is smaller.
    bool isBetterThan(const DivisionCost &other) const;
};

inline bool DivisionCost::isBetterThan(const DivisionCost &other) const
{
    if (forbiddenCuts != other.forbiddenCuts)
        return forbiddenCuts < other.forbiddenCuts;
    if (protectedSplits != other.protectedSplits)
        return protectedSplits < other.protectedSplits;
    if (insideSurahCuts != other.insideSurahCuts)
        return insideSurahCuts < other.insideSurahCuts;
    if (acceptableCuts != other.acceptableCuts)
        return acceptableCuts < other.acceptableCuts;
    if (maxDeviation < other.maxDeviation)
        return true;
    if (maxDeviation > other.maxDeviation)
        return false;
    if (deviationScore < other.deviationScore)
        return true;
    if (deviationScore > other.deviationScore)
        return false;
    return boundaryCost < other.boundaryCost;
}

struct ChosenEnds {
    std::vector<int> ends; // last verse index of each section; the last one is the range end
    DivisionCost cost;
};

// The exact optimiser: the best division of start..end into `parts`
// sections under the minimum-quantity ratio, target and tolerance, or none
// when there is no admissible division. Fails with a StateError when
// parts x verses exceeds the cell limit, before any work.
std::optional<ChosenEnds> chooseEnds(EngineContext &context, int start, int end, std::int64_t parts,
                                     double minimumRatio, double target, double tolerance,
                                     const DivisionOptions &options = {});

// The minimum-quantity ratios tried in turn, from the preferred one down to
// the smallest one in steps of 0.05.
std::vector<double> minimumQuantityProfiles(const EngineSettings &settings);

struct DividedRange {
    std::vector<int> ends;
    double target = 0.0;
    double tolerance = 0.0;
};

// The division of start..end into `parts` sections, escalating through the
// minimum-quantity profiles and the tolerances until one exists. Failures:
// ArgumentError ("Must be positive" for parts, "Cannot divide <n> ayahs into
// <parts> non-empty parts"), StateError (the cell limit, no division).
DividedRange divideRangeEnds(EngineContext &context, int end, std::int64_t parts, int start,
                             const DivisionOptions &options = {});

// The same division as sections of `levelName`, numbered from 1.
std::vector<NivoraSegment> divideRange(EngineContext &context, int end, const std::string &levelName,
                                       std::int64_t parts, int start, const DivisionOptions &options = {});

// Why a section ending at verse `end` ends there: none at the end of the
// corpus, then surah end, then the status of the boundary.
std::optional<std::string> selectionReasonFor(EngineContext &context, int end);

inline constexpr std::int64_t kOptimizerCellLimit = 8'000'000;

} // namespace nivora
