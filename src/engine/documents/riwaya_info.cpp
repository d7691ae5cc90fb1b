/*
 * Writes the narration descriptor to JSON and reads it back, filling absent optional members from
 * the code and the counting system id.
 */
#include "engine/documents/riwaya_info.h"

namespace nivora {

Json RiwayaInfo::toJson() const
{
    Json object = Json::object();
    object["id"] = id;
    object["code"] = code;
    object["name_ar"] = nameAr;
    object["has_full_text"] = hasFullText;
    object["adad_type_id"] = adadTypeId;
    object["adad_code"] = adadCode;
    object["adad_name_ar"] = adadNameAr;
    return object;
}

RiwayaInfo RiwayaInfo::fromJson(const Json &object)
{
    RiwayaInfo info;
    // Read first because two later fallbacks are built from it: id 3 without an adad_code gives
    // "adad_3". Likewise, code must be read before nameAr.
    info.adadTypeId = json::intOr(object, "adad_type_id", 1);
    info.id = json::requireInt(object, "id");
    info.code = json::requireString(object, "code");
    info.nameAr = json::stringOr(object, "name_ar", info.code);
    info.hasFullText = json::boolOr(object, "has_full_text", false);
    info.adadCode = json::stringOr(object, "adad_code", "adad_" + std::to_string(info.adadTypeId));
    info.adadNameAr = json::stringOr(object, "adad_name_ar", "العد " + std::to_string(info.adadTypeId));
    return info;
}

} // namespace nivora
