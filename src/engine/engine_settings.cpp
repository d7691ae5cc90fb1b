/*
 * Writes the engine settings as one JSON object. Enumerations go out as text through toWireName,
 * numbers and lists as they are, and a few members are fixed strings. Json keeps insertion order,
 * so the order of the assignments is the member order of the serialized text.
 */
#include "engine/engine_settings.h"

namespace nivora {

Json EngineSettings::toJson() const
{
    Json object = Json::object();
    object["engine_profile"] = "balanced_v6";
    object["division_algorithm"] = "factorized_boundary_priority_v2";
    object["quantity_weight"] = quantityWeight;
    object["semantic_weight"] = semanticWeight;
    object["tolerances"] = tolerances;
    object["preferred_minimum_quantity_ratio"] = preferredMinimumQuantityRatio;
    object["minimum_quantity_ratio"] = minimumQuantityRatio;
    object["maximum_quantity_ratio"] = maximumQuantityRatio;
    object["fallback_maximum_lexical_similarity"] = fallbackMaximumLexicalSimilarity;
    object["hierarchy_boundary_semantic_boost"] = hierarchyBoundarySemanticBoost;
    object["weak_boundary_threshold"] = weakBoundaryThreshold;
    object["front_loaded_deviation_weight"] = frontLoadedDeviationWeight;
    object["levels"] = levels;
    // toWireName gives an empty view for an enumerator without a row in its table, so a forgotten
    // row would appear here as an empty string, not as an error.
    object["hierarchy_strategy"] = toWireName(hierarchyStrategy);
    object["quantity_metric"] = toWireName(quantityMetric);
    object["exclude_fatiha_for_full_quran"] = excludeFatihaForFullQuran;
    object["range_adjustment_mode"] = toWireName(rangeAdjustmentMode);
    object["range_minimum_status"] = toWireName(rangeMinimumStatus);
    object["boundary_minimum_status"] = toWireName(boundaryMinimumStatus);
    object["surah_integrity_tolerance"] = surahIntegrityTolerance;
    object["boundary_scope"] = toWireName(boundaryScope);
    object["cut_granularity"] = "ayah_end";
    // Filled as a separate object and moved in last, which makes boundary_policy the final member.
    Json policy = Json::object();
    policy["forbid_blocked_boundaries"] = boundaryPolicy.forbidBlockedBoundaries;
    policy["require_acceptable_boundaries"] = boundaryPolicy.requireAcceptableBoundaries;
    object["boundary_policy"] = std::move(policy);
    return object;
}

} // namespace nivora
