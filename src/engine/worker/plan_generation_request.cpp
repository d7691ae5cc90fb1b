/*
 * Turns plan generation requests into JSON and back. Reading moves the two payload documents out
 * of the incoming Json into shared pointers, then checks and converts the other members. Writing
 * builds either a Json tree, which copies the payload documents, or text, which appends their
 * dumps directly; both take the remaining members from membersAfterAssets, so the two outputs must
 * be changed together only where the payload is concerned.
 */
#include "engine/worker/plan_generation_request.h"

#include <limits>

namespace nivora {

namespace {

Json documentOrNull(const std::shared_ptr<const Json> &document)
{
    return document ? *document : Json(nullptr);
}

void appendDocument(std::string &text, const std::shared_ptr<const Json> &document)
{
    text += document ? document->dump() : std::string("null");
}

std::shared_ptr<const Json> takeMember(Json &payload, const char *name)
{
    // Looking first keeps operator[] from inserting a null member. A member that is present but
    // null still gives a non-empty pointer, to a JSON null; both cases are written back as null.
    if (!payload.is_object() || !payload.contains(name))
        return nullptr;
    return std::make_shared<const Json>(std::move(payload[name]));
}

// Level factors are truncated to integers; a value beyond the range of a
// level factor is pinned to that range instead of wrapping around, so that
// it fails as too small or too large rather than turning into another factor.
int levelFactor(const Json &value)
{
    const std::int64_t factor = json::toInt(value, "levels element");
    // 5000000000 becomes 2147483647 here, where a plain narrowing would leave 705032704.
    if (factor < std::numeric_limits<int>::min())
        return std::numeric_limits<int>::min();
    if (factor > std::numeric_limits<int>::max())
        return std::numeric_limits<int>::max();
    return static_cast<int>(factor);
}

} // namespace

Json generationPayloadToJson(const GenerationPayload &payload)
{
    Json object = Json::object();
    object["common"] = documentOrNull(payload.common);
    object["riwaya"] = documentOrNull(payload.riwaya);
    return object;
}

// Takes its argument by value: callers must move the document in to avoid a copy.
GenerationPayload generationPayloadFromJson(Json payload)
{
    GenerationPayload result;
    result.common = takeMember(payload, "common");
    result.riwaya = takeMember(payload, "riwaya");
    return result;
}

PlanGenerationRequest PlanGenerationRequest::fromJson(Json document)
{
    json::toObject(document, "plan generation request");
    PlanGenerationRequest request;
    // The move leaves a null behind in the document, so nothing below may read the assets from it
    // again. A missing member goes through the same toObject call as a null Json.
    Json assets = document.contains(kAssetsMember) ? std::move(document[kAssetsMember]) : Json();
    json::toObject(assets, kAssetsMember);
    request.assets = generationPayloadFromJson(std::move(assets));
    request.settings = PlanSettings::fromJson(json::requireObject(document, kSettingsMember));
    for (const Json &value : json::requireArray(document, kLevelsMember))
        request.levels.push_back(levelFactor(value));
    request.riwayaCode = json::requireString(document, kRiwayaCodeMember);
    request.range = QuranRange::fromJson(json::requireObject(document, kRangeMember));
    return request;
}

Json PlanGenerationRequest::membersAfterAssets() const
{
    Json object = Json::object();
    object[kRiwayaCodeMember] = riwayaCode;
    object[kLevelsMember] = levels;
    object[kSettingsMember] = settings.toJson();
    object[kRangeMember] = range.toJson();
    return object;
}

Json PlanGenerationRequest::toJson() const
{
    Json object = Json::object();
    object[kAssetsMember] = generationPayloadToJson(assets);
    // Kept in a named variable because items() only refers to the object it iterates over; a
    // temporary could be gone before the loop ends.
    Json members = membersAfterAssets();
    for (auto &member : members.items())
        object[member.key()] = std::move(member.value());
    return object;
}

std::string PlanGenerationRequest::toJsonText() const
{
    // The payload part is written by hand and ends in a comma, which the rest of the object then
    // continues. That works because membersAfterAssets is never empty and dump() puts no space
    // after the brace. The member name is not escaped, so it must hold no quotes or backslashes.
    std::string text = "{\"";
    text += kAssetsMember;
    text += "\":{\"common\":";
    appendDocument(text, assets.common);
    text += ",\"riwaya\":";
    appendDocument(text, assets.riwaya);
    text += "},";
    // The other members' object without its opening brace.
    text += membersAfterAssets().dump().substr(1);
    return text;
}

} // namespace nivora
