#include "domain/record_json.h"

#include <limits>
#include <string>

#include "engine/errors.h"

namespace nivora::record_json {

int toInt(const Json &value, std::string_view what)
{
    const std::int64_t wide = json::toInt(value, what);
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

} // namespace nivora::record_json
