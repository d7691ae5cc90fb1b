#pragma once

// Checked access to JSON members. Every reader of a Nivora document goes
// through these so that a missing member or one of the wrong JSON type fails
// with a JsonTypeError naming the member, never with a library exception.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace nivora {

// Order-preserving JSON: Nivora's documents fix their member order.
using Json = nlohmann::ordered_json;

namespace json {

// The member, or nullptr when it is missing. `object` must be an object.
const Json *find(const Json &object, std::string_view name);
// True when the member exists and is not null.
bool has(const Json &object, std::string_view name);

// A JSON integer, signed or not (a real such as 1.0 is not one).
bool isInteger(const Json &value);
// Whether the member exists and is a number equal to `expected`. `object`
// must be an object.
bool numberEquals(const Json &object, std::string_view name, double expected);

// Parses UTF-8 JSON text; malformed text is a FormatError naming `what`, and
// so is text that nests arrays and objects more than 512 levels deep ("…
// the value is nested too deeply"), which no reader of outside text accepts.
// Every parse of text read from a file or a request goes through here or
// checks nestsTooDeeply first.
Json parse(std::string_view text, std::string_view what);
// Whether `text` nests arrays and objects deeper than parse accepts; such
// text must never reach nlohmann/json's parser, whose recursion would
// overflow the stack.
bool nestsTooDeeply(std::string_view text);
// "the value is nested too deeply (more than 512 levels)", the reason given
// for such text.
std::string nestedTooDeeplyReason();
// The FormatError parse raises for such text: "Invalid JSON in <what>: " and
// the reason.
[[noreturn]] void throwNestedTooDeeply(std::string_view what);
// Parses text that must hold a JSON object.
Json parseObject(std::string_view text, std::string_view what);

// Conversions of one value; `what` names it in the error.
std::int64_t toInt(const Json &value, std::string_view what); // truncates toward zero
double toReal(const Json &value, std::string_view what);
const std::string &toString(const Json &value, std::string_view what);
bool toBool(const Json &value, std::string_view what);
const Json &toObject(const Json &value, std::string_view what);
const Json &toArray(const Json &value, std::string_view what);

// Required members: missing, null or of another type is a JsonTypeError.
std::int64_t requireInt(const Json &object, std::string_view name);
double requireReal(const Json &object, std::string_view name);
const std::string &requireString(const Json &object, std::string_view name);
bool requireBool(const Json &object, std::string_view name);
const Json &requireObject(const Json &object, std::string_view name);
const Json &requireArray(const Json &object, std::string_view name);

// Optional members: missing or null gives the fallback; another type fails.
std::int64_t intOr(const Json &object, std::string_view name, std::int64_t fallback);
double realOr(const Json &object, std::string_view name, double fallback);
std::string stringOr(const Json &object, std::string_view name, std::string_view fallback);
bool boolOr(const Json &object, std::string_view name, bool fallback);
std::optional<std::int64_t> optionalInt(const Json &object, std::string_view name);
std::optional<std::string> optionalString(const Json &object, std::string_view name);

// The JSON type of a value in words ("a string", "null"), for messages.
std::string describeType(const Json &value);

} // namespace json
} // namespace nivora
