/*
 * Narrows JSON integers to int and reads stored times more leniently than parseUtcTime. The
 * integer readers all end in toInt, which holds the range check; parseTimestamp rewrites the forms
 * that parseUtcTime refuses and then hands the text back to it.
 */
#include "domain/record_json.h"

#include <cctype>
#include <chrono>
#include <limits>
#include <string>

#include "engine/errors.h"

namespace nivora::record_json {

int toInt(const Json &value, std::string_view what)
{
    const std::int64_t wide = json::toInt(value, what);
    // Checked on the 64-bit value before the cast: 3000000000 throws instead of turning into
    // another number.
    if (wide < std::numeric_limits<int>::min() || wide > std::numeric_limits<int>::max())
        throw JsonTypeError("Number out of range for " + std::string(what));
    return static_cast<int>(wide);
}

int requireInt(const Json &object, std::string_view name)
{
    json::requireInt(object, name); // missing or mistyped members fail with the usual message
    return toInt(*json::find(object, name), name);
}

int intOr(const Json &object, std::string_view name, int fallback)
{
    return json::has(object, name) ? toInt(*json::find(object, name), name) : fallback;
}

std::optional<int> optionalInt(const Json &object, std::string_view name)
{
    if (!json::has(object, name))
        return std::nullopt;
    return toInt(*json::find(object, name), name);
}

std::optional<UtcTime> parseTimestamp(std::string_view text)
{
    if (std::optional<UtcTime> time = parseUtcTime(text))
        return time;

    // "YYYY-MM-DDTHH:MM" at fixed places, then ":SS", a fraction and a zone.
    if (text.size() < 16 || (text[10] != 't' && text[10] != 'T' && text[10] != ' '))
        return std::nullopt;
    std::string fixed(text);
    fixed[10] = 'T';
    bool nextDay = false;
    const bool hasSeconds = fixed.size() >= 19 && fixed[16] == ':';
    // "2024-02-29T24:00:00Z" is read as 00:00:00 of that day plus one day, giving 1 March.
    if (fixed.compare(11, 5, "24:00") == 0) {
        // The end of the day, with nothing after it: seconds and fraction 0.
        std::size_t pos = 16;
        if (hasSeconds) {
            if (fixed.compare(17, 2, "00") != 0)
                return std::nullopt;
            pos = 19;
            if (pos < fixed.size() && (fixed[pos] == '.' || fixed[pos] == ',')) {
                ++pos;
                while (pos < fixed.size() && fixed[pos] == '0')
                    ++pos;
                // A nonzero digit after the zeros would lie past the end of the day, so
                // "24:00:00.001" gives nothing.
                if (pos < fixed.size() && std::isdigit(static_cast<unsigned char>(fixed[pos])))
                    return std::nullopt;
            }
        }
        fixed.replace(11, 2, "00");
        nextDay = true;
    } else if (hasSeconds && fixed.compare(17, 2, "60") == 0) {
        // Only the second changes; a fraction stays, so ":60.5" reads as 59.5.
        fixed.replace(17, 2, "59");
    }
    std::optional<UtcTime> time = parseUtcTime(fixed);
    // The day is added to the parsed time, not the text, so month and year ends carry over.
    if (time && nextDay)
        *time += std::chrono::days(1);
    return time;
}

} // namespace nivora::record_json
