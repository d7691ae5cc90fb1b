#pragma once

// Members of the application's records: integers are JSON numbers
// truncated toward zero that must fit an int; times are RFC 3339 texts.

#include <optional>
#include <string_view>

#include "engine/json_access.h"
#include "engine/utc_time.h"

namespace nivora::record_json {

int toInt(const Json &value, std::string_view what);
int requireInt(const Json &object, std::string_view name);
int intOr(const Json &object, std::string_view name, int fallback);
std::optional<int> optionalInt(const Json &object, std::string_view name);

// A stored time as any writer may have written it: every RFC 3339 date-time
// (a lower-case "t", a leap second ":60", read as second 59 of its minute,
// and "24:00:00", read as midnight of the next day) and the ISO 8601 forms
// that parseUtcTime reads. Nothing for any other text.
std::optional<UtcTime> parseTimestamp(std::string_view text);

} // namespace nivora::record_json
