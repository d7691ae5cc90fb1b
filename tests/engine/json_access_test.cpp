/*
 * Pins down how the json helpers turn text and members into values or exceptions: FormatError for
 * text that cannot be parsed, JsonTypeError for a value of the wrong kind. The accessor tests
 * build their objects with Json::parse, while the parsing tests go through json::parse, whose
 * second argument comes back in the message. The last two tests hold both sides of the 512-level
 * nesting limit.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/errors.h"
#include "engine/json_access.h"
#include "engine/nesting_fixture.h"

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
    // The fallback covers a missing or null member only; a member that is present with the wrong
    // type still throws, even a string of digits.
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
    EXPECT_THROW(json::parse("[1e999]", "request"), FormatError);
}

TEST(JsonAccess, HugeNumbersDoNotOverflow)
{
    const Json object = Json::parse(R"({"a": 1e300})");
    // 1e300 is a finite double but far outside the 64-bit range, where a cast to an integer would
    // be undefined behaviour, so the range has to be checked before converting.
    EXPECT_THROW(json::requireInt(object, "a"), JsonTypeError);
}

namespace {

struct NestingCase {
    const char *name;
    std::string text;
};

std::string parseFailure(const std::string &text)
{
    try {
        json::parse(text, "request");
    } catch (const FormatError &error) {
        return error.what();
    }
    return "no failure";
}

} // namespace

// The library's parser recurses; text it would read past the stack must be
// refused before it gets there, wherever the reader in front of it declines.
TEST(JsonAccess, TextNestedTooDeeplyIsAFormatErrorNotACrash)
{
    const std::vector<NestingCase> cases{
        {"deep member before another", test::deeplyNestedObject(test::kHostileDepth)},
        {"deep arrays", test::nestedArrays(test::kHostileDepth)},
        {"one level too deep", test::nestedArrays(513)},
        {"deep after a byte order mark", "\xEF\xBB\xBF" + test::nestedArrays(600)},
        {"deep after a repeated member", R"({"a":{"x":1,"x":2},"b":)" + test::nestedArrays(test::kHostileDepth) + "}"},
        {"deep and cut short", std::string(test::kHostileDepth, '[')},
    };
    for (const NestingCase &c : cases) {
        // The text cut short has no closing brackets at all, yet it must report the depth and not
        // the syntax error.
        EXPECT_EQ(parseFailure(c.text),
                  "Invalid JSON in request: the value is nested too deeply (more than 512 levels)")
            << c.name;
        EXPECT_TRUE(json::nestsTooDeeply(c.text)) << c.name;
    }
}

TEST(JsonAccess, NestingUpToTheLimitIsRead)
{
    EXPECT_EQ(json::parse(test::nestedArrays(512), "request").dump(), test::nestedArrays(512));
    // Also where the library's parser reads it (the reader declines a
    // repeated member name).
    const std::string repeated = R"({"x":1,"x":)" + test::nestedArrays(511) + "}";
    // The object is one level and the arrays 511, which gives exactly 512; the later of the two
    // values is kept.
    EXPECT_EQ(json::parse(repeated, "request")["x"].dump(), test::nestedArrays(511));
    // Brackets inside strings do not nest.
    const std::string inString = "[\"" + std::string(2000, '[') + "\\\"{\"]";
    EXPECT_FALSE(json::nestsTooDeeply(inString));
    // 2000 brackets, one escaped quote and one brace make 2002 characters.
    EXPECT_EQ(json::parse(inString, "request")[0].get<std::string>().size(), 2002u);
}
