/*
 * Checks the settings of one generation job and writes them as a JSON object. The two are
 * independent: toJson tests nothing, so settings that would fail checkRanges are still written as
 * they stand.
 */
#include "engine/documents/engine_settings.h"

#include "engine/documents/settings_json.h"
#include "engine/documents/settings_ranges.h"
#include "engine/errors.h"

namespace nivora {

void EngineSettings::checkRanges() const
{
    if (levels.empty())
        throw ArgumentError("Must contain positive factors", "levels");
    for (int factor : levels) {
        if (factor < 1)
            throw ArgumentError("Must contain positive factors", "levels");
    }
    // Comes after the factor loop, so 65 factors with a zero among them are reported as not
    // positive, not as too many.
    if (levels.size() > kMaximumLevels)
        throw ArgumentError("Must contain at most " + std::to_string(kMaximumLevels) + " factors", "levels");
    settings_ranges::check(*this);
}

Json EngineSettings::toJson() const
{
    Json object = Json::object();
    // Fixed text, not taken from any field: it stays the same whatever the settings hold.
    object["engine_profile"] = "balanced_v6";
    object["division_algorithm"] = "factorized_boundary_priority_v2";
    settings_json::writeBalance(object, *this);
    object["levels"] = levels;
    settings_json::writeStrategy(object, *this, "exclude_fatiha_for_full_quran", excludeFatihaForFullQuran);
    object["cut_granularity"] = "ayah_end";
    Json policy = Json::object();
    policy["forbid_blocked_boundaries"] = boundaryPolicy.forbidBlockedBoundaries;
    policy["require_acceptable_boundaries"] = boundaryPolicy.requireAcceptableBoundaries;
    object["boundary_policy"] = std::move(policy);
    return object;
}

} // namespace nivora
