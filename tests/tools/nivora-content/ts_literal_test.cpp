/*
 * Extracts a named exported array from TypeScript source text and compares it with JSON. The
 * accepted cases show how much surrounding syntax is skipped, and the refused ones show that
 * unsupported input ends in FormatError instead of a guess.
 */
#include <gtest/gtest.h>

#include "engine/errors.h"
#include "ts_literal.h"

namespace nivora::content {
namespace {

TEST(TsLiteral, ReadsNumbersStringsBooleansAndNestedArrays)
{
    // Combines an import, both comment styles, a type with its own comma and number, rows of
    // unequal length and trailing commas. Two arrays are present, so the name must select the
    // right one.
    const std::string source = R"(import type { X } from "./x"
// a comment
export const Other = [9]
export const Records: FixedArray<Info, 3> = [
  [-1, 1, "", false], /* placeholder */
  [8, 286, "البَقَرَة", true],
  ["Al-An'aam", "say \"hi\""],
] as const
)";
    const Json value = readTsConstArray(source, "Records");
    ASSERT_EQ(value.size(), 3u);
    EXPECT_EQ(value[0], Json::parse(R"([-1, 1, "", false])"));
    EXPECT_EQ(value[1][2], "البَقَرَة");
    EXPECT_EQ(value[1][3], true);
    EXPECT_EQ(value[2][0], "Al-An'aam");
    EXPECT_EQ(value[2][1], "say \"hi\"");
    EXPECT_EQ(readTsConstArray(source, "Other"), Json::parse("[9]"));
}

TEST(TsLiteral, TakesTheLiteralAfterATypeWithBrackets)
{
    // The empty brackets belong to the type. Taking the first bracket after the name would give an
    // empty array.
    EXPECT_EQ(readTsConstArray("export const L: AyahId[] = [0, 1, 2] as const", "L"), Json::parse("[0,1,2]"));
}

TEST(TsLiteral, RefusesWhatItDoesNotUnderstand)
{
    // Besides unsupported literals and unclosed text, the list covers the lookup: a name declared
    // twice, a name that is only the beginning of a longer one, and a constant that is not
    // exported.
    const struct {
        const char *source;
        const char *name;
    } cases[] = {
        {"export const L = [1.5]", "L"},
        {"export const L = [1e3]", "L"},
        {"export const L = [0x10]", "L"},
        {"export const L = [someName]", "L"},
        {"export const L = ['single']", "L"},
        {"export const L = [1, 2", "L"},
        {"export const L = [\"open]", "L"},
        {"export const L = [1]\nexport const L = [2]", "L"},
        {"export const Longer = [1]", "L"},
        {"const L = [1]", "L"},
    };
    for (const auto &c : cases)
        EXPECT_THROW(readTsConstArray(c.source, c.name), FormatError) << c.source;
}

} // namespace
} // namespace nivora::content
