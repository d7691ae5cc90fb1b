#pragma once

// Integer members of the application's records: JSON numbers truncated
// toward zero that must fit an int.

#include <optional>
#include <string_view>

#include "engine/json_access.h"

namespace nivora::record_json {

int toInt(const Json &value, std::string_view what);
int requireInt(const Json &object, std::string_view name);
int intOr(const Json &object, std::string_view name, int fallback);
std::optional<int> optionalInt(const Json &object, std::string_view name);

} // namespace nivora::record_json
