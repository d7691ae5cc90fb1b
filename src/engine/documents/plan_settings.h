#pragma once

#include <optional>
#include <vector>

#include "engine/enumerations.h"
#include "engine/json_access.h"

namespace nivora {

// The default division: 30 juz of 2 hizb, each hizb in 8 eighths.
inline const std::vector<int> kDefaultDivisionLevels{30, 2, 8};

struct EngineSettings;

// The user's division settings. A default-constructed value is the current
// default set.
struct PlanSettings {
    double quantityWeight = 0.05;
    double semanticWeight = 0.95;
    std::vector<double> tolerances{0.2, 0.25, 0.3, 0.35, 0.4, 0.5, 1.0, 2.0, 5.0, 10.0};
    double preferredMinimumQuantityRatio = 0.1;
    double minimumQuantityRatio = 0.01;
    double maximumQuantityRatio = 10.0;
    double fallbackMaximumLexicalSimilarity = 0.22;
    double hierarchyBoundarySemanticBoost = 0.5;
    double weakBoundaryThreshold = 0.65;
    double frontLoadedDeviationWeight = 0.12;
    HierarchyStrategy hierarchyStrategy = HierarchyStrategy::topDownFactors;
    QuantityMetric quantityMetric = QuantityMetric::tokens;
    bool excludeFatiha = true;
    RangeAdjustmentMode rangeAdjustmentMode = RangeAdjustmentMode::expand;
    RangeMinimumStatus rangeMinimumStatus = RangeMinimumStatus::acceptable;
    RangeMinimumStatus boundaryMinimumStatus = RangeMinimumStatus::preferred;
    double surahIntegrityTolerance = 0.4;
    BoundaryScope boundaryScope = BoundaryScope::commonAcrossAdad;
    bool forbidBlockedBoundaries = true;
    bool requireAcceptableBoundaries = true;

    // Fields to replace in copyWith; an empty field keeps its value.
    // settings.copyWith({.quantityMetric = QuantityMetric::letters})
    struct Changes {
        std::optional<double> quantityWeight{};
        std::optional<double> semanticWeight{};
        std::optional<std::vector<double>> tolerances{};
        std::optional<double> preferredMinimumQuantityRatio{};
        std::optional<double> minimumQuantityRatio{};
        std::optional<double> maximumQuantityRatio{};
        std::optional<double> fallbackMaximumLexicalSimilarity{};
        std::optional<double> hierarchyBoundarySemanticBoost{};
        std::optional<double> weakBoundaryThreshold{};
        std::optional<double> frontLoadedDeviationWeight{};
        std::optional<HierarchyStrategy> hierarchyStrategy{};
        std::optional<QuantityMetric> quantityMetric{};
        std::optional<bool> excludeFatiha{};
        std::optional<RangeAdjustmentMode> rangeAdjustmentMode{};
        std::optional<RangeMinimumStatus> rangeMinimumStatus{};
        std::optional<RangeMinimumStatus> boundaryMinimumStatus{};
        std::optional<double> surahIntegrityTolerance{};
        std::optional<BoundaryScope> boundaryScope{};
        std::optional<bool> forbidBlockedBoundaries{};
        std::optional<bool> requireAcceptableBoundaries{};
    };

    // No value is checked or clamped.
    PlanSettings copyWith(const Changes &changes) const;

    // An ArgumentError naming the first ratio, weight or tolerance outside
    // its range, by its JSON member ("minimum_quantity_ratio must be between
    // 0 and 1 (found -1e+09)."), or a list of more than 64 tolerances.
    void checkRanges() const;

    Json toJson() const;
    // Missing or null members take the defaults; stored sets that match one
    // of the three earlier default sets are brought up to the current one.
    // The result's ranges are checked (checkRanges).
    static PlanSettings fromJson(const Json &object);

    EngineSettings toEngineSettings(std::vector<int> levels) const;

    friend bool operator==(const PlanSettings &, const PlanSettings &) = default;
};

} // namespace nivora
