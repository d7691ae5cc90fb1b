/*
 * Turns a finished plan and its parts into JSON. The plan writes its own header values, then asks
 * each section, range and adjustment to write itself, and a section in turn writes the score of
 * its closing boundary. Fractional scores and quantities are rounded to six decimals on the way
 * out, while the objects keep full precision. Some absent values are written as null and others
 * leave their key out, so readers must handle both.
 */
#include "engine/documents/plan.h"

#include "engine/json_real.h"

namespace nivora {

namespace {

// An absent value becomes an explicit null, so the key is present in every section.
Json optionalText(const std::optional<std::string> &value)
{
    return value ? Json(*value) : Json(nullptr);
}

Json optionalInteger(const std::optional<std::int64_t> &value)
{
    return value ? Json(*value) : Json(nullptr);
}

} // namespace

Json BoundaryScore::toJson() const
{
    Json object = Json::object();
    object["after"] = after.toJson();
    object["quality"] = roundToSixDecimals(quality);
    object["coverage"] = roundToSixDecimals(coverage);
    object["allowed"] = allowed;
    object["tier"] = tier;
    object["semantic_penalty"] = roundToSixDecimals(semanticPenalty);
    object["topic_penalty"] = roundToSixDecimals(topicPenalty);
    object["surah_end_bonus"] = roundToSixDecimals(surahEndBonus);
    object["boundary_status"] = toWireName(boundaryStatus);
    object["decision_reason"] = decisionReason;
    object["confidence"] = roundToSixDecimals(confidence);
    object["lexical_similarity"] = roundToSixDecimals(lexicalSimilarity);
    object["topic_block_id"] = optionalInteger(topicBlockId);
    Json penaltyObject = Json::object();
    // Assigning by name means that a repeated penalty name keeps only its last value: 0.1 followed
    // by 0.3 is written as 0.3, not as a sum.
    for (const auto &[name, value] : penalties)
        penaltyObject[name] = roundToSixDecimals(value);
    object["penalties"] = std::move(penaltyObject);
    object["reasons"] = reasons;
    Json linkArray = Json::array();
    for (const BoundaryLink &link : links)
        linkArray.push_back(link.toJson());
    object["links"] = std::move(linkArray);
    return object;
}

Json NivoraSegment::toJson() const
{
    // Rounded once because the same number goes out under two keys, which therefore always agree.
    const double target = roundToSixDecimals(targetQuantityCount);
    Json object = Json::object();
    object["level"] = level;
    object["index"] = index;
    object["parent_level"] = optionalText(parentLevel);
    object["parent_index"] = optionalInteger(parentIndex);
    object["start"] = start.toJson();
    object["display_start"] = effectiveDisplayStart().toJson();
    object["count_start"] = effectiveCountStart().toJson();
    object["end"] = end.toJson();
    object["quantity_count"] = quantityCount;
    object["target_quantity_count"] = target;
    // The word keys repeat the quantity values whatever metric was used, so they are true word
    // counts only when the quantity counts words.
    object["word_count"] = quantityCount;
    object["target_word_count"] = target;
    object["deviation"] = roundToSixDecimals(deviation);
    object["search_tolerance"] = roundToSixDecimals(searchTolerance);
    object["unsupported_in_v1"] = unsupportedInV1;
    // Both keys are left out when nothing was excluded, so a missing key means zero here, unlike
    // the parent fields above, which are written as null.
    if (excludedPrefixQuantityCount > 0) {
        object["excluded_prefix_quantity_count"] = excludedPrefixQuantityCount;
        object["excluded_prefix_word_count"] = excludedPrefixQuantityCount;
    }
    if (selectionReason)
        object["selection_reason"] = *selectionReason;
    object["end_boundary_score"] = endBoundaryScore.toJson();
    return object;
}

Json RangeEndpointAdjustment::toJson() const
{
    Json object = Json::object();
    object["requested"] = requested.toJson();
    object["effective"] = effective.toJson();
    // Computed when writing rather than stored as a field of its own, as is the flag of the whole
    // adjustment below.
    object["changed"] = changed();
    object["direction"] = toWireName(direction);
    object["reason"] = reason;
    object["boundary_status"] = boundaryStatus;
    return object;
}

Json RangeAdjustmentResult::toJson() const
{
    Json object = Json::object();
    object["mode"] = toWireName(mode);
    object["minimum_status"] = toWireName(minimumStatus);
    object["changed"] = changed();
    object["start"] = start.toJson();
    object["end"] = end.toJson();
    return object;
}

// Compares names one by one in stored order and returns the first match, or nullptr if there is
// none. The pointer refers into the plan's own list and is invalidated if that list is changed or
// destroyed.
const std::vector<NivoraSegment> *NivoraPlan::level(std::string_view levelName) const
{
    for (const auto &[name, segments] : levels) {
        if (name == levelName)
            return &segments;
    }
    return nullptr;
}

Json NivoraPlan::toJson() const
{
    Json object = Json::object();
    object["schema_version"] = schemaVersion;
    object["generated_at"] = formatUtcTime(generatedAt);
    object["riwaya"] = riwaya.toJson();
    // The doubled braces build an object with the single member "db"; one pair fewer would produce
    // an array of two strings.
    object["source"] = Json{{"db", db}};
    object["settings"] = settings;
    object["quantity_metric"] = toWireName(quantityMetric);
    // The optional members from here to the excluded prefix are omitted when unset, not written as
    // null.
    if (requestedRange)
        object["requested_range"] = requestedRange->toJson();
    if (effectiveRange)
        object["effective_range"] = effectiveRange->toJson();
    if (rangeAdjustment)
        object["range_adjustment"] = rangeAdjustment->toJson();
    if (countingPolicy)
        object["counting_policy"] = *countingPolicy;
    if (excludedPrefix)
        object["excluded_prefix"] = excludedPrefix->toJson();
    // Tested on the count and not on `excludedPrefix`, so the prefix range can appear without
    // these two keys.
    if (excludedPrefixQuantityCount > 0) {
        object["excluded_prefix_quantity_count"] = excludedPrefixQuantityCount;
        object["excluded_prefix_word_count"] = excludedPrefixQuantityCount;
    }
    Json levelObject = Json::object();
    // A level without sections is still written, as an empty array. Names act as keys, so two
    // levels with the same name would leave only the later one in the output, whereas the lookup
    // above returns the earlier.
    for (const auto &[name, segments] : levels) {
        Json sections = Json::array();
        for (const NivoraSegment &segment : segments)
            sections.push_back(segment.toJson());
        levelObject[name] = std::move(sections);
    }
    object["levels"] = std::move(levelObject);
    return object;
}

} // namespace nivora
