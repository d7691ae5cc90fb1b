/*
 * Checks how the json helpers read members of a parsed object: a value converts, takes a fallback
 * when missing or null, or ends in JsonTypeError or FormatError.
 */
#include <gtest/gtest.h>

#include "engine/errors.h"
#include "engine/json_access.h"

using namespace nivora;

TEST(JsonAccess, NumbersAreTruncatedTowardZero)
{
    const Json object = Json::parse(R"({"a": 2.9, "b": -2.9, "c": 7})");
    EXPECT_EQ(json::requireInt(object, "a"), 2);
    EXPECT_EQ(json::requireInt(object, "b"), -2);
    EXPECT_EQ(json::requireInt(object, "c"), 7);
}

TEST(JsonAccess, WrongTypeNamesTheMember)
{
    const Json object = Json::parse(R"({"levels": "30"})");
    try {
        json::requireArray(object, "levels");
        FAIL() << "expected a type error";
    } catch (const JsonTypeError &error) {
        EXPECT_STREQ(error.what(), "Expected an array for levels, found a string");
    }
    // A fallback covers absence, not a wrong type: the string "30" is neither converted to 30 nor
    // replaced by 0.
    EXPECT_THROW(json::intOr(object, "levels", 0), JsonTypeError);
}

TEST(JsonAccess, MissingAndNullTakeTheFallback)
{
    const Json object = Json::parse(R"({"a": null})");
    EXPECT_EQ(json::intOr(object, "a", 5), 5);
    EXPECT_EQ(json::stringOr(object, "b", "x"), "x");
    EXPECT_FALSE(json::optionalString(object, "a").has_value());
    EXPECT_THROW(json::requireString(object, "a"), JsonTypeError);
}

TEST(JsonAccess, MalformedTextIsAFormatError)
{
    EXPECT_THROW(json::parse("{", "request"), FormatError);
    EXPECT_THROW(json::parseObject("[1]", "request"), JsonTypeError);
    // The grammar is fine here, but 1e999 exceeds a double, so a number out of range must end in
    // the same error as broken syntax.
    EXPECT_THROW(json::parse("[1e999]", "request"), FormatError);
}

TEST(JsonAccess, HugeNumbersDoNotOverflow)
{
    const Json object = Json::parse(R"({"a": 1e300})");
    // 1e300 is a finite double far outside the integer types; casting it would be undefined
    // behaviour, so the range must be checked first.
    EXPECT_THROW(json::requireInt(object, "a"), JsonTypeError);
}
