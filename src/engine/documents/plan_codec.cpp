/*
 * Turns a NivoraPlan into compact JSON text and rebuilds one from such text or from an already
 * parsed object. Reading runs from the outside in: decode parses and hands over to fromJson, which
 * checks the schema number and then fills the plan through the helpers for segments, boundary
 * scores, links and range adjustments. Nested parts that must be objects pass through planObject,
 * so a wrong shape ends the read with a FormatError that names the member. Optional parts take a
 * default or stay empty. Writing leaves the shape of the document to NivoraPlan::toJson.
 */
#include "engine/documents/plan_codec.h"

#include "engine/errors.h"

namespace nivora {

namespace {

// Also the version assumed for a document without a schema_version, so raising it changes how
// unnumbered documents are read.
constexpr int kOldestReadableSchema = 8;

// A plan member that must be a JSON object: anything else, missing included,
// fails with "Expected an object for <name>".
const Json &planObject(const Json *value, std::string_view name)
{
    if (!value || !value->is_object())
        throw FormatError("Expected an object for " + std::string(name));
    return *value;
}

// Looks the member up and reuses its name in the error text. The returned reference points into
// the caller's document, which must outlive it.
const Json &planObject(const Json &object, std::string_view name)
{
    return planObject(json::find(object, name), name);
}

// Text, a number or null in this place counts as absent instead of failing. For display_start and
// count_start the segment then falls back to its own start.
std::optional<AyahRef> optionalRef(const Json &object, std::string_view name)
{
    const Json *value = json::find(object, name);
    if (value && value->is_object())
        return AyahRef::fromJson(*value);
    return std::nullopt;
}

std::optional<QuranRange> optionalRange(const Json &object, std::string_view name)
{
    const Json *value = json::find(object, name);
    if (value && value->is_object())
        return QuranRange::fromJson(*value);
    return std::nullopt;
}

// The first of two spellings that is present and not null, as an integer.
std::int64_t intEither(const Json &object, std::string_view name, std::string_view older, std::int64_t fallback)
{
    // With quantity_count 120 and word_count 118 the result is 120; with quantity_count null it is
    // 118. Once the newer name holds a value, the older one is not looked at.
    if (json::has(object, name))
        return json::requireInt(object, name);
    return json::intOr(object, older, fallback);
}

double realEither(const Json &object, std::string_view name, std::string_view older, double fallback)
{
    if (json::has(object, name))
        return json::requireReal(object, name);
    return json::realOr(object, older, fallback);
}

// Both references are required. Missing classification texts become "legacy", which keeps such
// links apart from ones that state their kind, and a link without blocks_boundary does not block.
BoundaryLink linkFromJson(const Json &object)
{
    BoundaryLink link;
    link.after = AyahRef::fromJson(planObject(object, "after"));
    link.next = AyahRef::fromJson(planObject(object, "next"));
    link.relationKind = json::stringOr(object, "relation_kind", "legacy");
    link.tier = json::stringOr(object, "tier", "legacy");
    link.source = json::stringOr(object, "source", "legacy");
    link.reasonCode = json::stringOr(object, "reason_code", "legacy");
    link.label = json::optionalString(object, "label");
    link.summary = json::optionalString(object, "summary");
    link.blocksBoundary = json::boolOr(object, "blocks_boundary", false);
    link.semanticPenalty = json::realOr(object, "semantic_penalty", 0.0);
    link.topicPenalty = json::realOr(object, "topic_penalty", 0.0);
    return link;
}

// The defaults lean towards acceptance: a score that holds just "after" reads as allowed, tier
// "clean", status acceptable and confidence 1.0, with no penalties, links or reasons.
BoundaryScore scoreFromJson(const Json &object)
{
    BoundaryScore score;
    if (const Json *penalties = json::find(object, "penalties"); penalties && penalties->is_object()) {
        // A null penalty keeps its name with the value 0.0, so the entry is not lost.
        for (const auto &[name, value] : penalties->items())
            score.penalties.emplace_back(name, value.is_null() ? 0.0 : json::toReal(value, "penalties." + name));
    }
    if (const Json *links = json::find(object, "links"); links && !links->is_null()) {
        for (const Json &link : json::toArray(*links, "links"))
            score.links.push_back(linkFromJson(planObject(&link, "links")));
    }
    score.after = AyahRef::fromJson(planObject(object, "after"));
    score.quality = json::realOr(object, "quality", 0.0);
    score.coverage = json::realOr(object, "coverage", 0.0);
    if (const Json *reasons = json::find(object, "reasons"); reasons && !reasons->is_null()) {
        // A reason that is not text is kept as its JSON form: the number 7 becomes "7".
        for (const Json &reason : json::toArray(*reasons, "reasons"))
            score.reasons.push_back(reason.is_string() ? reason.get<std::string>() : reason.dump());
    }
    score.allowed = json::boolOr(object, "allowed", true);
    score.tier = json::stringOr(object, "tier", "clean");
    score.semanticPenalty = json::realOr(object, "semantic_penalty", 0.0);
    score.topicPenalty = json::realOr(object, "topic_penalty", 0.0);
    score.surahEndBonus = json::realOr(object, "surah_end_bonus", 0.0);
    const std::optional<std::string> status = json::optionalString(object, "boundary_status");
    score.boundaryStatus = status ? boundaryDecisionStatusFromWireName(*status) : BoundaryDecisionStatus::acceptable;
    score.decisionReason = json::stringOr(object, "decision_reason", "legacy_score");
    score.confidence = json::realOr(object, "confidence", 1.0);
    score.lexicalSimilarity = json::realOr(object, "lexical_similarity", 0.0);
    score.topicBlockId = json::optionalInt(object, "topic_block_id");
    return score;
}

// Requires level, start, end and end_boundary_score. A missing index becomes 0, which lies outside
// the numbering from 1 and so cannot be mistaken for a real position.
NivoraSegment segmentFromJson(const Json &object)
{
    NivoraSegment segment;
    segment.quantityCount = intEither(object, "quantity_count", "word_count", 0);
    segment.targetQuantityCount = realEither(object, "target_quantity_count", "target_word_count", 0.0);
    segment.level = json::requireString(object, "level");
    segment.index = static_cast<int>(json::intOr(object, "index", 0));
    segment.parentLevel = json::optionalString(object, "parent_level");
    segment.parentIndex = json::optionalInt(object, "parent_index");
    segment.start = AyahRef::fromJson(planObject(object, "start"));
    segment.end = AyahRef::fromJson(planObject(object, "end"));
    segment.displayStart = optionalRef(object, "display_start");
    segment.countStart = optionalRef(object, "count_start");
    segment.deviation = json::realOr(object, "deviation", 0.0);
    segment.searchTolerance = json::realOr(object, "search_tolerance", 0.0);
    segment.unsupportedInV1 = json::boolOr(object, "unsupported_in_v1", false);
    segment.excludedPrefixQuantityCount =
        intEither(object, "excluded_prefix_quantity_count", "excluded_prefix_word_count", 0);
    segment.selectionReason = json::optionalString(object, "selection_reason");
    segment.endBoundaryScore = scoreFromJson(planObject(object, "end_boundary_score"));
    return segment;
}

RangeEndpointAdjustment endpointFromJson(const Json &object)
{
    RangeEndpointAdjustment endpoint;
    endpoint.direction = rangeEndpointDirectionFromWireName(json::stringOr(object, "direction", "unchanged"));
    endpoint.requested = AyahRef::fromJson(planObject(object, "requested"));
    endpoint.effective = AyahRef::fromJson(planObject(object, "effective"));
    endpoint.reason = json::stringOr(object, "reason", "loaded_plan");
    endpoint.boundaryStatus = json::stringOr(object, "boundary_status", "unknown");
    return endpoint;
}

RangeAdjustmentResult adjustmentFromJson(const Json &object)
{
    RangeAdjustmentResult result;
    // The lookup is written out so that the error says "range start" or "range end"; a bare
    // "start" would read like a segment's member.
    result.start = endpointFromJson(planObject(json::find(object, "start"), "range start"));
    result.end = endpointFromJson(planObject(json::find(object, "end"), "range end"));
    result.mode = rangeAdjustmentModeFromWireName(json::stringOr(object, "mode", "exact"));
    result.minimumStatus = rangeMinimumStatusFromWireName(json::stringOr(object, "minimum_status", "acceptable"));
    // Both ranges are rebuilt from the endpoints, so they cannot disagree with them. Ranges stored
    // in the adjustment object itself are not read.
    result.requestedRange = {result.start.requested, result.end.requested};
    result.effectiveRange = {result.start.effective, result.end.effective};
    return result;
}

} // namespace

std::string NivoraPlanCodec::encode(const NivoraPlan &plan)
{
    return plan.toJson().dump();
}

NivoraPlan NivoraPlanCodec::decode(std::string_view text)
{
    const Json object = json::parse(text, "plan");
    if (!object.is_object())
        throw FormatError("Expected an object for plan");
    return fromJson(object);
}

NivoraPlan NivoraPlanCodec::fromJson(const Json &object)
{
    // Repeats the check in decode because callers can also enter here with an object of their own.
    if (!object.is_object())
        throw FormatError("Expected an object for plan");
    NivoraPlan plan;

    const std::int64_t schema = json::intOr(object, "schema_version", kOldestReadableSchema);
    // Tested while still 64 bits wide, so the cast below handles just 8, 9 or 10; 7 and 11 both
    // fail here.
    if (schema < kOldestReadableSchema || schema > NivoraPlan::kSchemaVersion)
        throw FormatError("Unsupported nivora plan schema: " + std::to_string(schema));
    // The number read is kept: a version 8 document gives a plan whose schemaVersion is 8.
    plan.schemaVersion = static_cast<int>(schema);

    plan.riwaya = RiwayaInfo::fromJson(planObject(object, "riwaya"));
    // Must be filled before the metric is chosen, since the settings are its second source.
    plan.settings = planObject(object, "settings");

    // The plan's own metric wins over the one in its settings, and tokens applies when neither is
    // present.
    std::string metric = "tokens";
    if (json::has(object, "quantity_metric"))
        metric = json::requireString(object, "quantity_metric");
    else if (json::has(plan.settings, "quantity_metric"))
        metric = json::requireString(plan.settings, "quantity_metric");
    plan.quantityMetric = quantityMetricFromWireName(metric);

    const Json &levels = planObject(object, "levels");
    // Levels are appended in the order in which the JSON object yields its members. The level name
    // also serves as the label in errors about its sections.
    for (const auto &[name, sections] : levels.items()) {
        std::vector<NivoraSegment> segments;
        for (const Json &section : json::toArray(sections, name))
            segments.push_back(segmentFromJson(planObject(&section, name)));
        plan.levels.emplace_back(name, std::move(segments));
    }

    const Json *source = json::find(object, "source");
    // The fallback is "asset", not the member's initial value in NivoraPlan, so a decoded plan
    // without a source differs from a default-constructed one in this field.
    plan.db = source && source->is_object() ? json::stringOr(*source, "db", "asset") : "asset";

    const Json *generatedAt = json::find(object, "generated_at");
    std::optional<UtcTime> time;
    if (generatedAt && generatedAt->is_string())
        time = parseUtcTime(generatedAt->get_ref<const std::string &>());
    // An absent time, one that is not text, or one the parser gives no value for becomes the
    // default UtcTime and does not reject the plan.
    plan.generatedAt = time.value_or(UtcTime{});

    plan.requestedRange = optionalRange(object, "requested_range");
    plan.effectiveRange = optionalRange(object, "effective_range");
    plan.excludedPrefix = optionalRange(object, "excluded_prefix");

    if (const Json *adjustment = json::find(object, "range_adjustment"); adjustment && adjustment->is_object())
        plan.rangeAdjustment = adjustmentFromJson(*adjustment);

    plan.countingPolicy = json::optionalString(object, "counting_policy");
    plan.excludedPrefixQuantityCount =
        intEither(object, "excluded_prefix_quantity_count", "excluded_prefix_word_count", 0);
    return plan;
}

} // namespace nivora
