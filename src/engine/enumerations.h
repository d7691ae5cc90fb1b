#pragma once

#include <string>
#include <string_view>

namespace nivora {

// The engine's enumerations. Each is stored in JSON by its wire name.

enum class QuantityMetric { tokens, words, letters };
enum class HierarchyStrategy { topDownFactors, atomicThenGroup };
enum class RangeAdjustmentMode { expand, nearest, contract, exact };
enum class RangeMinimumStatus { acceptable, preferred };
enum class BoundaryScope { commonAcrossAdad, selectedAdad };
enum class BoundaryDecisionStatus { hardForbidden, topicForbidden, acceptable, preferred };
enum class RangeEndpointDirection { unchanged, expanded, contracted };

std::string_view toWireName(QuantityMetric value);
std::string_view toWireName(HierarchyStrategy value);
std::string_view toWireName(RangeAdjustmentMode value);
std::string_view toWireName(RangeMinimumStatus value);
std::string_view toWireName(BoundaryScope value);
std::string_view toWireName(BoundaryDecisionStatus value);
std::string_view toWireName(RangeEndpointDirection value);

// Readers that fail on an unknown text with a FormatError
// ("Unknown quantity metric: <text>", ...).
QuantityMetric quantityMetricFromWireName(std::string_view text);
HierarchyStrategy hierarchyStrategyFromWireName(std::string_view text);
RangeAdjustmentMode rangeAdjustmentModeFromWireName(std::string_view text);
RangeMinimumStatus rangeMinimumStatusFromWireName(std::string_view text);

// Readers that never fail: an unknown text gives the stated fallback.
BoundaryScope boundaryScopeFromWireName(std::string_view text);                    // commonAcrossAdad
BoundaryDecisionStatus boundaryDecisionStatusFromWireName(std::string_view text);  // acceptable
RangeEndpointDirection rangeEndpointDirectionFromWireName(std::string_view text);  // unchanged

// Whether a boundary of `status` meets the minimum: `preferred` admits only
// preferred boundaries, `acceptable` admits acceptable and preferred ones.
bool allows(RangeMinimumStatus minimum, BoundaryDecisionStatus status);

// True for the two statuses at which a section may end.
bool canDivideAt(BoundaryDecisionStatus status);

} // namespace nivora
