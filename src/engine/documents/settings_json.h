#pragma once

// Members that plan settings and engine settings write alike, in the same
// order. Both types have fields of the same names.

#include "engine/enumerations.h"
#include "engine/json_access.h"

namespace nivora::settings_json {

// "quantity_weight" … "front_loaded_deviation_weight".
template <typename Settings>
void writeBalance(Json &object, const Settings &settings)
{
    object["quantity_weight"] = settings.quantityWeight;
    object["semantic_weight"] = settings.semanticWeight;
    object["tolerances"] = settings.tolerances;
    object["preferred_minimum_quantity_ratio"] = settings.preferredMinimumQuantityRatio;
    object["minimum_quantity_ratio"] = settings.minimumQuantityRatio;
    object["maximum_quantity_ratio"] = settings.maximumQuantityRatio;
    object["fallback_maximum_lexical_similarity"] = settings.fallbackMaximumLexicalSimilarity;
    object["hierarchy_boundary_semantic_boost"] = settings.hierarchyBoundarySemanticBoost;
    object["weak_boundary_threshold"] = settings.weakBoundaryThreshold;
    object["front_loaded_deviation_weight"] = settings.frontLoadedDeviationWeight;
}

// "hierarchy_strategy", "quantity_metric", the first-surah flag under the
// caller's name, then "range_adjustment_mode" … "boundary_scope".
template <typename Settings>
void writeStrategy(Json &object, const Settings &settings, const char *excludeFatihaName, bool excludeFatiha)
{
    object["hierarchy_strategy"] = toWireName(settings.hierarchyStrategy);
    object["quantity_metric"] = toWireName(settings.quantityMetric);
    object[excludeFatihaName] = excludeFatiha;
    object["range_adjustment_mode"] = toWireName(settings.rangeAdjustmentMode);
    object["range_minimum_status"] = toWireName(settings.rangeMinimumStatus);
    object["boundary_minimum_status"] = toWireName(settings.boundaryMinimumStatus);
    object["surah_integrity_tolerance"] = settings.surahIntegrityTolerance;
    object["boundary_scope"] = toWireName(settings.boundaryScope);
}

} // namespace nivora::settings_json
