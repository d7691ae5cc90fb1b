#include "engine/worker/plan_generation_request.h"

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
    if (!payload.is_object() || !payload.contains(name))
        return nullptr;
    return std::make_shared<const Json>(std::move(payload[name]));
}

} // namespace

Json generationPayloadToJson(const GenerationPayload &payload)
{
    Json object = Json::object();
    object["common"] = documentOrNull(payload.common);
    object["riwaya"] = documentOrNull(payload.riwaya);
    return object;
}

GenerationPayload generationPayloadFromJson(Json payload)
{
    GenerationPayload result;
    result.common = takeMember(payload, "common");
    result.riwaya = takeMember(payload, "riwaya");
    return result;
}

Json PlanGenerationRequest::toJson() const
{
    Json object = Json::object();
    object["assets"] = generationPayloadToJson(assets);
    object["riwaya_code"] = riwayaCode;
    object["levels"] = levels;
    object["settings"] = settings.toJson();
    object["range"] = range.toJson();
    return object;
}

std::string PlanGenerationRequest::toJsonText() const
{
    std::string text = "{\"assets\":{\"common\":";
    appendDocument(text, assets.common);
    text += ",\"riwaya\":";
    appendDocument(text, assets.riwaya);
    text += "},\"riwaya_code\":";
    text += Json(riwayaCode).dump();
    text += ",\"levels\":";
    text += Json(levels).dump();
    text += ",\"settings\":";
    text += settings.toJson().dump();
    text += ",\"range\":";
    text += range.toJson().dump();
    text += '}';
    return text;
}

} // namespace nivora
