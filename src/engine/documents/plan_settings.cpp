/*
 * Turns the user's division settings into JSON and back, into changed copies, and into the
 * settings of a generation job. Reading runs in a fixed order: fromJson fills the fields from
 * their members or defaults, replaces some of them when the object matches an earlier default set,
 * and checks the ranges last. The matching looks at the stored object and not at the filled
 * fields, because a filled field no longer shows whether its member was there. Copying and
 * conversion check nothing, so a caller that needs valid values must call checkRanges.
 */
#include "engine/documents/plan_settings.h"

#include <cmath>

#include "engine/documents/engine_settings.h"
#include "engine/documents/settings_json.h"
#include "engine/documents/settings_ranges.h"

namespace nivora {

namespace {

// An empty optional keeps the field. An optional that holds an empty list is still a change, and
// empties the tolerances.
template <typename T>
void apply(T &field, const std::optional<T> &change)
{
    if (change)
        field = *change;
}

std::vector<double> readTolerances(const Json &object, const std::vector<double> &fallback)
{
    // The fallback replaces an absent list, not an empty one: a stored [] comes back as an empty
    // list.
    if (!json::has(object, "tolerances"))
        return fallback;
    std::vector<double> tolerances;
    for (const Json &value : json::requireArray(object, "tolerances"))
        tolerances.push_back(json::toReal(value, "tolerances element"));
    return tolerances;
}

// Earlier default sets are recognised by the stored members themselves; a
// missing or null member is compared through the set's own fallback value.
class StoredSet {
public:
    // Keeps a reference, so the object must outlive this reader.
    explicit StoredSet(const Json &object) : m_object(object) {}

    bool realMatches(std::string_view name, double expected) const
    {
        // The expected value is also the fallback, so a missing member matches whatever is asked:
        // without "quantity_weight", both 0.1 and 0.05 match.
        const double value = json::realOr(m_object, name, expected);
        return std::abs(value - expected) < 1e-9;
    }

    bool tolerancesMatch(const std::vector<double> &expected) const
    {
        // A missing list is read as empty here, so it matches none of the lists compared below. An
        // object without tolerances is therefore never taken for an earlier set.
        const std::vector<double> stored = readTolerances(m_object, {});
        if (stored.size() != expected.size())
            return false;
        for (std::size_t i = 0; i < stored.size(); ++i) {
            // Negated so that a NaN difference counts as a mismatch; a plain >= test would let it
            // through.
            if (!(std::abs(stored[i] - expected[i]) < 1e-9))
                return false;
        }
        return true;
    }

    // A missing or null member matches only when the caller's fallback equals the expected text. A
    // value that is not a string is a mismatch, not an error.
    bool textIs(std::string_view name, std::string_view expected, std::string_view fallback) const
    {
        const Json *value = json::find(m_object, name);
        if (!value || value->is_null())
            return fallback == expected;
        return value->is_string() && value->get_ref<const std::string &>() == expected;
    }

    bool boolIs(std::string_view name, bool expected, bool fallback) const
    {
        return json::boolOr(m_object, name, fallback) == expected;
    }

