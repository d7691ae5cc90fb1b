/*
 * Converts verse references and ranges to and from JSON. Reading looks up each number under two
 * spellings and narrows it to int, and a range is read by applying the same steps to its two ends.
 * Only the int range is checked, so zero and negative numbers pass here.
 */
#include "engine/documents/ayah_ref.h"

#include <cmath>
#include <limits>

#include "engine/errors.h"

namespace nivora {

namespace {

// The first of two spellings that is present and not null.
const Json *memberEither(const Json &object, std::string_view name, std::string_view alternative)
{
    const Json *value = json::find(object, name);
    if (!value || value->is_null())
        value = json::find(object, alternative);
    return value;
}

// Writes `out` only on success. Fractions are cut toward zero, so 2.9 becomes 2 and -2.9 becomes
// -2.
bool truncateToInt(const Json &value, int &out)
{
    if (!value.is_number())
        return false;
    const double truncated = std::trunc(value.get<double>());
    if (value.is_number_integer() || value.is_number_unsigned()) {
        // Large unsigned values must be refused before the signed read below, where one beyond the
        // int64 range could wrap and seem to fit.
        if (value.is_number_unsigned() && value.get<std::uint64_t>() > std::numeric_limits<int>::max())
            return false;
        const auto integer = value.get<std::int64_t>();
        if (integer < std::numeric_limits<int>::min() || integer > std::numeric_limits<int>::max())
            return false;
        out = static_cast<int>(integer);
        return true;
    }
    // The range test has to precede the cast, since converting a double that does not fit into int
    // is undefined behaviour.
    if (truncated < std::numeric_limits<int>::min() || truncated > std::numeric_limits<int>::max())
        return false;
    out = static_cast<int>(truncated);
    return true;
}

} // namespace

std::string AyahRef::key() const
{
    return std::to_string(surah) + ":" + std::to_string(ayah);
}

AyahRef AyahRef::fromJson(const Json &object)
{
    AyahRef ref;
    const Json *surah = object.is_object() ? memberEither(object, "surah", "sura") : nullptr;
    const Json *ayah = object.is_object() ? memberEither(object, "ayah", "aya") : nullptr;
    // A non-object leaves both pointers null, so it ends in the same error as a missing or
    // unusable number.
    if (!surah || !ayah || !truncateToInt(*surah, ref.surah) || !truncateToInt(*ayah, ref.ayah))
        throw FormatError("Invalid ayah reference: " + object.dump());
    return ref;
}

Json AyahRef::toJson() const
{
    Json object = Json::object();
    object["surah"] = surah;
    object["ayah"] = ayah;
    return object;
}

bool QuranRange::isFullQuran() const
{
    return start == kFirstAyah && end == kLastAyah;
}

QuranRange QuranRange::fromJson(const Json &object)
{
    return {AyahRef::fromJson(json::requireObject(object, "start")),
            AyahRef::fromJson(json::requireObject(object, "end"))};
}

Json QuranRange::toJson() const
{
    Json object = Json::object();
    object["start"] = start.toJson();
    object["end"] = end.toJson();
    return object;
}

} // namespace nivora
