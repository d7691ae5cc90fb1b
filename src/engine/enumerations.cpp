/*
 * Converts the engine's enumerations to their stored text and back. One constexpr table per
 * enumeration serves both directions: toWireName searches it by value, the readers search it by
 * text. Four readers throw on an unknown text through valueOrFail, while three replace it with a
 * fixed enumerator. The two predicates at the end decide whether a boundary's status is good
 * enough.
 */
#include "engine/enumerations.h"

#include <array>
#include <optional>
#include <utility>

#include "engine/errors.h"

namespace nivora {

namespace {

// N is written out at each table, so a new enumerator needs a new row and a larger count. Too many
// rows fail to compile; too few leave a value-initialized pair whose empty name would match an
// empty text.
template <typename Enum, std::size_t N>
using WireTable = std::array<std::pair<Enum, std::string_view>, N>;

constexpr WireTable<QuantityMetric, 3> kQuantityMetrics{{
    {QuantityMetric::tokens, "tokens"},
    {QuantityMetric::words, "words"},
    {QuantityMetric::letters, "letters"},
}};
// The text need not resemble the enumerator: topDownFactors is stored as "top-down". Renaming an
// enumerator leaves stored documents readable, changing its text does not.
constexpr WireTable<HierarchyStrategy, 2> kHierarchyStrategies{{
    {HierarchyStrategy::topDownFactors, "top-down"},
    {HierarchyStrategy::atomicThenGroup, "atomic"},
}};
constexpr WireTable<RangeAdjustmentMode, 4> kRangeAdjustmentModes{{
    {RangeAdjustmentMode::expand, "expand"},
    {RangeAdjustmentMode::nearest, "nearest"},
    {RangeAdjustmentMode::contract, "contract"},
    {RangeAdjustmentMode::exact, "exact"},
}};
constexpr WireTable<RangeMinimumStatus, 2> kRangeMinimumStatuses{{
    {RangeMinimumStatus::acceptable, "acceptable"},
    {RangeMinimumStatus::preferred, "preferred"},
}};
constexpr WireTable<BoundaryScope, 2> kBoundaryScopes{{
    {BoundaryScope::commonAcrossAdad, "common_across_adad"},
    {BoundaryScope::selectedAdad, "selected_adad"},
}};
constexpr WireTable<BoundaryDecisionStatus, 4> kBoundaryDecisionStatuses{{
    {BoundaryDecisionStatus::hardForbidden, "hard_forbidden"},
    {BoundaryDecisionStatus::topicForbidden, "topic_forbidden"},
    {BoundaryDecisionStatus::acceptable, "acceptable"},
    {BoundaryDecisionStatus::preferred, "preferred"},
}};
constexpr WireTable<RangeEndpointDirection, 3> kRangeEndpointDirections{{
    {RangeEndpointDirection::unchanged, "unchanged"},
    {RangeEndpointDirection::expanded, "expanded"},
    {RangeEndpointDirection::contracted, "contracted"},
}};

// The returned view points at a string literal from the table, so it stays valid for the whole
// run.
template <typename Enum, std::size_t N>
std::string_view nameOf(const WireTable<Enum, N> &table, Enum value)
{
    for (const auto &[candidate, name] : table) {
        if (candidate == value)
            return name;
    }
    return {};
}

// The comparison is exact, so "Exact" or "exact " finds nothing. The caller chooses between an
// error and a fallback.
template <typename Enum, std::size_t N>
std::optional<Enum> valueOf(const WireTable<Enum, N> &table, std::string_view text)
{
    for (const auto &[value, name] : table) {
        if (name == text)
            return value;
    }
    return std::nullopt;
}

template <typename Enum, std::size_t N>
Enum valueOrFail(const WireTable<Enum, N> &table, std::string_view text, std::string_view what)
{
    if (auto value = valueOf(table, text))
        return *value;
    throw FormatError("Unknown " + std::string(what) + ": " + std::string(text));
}

} // namespace

std::string_view toWireName(QuantityMetric value) { return nameOf(kQuantityMetrics, value); }
std::string_view toWireName(HierarchyStrategy value) { return nameOf(kHierarchyStrategies, value); }
std::string_view toWireName(RangeAdjustmentMode value) { return nameOf(kRangeAdjustmentModes, value); }
std::string_view toWireName(RangeMinimumStatus value) { return nameOf(kRangeMinimumStatuses, value); }
std::string_view toWireName(BoundaryScope value) { return nameOf(kBoundaryScopes, value); }
std::string_view toWireName(BoundaryDecisionStatus value) { return nameOf(kBoundaryDecisionStatuses, value); }
std::string_view toWireName(RangeEndpointDirection value) { return nameOf(kRangeEndpointDirections, value); }

QuantityMetric quantityMetricFromWireName(std::string_view text)
{
    return valueOrFail(kQuantityMetrics, text, "quantity metric");
}

HierarchyStrategy hierarchyStrategyFromWireName(std::string_view text)
{
    return valueOrFail(kHierarchyStrategies, text, "hierarchy strategy");
}

RangeAdjustmentMode rangeAdjustmentModeFromWireName(std::string_view text)
{
    return valueOrFail(kRangeAdjustmentModes, text, "range adjustment mode");
}

RangeMinimumStatus rangeMinimumStatusFromWireName(std::string_view text)
{
    return valueOrFail(kRangeMinimumStatuses, text, "range minimum status");
}

BoundaryScope boundaryScopeFromWireName(std::string_view text)
{
    // After this an unknown text can no longer be told from a stored "common_across_adad".
    return valueOf(kBoundaryScopes, text).value_or(BoundaryScope::commonAcrossAdad);
}

BoundaryDecisionStatus boundaryDecisionStatusFromWireName(std::string_view text)
{
    // The fallback satisfies canDivideAt, so a boundary with an unknown status text passes an
    // acceptable minimum but not a preferred one.
    return valueOf(kBoundaryDecisionStatuses, text).value_or(BoundaryDecisionStatus::acceptable);
}

RangeEndpointDirection rangeEndpointDirectionFromWireName(std::string_view text)
{
    return valueOf(kRangeEndpointDirections, text).value_or(RangeEndpointDirection::unchanged);
}

bool allows(RangeMinimumStatus minimum, BoundaryDecisionStatus status)
{
    if (minimum == RangeMinimumStatus::preferred)
        return status == BoundaryDecisionStatus::preferred;
    // Delegating keeps the acceptable minimum and the rule for ending a section the same.
    return canDivideAt(status);
}

bool canDivideAt(BoundaryDecisionStatus status)
{
    // Statuses are named, not compared by order, so reordering the enumeration changes nothing and
    // a new status is refused until it is added here.
    return status == BoundaryDecisionStatus::acceptable || status == BoundaryDecisionStatus::preferred;
}

} // namespace nivora