    bool hasMember(std::string_view name) const { return json::find(m_object, name) != nullptr; }

private:
    const Json &m_object;
};

// The first set is known by having no "balance_profile", the other two by "balanced_v4". Since
// toJson writes "balanced_v6", settings saved by it match none of them, even when the user has
// picked exactly the numbers of an earlier set.
bool matchesEarlierDefaultSet(const Json &object)
{
    const StoredSet stored(object);

    const bool firstSet = !stored.hasMember("balance_profile") && stored.realMatches("quantity_weight", 0.1)
        && stored.realMatches("semantic_weight", 0.9)
        && stored.tolerancesMatch({0.15, 0.25, 0.35, 0.5, 0.65, 1, 1.5, 2, 3.5, 5})
        && stored.textIs("hierarchy_strategy", "top-down", "top-down")
        && stored.boolIs("require_acceptable_boundaries", true, true);
    if (firstSet)
        return true;

    if (!stored.textIs("balance_profile", "balanced_v4", ""))
        return false;
    // A missing "require_acceptable_boundaries" counts as false for these sets, while fromJson
    // reads it as true.
    const bool sharedV4 = stored.realMatches("quantity_weight", 0.05) && stored.realMatches("semantic_weight", 0.95)
        && stored.textIs("boundary_scope", "common_across_adad", "common_across_adad")
        && stored.boolIs("require_acceptable_boundaries", false, false);
    if (!sharedV4)
        return false;

    // A missing "hierarchy_strategy" counts as "atomic" here and as "top-down" in the next set.
    // The tolerance lists, with 7 and 5 entries, keep the two sets apart, so at most one can
    // match.
    const bool atomicSet = stored.tolerancesMatch({0.1, 0.15, 0.2, 0.25, 0.3, 0.35, 0.4})
        && stored.realMatches("preferred_minimum_quantity_ratio", 0.7)
        && stored.realMatches("minimum_quantity_ratio", 0.6) && stored.realMatches("maximum_quantity_ratio", 1.35)
        && stored.textIs("hierarchy_strategy", "atomic", "atomic");
    const bool factorisedSet = stored.tolerancesMatch({0.5, 1.0, 2.0, 5.0, 10.0})
        && stored.realMatches("preferred_minimum_quantity_ratio", 0.1)
        && stored.realMatches("minimum_quantity_ratio", 0.01) && stored.realMatches("maximum_quantity_ratio", 10)
        && stored.textIs("hierarchy_strategy", "top-down", "top-down");
    return atomicSet || factorisedSet;
}

} // namespace

// Works on a copy and leaves this value as it was. Each member of Changes needs its own line here;
// one without a line would be ignored silently.
PlanSettings PlanSettings::copyWith(const Changes &changes) const
{
    PlanSettings copy = *this;
    apply(copy.quantityWeight, changes.quantityWeight);
    apply(copy.semanticWeight, changes.semanticWeight);
    apply(copy.tolerances, changes.tolerances);
    apply(copy.preferredMinimumQuantityRatio, changes.preferredMinimumQuantityRatio);
    apply(copy.minimumQuantityRatio, changes.minimumQuantityRatio);
    apply(copy.maximumQuantityRatio, changes.maximumQuantityRatio);
    apply(copy.fallbackMaximumLexicalSimilarity, changes.fallbackMaximumLexicalSimilarity);
    apply(copy.hierarchyBoundarySemanticBoost, changes.hierarchyBoundarySemanticBoost);
    apply(copy.weakBoundaryThreshold, changes.weakBoundaryThreshold);
    apply(copy.frontLoadedDeviationWeight, changes.frontLoadedDeviationWeight);
    apply(copy.hierarchyStrategy, changes.hierarchyStrategy);
    apply(copy.quantityMetric, changes.quantityMetric);
    apply(copy.excludeFatiha, changes.excludeFatiha);
    apply(copy.rangeAdjustmentMode, changes.rangeAdjustmentMode);
    apply(copy.rangeMinimumStatus, changes.rangeMinimumStatus);
    apply(copy.boundaryMinimumStatus, changes.boundaryMinimumStatus);
    apply(copy.surahIntegrityTolerance, changes.surahIntegrityTolerance);
    apply(copy.boundaryScope, changes.boundaryScope);
    apply(copy.forbidBlockedBoundaries, changes.forbidBlockedBoundaries);
    apply(copy.requireAcceptableBoundaries, changes.requireAcceptableBoundaries);
    return copy;
}

Json PlanSettings::toJson() const
{
    Json object = Json::object();
    // This mark keeps matchesEarlierDefaultSet from replacing the saved values when they are read
    // back.
    object["balance_profile"] = "balanced_v6";
    settings_json::writeBalance(object, *this);
    settings_json::writeStrategy(object, *this, "exclude_fatiha", excludeFatiha);
    object["forbid_blocked_boundaries"] = forbidBlockedBoundaries;
    object["require_acceptable_boundaries"] = requireAcceptableBoundaries;
    return object;
}

PlanSettings PlanSettings::fromJson(const Json &object)
{
    json::toObject(object, "plan settings");
    // Stays untouched while settings is filled, and serves twice: as the fallback for absent
    // members and as the source of the replacement values below.
    const PlanSettings defaults;
    PlanSettings settings;
    settings.quantityWeight = json::realOr(object, "quantity_weight", defaults.quantityWeight);
    settings.semanticWeight = json::realOr(object, "semantic_weight", defaults.semanticWeight);
    settings.tolerances = readTolerances(object, defaults.tolerances);
    settings.preferredMinimumQuantityRatio =
        json::realOr(object, "preferred_minimum_quantity_ratio", defaults.preferredMinimumQuantityRatio);
    settings.minimumQuantityRatio = json::realOr(object, "minimum_quantity_ratio", defaults.minimumQuantityRatio);
    settings.maximumQuantityRatio = json::realOr(object, "maximum_quantity_ratio", defaults.maximumQuantityRatio);
    settings.fallbackMaximumLexicalSimilarity =
        json::realOr(object, "fallback_maximum_lexical_similarity", defaults.fallbackMaximumLexicalSimilarity);
    settings.hierarchyBoundarySemanticBoost =
        json::realOr(object, "hierarchy_boundary_semantic_boost", defaults.hierarchyBoundarySemanticBoost);
    settings.weakBoundaryThreshold = json::realOr(object, "weak_boundary_threshold", defaults.weakBoundaryThreshold);
    settings.frontLoadedDeviationWeight =
        json::realOr(object, "front_loaded_deviation_weight", defaults.frontLoadedDeviationWeight);
    // The fallbacks of the enumerations and booleans are written out here instead of being taken
    // from defaults, so they must be kept in step with the initialisers in PlanSettings.
    settings.hierarchyStrategy =
        hierarchyStrategyFromWireName(json::stringOr(object, "hierarchy_strategy", "top-down"));
    settings.quantityMetric = quantityMetricFromWireName(json::stringOr(object, "quantity_metric", "tokens"));
    settings.rangeAdjustmentMode =
        rangeAdjustmentModeFromWireName(json::stringOr(object, "range_adjustment_mode", "expand"));
    settings.rangeMinimumStatus =
        rangeMinimumStatusFromWireName(json::stringOr(object, "range_minimum_status", "acceptable"));
    settings.boundaryMinimumStatus =
        rangeMinimumStatusFromWireName(json::stringOr(object, "boundary_minimum_status", "preferred"));
    settings.surahIntegrityTolerance =
        json::realOr(object, "surah_integrity_tolerance", defaults.surahIntegrityTolerance);
    const Json *scope = json::find(object, "boundary_scope");
    // Only the exact text "selected_adad" selects that scope. Anything else, including a value
    // that is not a string, gives the common scope without an error.
    settings.boundaryScope = scope && scope->is_string() && *scope == "selected_adad" ? BoundaryScope::selectedAdad
                                                                                    : BoundaryScope::commonAcrossAdad;
    settings.excludeFatiha = json::boolOr(object, "exclude_fatiha", true);
    settings.forbidBlockedBoundaries = json::boolOr(object, "forbid_blocked_boundaries", true);
    settings.requireAcceptableBoundaries = json::boolOr(object, "require_acceptable_boundaries", true);

    // Replaces only the fields that tell the default sets apart. The others, such as the quantity
    // metric and the range adjustment mode, keep what was read. For example, a stored first set
    // with quantity weight 0.1 and metric "letters" ends with weight 0.05 and still counts
    // letters.
    if (matchesEarlierDefaultSet(object)) {
        settings.quantityWeight = defaults.quantityWeight;
        settings.semanticWeight = defaults.semanticWeight;
        settings.tolerances = defaults.tolerances;
        settings.preferredMinimumQuantityRatio = defaults.preferredMinimumQuantityRatio;
        settings.minimumQuantityRatio = defaults.minimumQuantityRatio;
        settings.maximumQuantityRatio = defaults.maximumQuantityRatio;
        settings.hierarchyStrategy = HierarchyStrategy::topDownFactors;
        // Needed for the "balanced_v4" sets, which match only when this is stored as false or is
        // absent.
        settings.requireAcceptableBoundaries = true;
    }
    // Comes last so that the values actually returned are the ones checked, after any replacement.
    settings.checkRanges();
    return settings;
}

void PlanSettings::checkRanges() const
{
    settings_ranges::check(*this);
}

// Copies field by field, so a field added to both types needs a line here, or the job silently
// runs with the default of EngineSettings. For the tolerances that default is an empty list. The
// level factors are not tested here; EngineSettings::checkRanges does that.
EngineSettings PlanSettings::toEngineSettings(std::vector<int> levels) const
{
    EngineSettings engine;
    engine.quantityWeight = quantityWeight;
    engine.semanticWeight = semanticWeight;
    engine.tolerances = tolerances;
    engine.preferredMinimumQuantityRatio = preferredMinimumQuantityRatio;
    engine.minimumQuantityRatio = minimumQuantityRatio;
    engine.maximumQuantityRatio = maximumQuantityRatio;
    engine.fallbackMaximumLexicalSimilarity = fallbackMaximumLexicalSimilarity;
    engine.hierarchyBoundarySemanticBoost = hierarchyBoundarySemanticBoost;
    engine.weakBoundaryThreshold = weakBoundaryThreshold;
    // Filled by position: the forbid flag must come first. Both are booleans, so swapping them
    // would still compile.
    engine.boundaryPolicy = {forbidBlockedBoundaries, requireAcceptableBoundaries};
    engine.frontLoadedDeviationWeight = frontLoadedDeviationWeight;
    engine.levels = std::move(levels);
    engine.hierarchyStrategy = hierarchyStrategy;
    engine.quantityMetric = quantityMetric;
    engine.excludeFatihaForFullQuran = excludeFatiha;
    engine.rangeAdjustmentMode = rangeAdjustmentMode;
    engine.rangeMinimumStatus = rangeMinimumStatus;
    engine.boundaryMinimumStatus = boundaryMinimumStatus;
    engine.surahIntegrityTolerance = surahIntegrityTolerance;
    engine.boundaryScope = boundaryScope;
    return engine;
}

} // namespace nivora
