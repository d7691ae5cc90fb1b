#pragma once

#include <cstddef>
#include <vector>

#include "engine/enumerations.h"
#include "engine/json_access.h"

namespace nivora {

struct BoundaryPolicy {
    bool forbidBlockedBoundaries = true;
    bool requireAcceptableBoundaries = true;

    friend bool operator==(const BoundaryPolicy &, const BoundaryPolicy &) = default;
};

// The settings of one generation job, made from PlanSettings and the level
// factors. Written into every plan as its "settings"; never read back.
struct EngineSettings {
    double quantityWeight = 0.05;
    double semanticWeight = 0.95;
    std::vector<double> tolerances;
    // Where the descent of minimum ratios begins; `minimumQuantityRatio` is where it stops.
    double preferredMinimumQuantityRatio = 0.1;
    double minimumQuantityRatio = 0.01;
    double maximumQuantityRatio = 10.0;
    double fallbackMaximumLexicalSimilarity = 0.22;
    double hierarchyBoundarySemanticBoost = 0.5;
    double weakBoundaryThreshold = 0.65;
    BoundaryPolicy boundaryPolicy;
    double frontLoadedDeviationWeight = 0.12;
    std::vector<int> levels;
    HierarchyStrategy hierarchyStrategy = HierarchyStrategy::topDownFactors;
    QuantityMetric quantityMetric = QuantityMetric::tokens;
    bool excludeFatihaForFullQuran = true;
    RangeAdjustmentMode rangeAdjustmentMode = RangeAdjustmentMode::expand;
    // Judges the ends of the requested range during range adjustment. It is separate from
    // `boundaryMinimumStatus`, so one can be loosened without touching the other.
    RangeMinimumStatus rangeMinimumStatus = RangeMinimumStatus::acceptable;
    RangeMinimumStatus boundaryMinimumStatus = RangeMinimumStatus::preferred;
    double surahIntegrityTolerance = 0.4;
    BoundaryScope boundaryScope = BoundaryScope::commonAcrossAdad;

    // The most level factors a division takes: the product of the factors is
    // bounded by the number of verses, so more levels than this mean nothing
    // but cost work.
    static constexpr std::size_t kMaximumLevels = 64;

    // Checks the levels (an ArgumentError naming "levels": "Must contain
    // positive factors" when there are none or one is below 1, "Must contain
    // at most 64 factors" beyond kMaximumLevels) and then the ranges of the
    // ratios, weights and tolerances as PlanSettings::checkRanges does.
    void checkRanges() const;

    Json toJson() const;

    friend bool operator==(const EngineSettings &, const EngineSettings &) = default;
};

} // namespace nivora
