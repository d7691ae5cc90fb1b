/*
 * Reads a division document into a list of named levels, each holding the end verses of its
 * sections, and looks levels up by name.
 */
#include "engine/documents/baseline_division.h"

#include "engine/errors.h"

namespace nivora {

BaselineDivision BaselineDivision::decode(std::string_view text)
{
    return fromJson(json::parseObject(text, "baseline"));
}

BaselineDivision BaselineDivision::fromJson(const Json &object)
{
    json::toObject(object, "baseline");
    // Optional, and its value is read without being kept.
    if (json::find(object, "riwaya_code"))
        json::toString(object["riwaya_code"], "riwaya_code");
    if (!json::has(object, "levels"))
        throw FormatError("Baseline has no levels: asset:baseline_hafs");

    BaselineDivision division;
    for (const auto &[name, sections] : json::requireObject(object, "levels").items()) {
        std::vector<AyahRef> ends;
        for (const Json &section : json::toArray(sections, name)) {
            json::toObject(section, name);
            // The index must be present as an integer, but its value is not used: the order of the
            // ends is the order of the array.
            json::requireInt(section, "index");
            ends.push_back(AyahRef::fromJson(json::requireObject(section, "end")));
        }
        division.m_levels.emplace_back(name, std::move(ends));
    }
    return division;
}

// The pointer refers into this object's own list, so it must not outlive the division.
const std::vector<AyahRef> *BaselineDivision::level(std::string_view name) const
{
    for (const auto &[levelName, ends] : m_levels) {
        if (levelName == name)
            return &ends;
    }
    return nullptr;
}

} // namespace nivora
