#pragma once

// The ranges that plan settings and engine settings must keep. A value
// outside them makes a division meaningless or unboundedly costly (a
// minimum quantity ratio of -1e9 would make billions of minimum-quantity
// profiles), so every path that reads settings checks them before any work.
// Both types have fields of the same names.

#include <charconv>
#include <string>
#include <vector>

#include "engine/errors.h"

namespace nivora::settings_ranges {

// More tolerances than this cost work without changing a division.
inline constexpr std::size_t kMaximumTolerances = 64;
// The largest tolerance: far beyond any that changes a division.
inline constexpr double kMaximumTolerance = 1000.0;

inline std::string shortestText(double value)
{
    char buffer[32];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return error == std::errc() ? std::string(buffer, end) : std::string("?");
}

// An ArgumentError naming the setting (its JSON member) when `value` is not
// in [minimum, maximum]; not-a-number is outside every range.
inline void requireBetween(const char *name, double value, double minimum, double maximum)
{
    if (value >= minimum && value <= maximum)
        return;
    throw ArgumentError(std::string(name) + " must be between " + shortestText(minimum) + " and "
                            + shortestText(maximum) + " (found " + shortestText(value) + ").",
                        name);
}

inline void requireTolerances(const std::vector<double> &tolerances)
{
    if (tolerances.size() > kMaximumTolerances)
        throw ArgumentError("tolerances must hold at most " + std::to_string(kMaximumTolerances) + " values (found "
                                + std::to_string(tolerances.size()) + ").",
                            "tolerances");
    for (double tolerance : tolerances)
        requireBetween("tolerances", tolerance, 0.0, kMaximumTolerance);
}

// Checks every ratio, weight and tolerance of `settings`, in the order the
// settings are written.
template <typename Settings>
void check(const Settings &settings)
{
    requireBetween("quantity_weight", settings.quantityWeight, 0.0, 1.0);
    requireBetween("semantic_weight", settings.semanticWeight, 0.0, 1.0);
    requireTolerances(settings.tolerances);
    requireBetween("preferred_minimum_quantity_ratio", settings.preferredMinimumQuantityRatio, 0.0, 1.0);
    requireBetween("minimum_quantity_ratio", settings.minimumQuantityRatio, 0.0, 1.0);
    requireBetween("maximum_quantity_ratio", settings.maximumQuantityRatio, 1.0, 1000.0);
    requireBetween("fallback_maximum_lexical_similarity", settings.fallbackMaximumLexicalSimilarity, 0.0, 1.0);
    requireBetween("hierarchy_boundary_semantic_boost", settings.hierarchyBoundarySemanticBoost, 0.0, 10.0);
    requireBetween("weak_boundary_threshold", settings.weakBoundaryThreshold, 0.0, 1.0);
    requireBetween("front_loaded_deviation_weight", settings.frontLoadedDeviationWeight, 0.0, 10.0);
    requireBetween("surah_integrity_tolerance", settings.surahIntegrityTolerance, 0.0, 1000.0);
}

} // namespace nivora::settings_ranges
