/*
 * Parses JSON text into documents and reads typed values out of them, raising errors that name the
 * value at fault. Text goes to the fast reader first and to the library's parser only when that
 * gives nothing. Member readers are built in layers: a lookup by name, a decision on missing or
 * null, then a conversion that checks the type. Nothing is stored between calls; returned
 * references and pointers lead into the caller's document, which must outlive them.
 */
#include "engine/json_access.h"

#include <cmath>
#include <limits>
#include <string>

#include "engine/errors.h"
#include "engine/json_lexing.h"
#include "engine/json_reader.h"

namespace nivora::json {

namespace {

// Gives messages such as "Expected a string for code, found null". Being noreturn, it can end a
// function that returns a value.
[[noreturn]] void typeMismatch(std::string_view what, std::string_view expected, const Json &value)
{
    throw JsonTypeError("Expected " + std::string(expected) + " for " + std::string(what) + ", found "
                        + describeType(value));
}

[[noreturn]] void missingMember(std::string_view name)
{
    throw JsonTypeError("Missing required member " + std::string(name));
}

const Json &requireMember(const Json &object, std::string_view name)
{
    const Json *value = find(object, name);
    // Null counts as missing here, so its error speaks of a missing member, not of a wrong type.
    if (!value || value->is_null())
        missingMember(name);
    return *value;
}

} // namespace

std::string describeType(const Json &value)
{
    switch (value.type()) {
    case Json::value_t::null:
        return "null";
    case Json::value_t::object:
        return "an object";
    case Json::value_t::array:
        return "an array";
    case Json::value_t::string:
        return "a string";
    case Json::value_t::boolean:
        return "a boolean";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float:
        return "a number";
    default:
        return "an unsupported value";
    }
}

const Json *find(const Json &object, std::string_view name)
{
    // The library's find reports "not found" on an array or a number, so without this check a
    // wrong enclosing value would pass for a missing member and the optional readers would quietly
    // give their fallback.
    if (!object.is_object())
        typeMismatch("the enclosing value of " + std::string(name), "an object", object);
    auto it = object.find(name);
    return it == object.end() ? nullptr : &*it;
}

bool isInteger(const Json &value)
{
    return value.is_number_integer() || value.is_number_unsigned();
}

bool numberEquals(const Json &object, std::string_view name, double expected)
{
    const Json *value = find(object, name);
    // Integers are compared as doubles, so 1 and 1.0 both equal 1.0; beyond 2^53 neighbouring
    // integers can round to the same value.
    return value && value->is_number() && value->get<double>() == expected;
}

bool has(const Json &object, std::string_view name)
{
    const Json *value = find(object, name);
    return value && !value->is_null();
}

bool nestsTooDeeply(std::string_view text)
{
    return json_lexing::nestsDeeperThan(text, json_lexing::kMaxNestingDepth);
}

std::string nestedTooDeeplyReason()
{
    return "the value is nested too deeply (more than " + std::to_string(json_lexing::kMaxNestingDepth)
           + " levels)";
}

void throwNestedTooDeeply(std::string_view what)
{
    throw FormatError("Invalid JSON in " + std::string(what) + ": " + nestedTooDeeplyReason());
}

Json parse(std::string_view text, std::string_view what)
{
    // No result here is not yet an error: the steps below decide whether the text is accepted and
    // word the failure.
    if (std::optional<Json> document = readDocument(text))
        return std::move(*document);
    // Has to come before the library's parser, since the catch below cannot turn a stack overflow
    // into a FormatError.
    if (nestsTooDeeply(text))
        throwNestedTooDeeply(what);
    try {
        return Json::parse(text.begin(), text.end());
    } catch (const nlohmann::json::exception &error) {
        // Parse errors, and numbers too large for a double ([1e999]).
        throw FormatError("Invalid JSON in " + std::string(what) + ": " + error.what());
    }
}

// Malformed text fails in parse with a FormatError, valid text such as [1] here with a
// JsonTypeError; as that derives from FormatError, one handler can take both.
Json parseObject(std::string_view text, std::string_view what)
{
    Json value = parse(text, what);
    if (!value.is_object())
        typeMismatch(what, "an object", value);
    return value;
}

std::int64_t toInt(const Json &value, std::string_view what)
{
    if (value.is_number_integer())
        return value.get<std::int64_t>();
    if (value.is_number_unsigned()) {
        const auto unsignedValue = value.get<std::uint64_t>();
        if (unsignedValue > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            throw JsonTypeError("Number out of range for " + std::string(what));
        return static_cast<std::int64_t>(unsignedValue);
    }
    if (value.is_number_float()) {
        // The range is checked before the cast, because casting a double that does not fit is
        // undefined. The test is a negated "inside" so that not-a-number, for which both
        // comparisons are false, is refused too. 2.9 gives 2 and -2.9 gives -2.
        const double truncated = std::trunc(value.get<double>());
        // 2^63 is exactly representable; anything at or beyond it does not fit.
        if (!(truncated > -9.2233720368547758e18 && truncated < 9.2233720368547758e18))
            throw JsonTypeError("Number out of range for " + std::string(what));
        return static_cast<std::int64_t>(truncated);
    }
    typeMismatch(what, "a number", value);
}

double toReal(const Json &value, std::string_view what)
{
    // Integers pass as well, so 3 reads as 3.0.
    if (!value.is_number())
        typeMismatch(what, "a number", value);
    return value.get<double>();
}

const std::string &toString(const Json &value, std::string_view what)
{
    if (!value.is_string())
        typeMismatch(what, "a string", value);
    return value.get_ref<const std::string &>();
}

bool toBool(const Json &value, std::string_view what)
{
    // There is no coercion: 0, 1 and "true" are refused.
    if (!value.is_boolean())
        typeMismatch(what, "a boolean", value);
    return value.get<bool>();
}

const Json &toObject(const Json &value, std::string_view what)
{
    if (!value.is_object())
        typeMismatch(what, "an object", value);
    return value;
}

const Json &toArray(const Json &value, std::string_view what)
{
    if (!value.is_array())
        typeMismatch(what, "an array", value);
    return value;
}

std::int64_t requireInt(const Json &object, std::string_view name)
{
    return toInt(requireMember(object, name), name);
}

double requireReal(const Json &object, std::string_view name)
{
    return toReal(requireMember(object, name), name);
}

const std::string &requireString(const Json &object, std::string_view name)
{
    return toString(requireMember(object, name), name);
}

bool requireBool(const Json &object, std::string_view name)
{
    return toBool(requireMember(object, name), name);
}

const Json &requireObject(const Json &object, std::string_view name)
{
    return toObject(requireMember(object, name), name);
}

const Json &requireArray(const Json &object, std::string_view name)
{
    return toArray(requireMember(object, name), name);
}

std::int64_t intOr(const Json &object, std::string_view name, std::int64_t fallback)
{
    const Json *value = find(object, name);
    // Only absence selects the fallback: with a fallback of 5, a missing or null member gives 5, a
    // stored 0 gives 0, and "7" throws.
    return value && !value->is_null() ? toInt(*value, name) : fallback;
}

double realOr(const Json &object, std::string_view name, double fallback)
{
    const Json *value = find(object, name);
    return value && !value->is_null() ? toReal(*value, name) : fallback;
}

std::string stringOr(const Json &object, std::string_view name, std::string_view fallback)
{
    const Json *value = find(object, name);
    // Both branches end in a copy, so the result outlives the document and the fallback's text.
    return value && !value->is_null() ? toString(*value, name) : std::string(fallback);
}

bool boolOr(const Json &object, std::string_view name, bool fallback)
{
    const Json *value = find(object, name);
    return value && !value->is_null() ? toBool(*value, name) : fallback;
}

std::optional<std::int64_t> optionalInt(const Json &object, std::string_view name)
{
    const Json *value = find(object, name);
    // The empty result keeps absence apart from a stored 0, which intOr with a fallback of 0
    // cannot do.
    if (!value || value->is_null())
        return std::nullopt;
    return toInt(*value, name);
}

std::optional<std::string> optionalString(const Json &object, std::string_view name)
{
    const Json *value = find(object, name);
    if (!value || value->is_null())
        return std::nullopt;
    return toString(*value, name);
}

} // namespace nivora::json
