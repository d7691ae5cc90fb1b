/*
 * Covers verse references and ranges of verses: reading them from JSON, ordering them, and
 * recognising the whole Quran. References accept two spellings of their members and cut fractions,
 * and anything non-numeric is reported with the offending object in the message.
 */
#include <algorithm>
#include <vector>

#include <gtest/gtest.h>

#include "engine/documents/ayah_ref.h"
#include "engine/errors.h"

using namespace nivora;

struct RefCase {
    const char *json;
    AyahRef expected;
};

class AyahRefReading : public testing::TestWithParam<RefCase> {};

// A null "surah" counts as absent, so "sura" is used in its place and the third case gives 3:1.
// Fractions are cut, not rounded: 2.9 becomes 2.
TEST_P(AyahRefReading, ReadsEitherSpellingAndTruncates)
{
    EXPECT_EQ(AyahRef::fromJson(Json::parse(GetParam().json)), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Spellings, AyahRefReading,
                         testing::Values(RefCase{R"({"surah": 2, "ayah": 255})", {2, 255}},
                                         RefCase{R"({"sura": 2, "aya": 255})", {2, 255}},
                                         RefCase{R"({"surah": null, "sura": 3, "ayah": 1})", {3, 1}},
                                         RefCase{R"({"surah": 2.9, "ayah": 1})", {2, 1}},
                                         RefCase{R"({"surah": 114, "ayah": 6.0})", {114, 6}}));

TEST(AyahRef, NonNumericMembersAreInvalidReferences)
{
    for (const char *text : {R"({"surah": "2", "ayah": 1})", R"({"ayah": 1})", R"({"surah": 2, "ayah": true})"}) {
        const Json object = Json::parse(text);
        try {
            AyahRef::fromJson(object);
            // Reached only if nothing was thrown; it names the text that was wrongly accepted.
            FAIL() << text;
        } catch (const FormatError &error) {
            // The message ends with the object in its dumped form, so it is built from the parsed
            // value instead of the source text.
            EXPECT_EQ(std::string(error.what()), "Invalid ayah reference: " + object.dump());
        }
    }
}

// Both parts compare as numbers: 2:9 comes before 2:10, which a comparison of the key texts would
// reverse.
TEST(AyahRef, OrdersBySurahThenAyah)
{
    std::vector<AyahRef> refs{{3, 1}, {2, 10}, {2, 286}, {2, 9}};
    std::sort(refs.begin(), refs.end());
    EXPECT_EQ(refs, (std::vector<AyahRef>{{2, 9}, {2, 10}, {2, 286}, {3, 1}}));
    EXPECT_EQ(AyahRef({2, 255}).key(), "2:255");
}

// Both ends must match exactly; an end beyond 114:6 doesn't count as full either.
TEST(QuranRange, FullQuranIsExactlyFirstToLastVerse)
{
    EXPECT_TRUE((QuranRange{{1, 1}, {114, 6}}).isFullQuran());
    EXPECT_FALSE((QuranRange{{1, 1}, {114, 7}}).isFullQuran());
    EXPECT_FALSE((QuranRange{{1, 2}, {114, 6}}).isFullQuran());
}

TEST(QuranRange, JsonRoundTripAndObjectMembers)
{
    const QuranRange range{{2, 1}, {2, 286}};
    EXPECT_EQ(range.toJson().dump(), R"({"start":{"surah":2,"ayah":1},"end":{"surah":2,"ayah":286}})");
    EXPECT_EQ(QuranRange::fromJson(range.toJson()), range);
    // A range end has to be an object, so the pair [2, 1] is refused.
    EXPECT_THROW(QuranRange::fromJson(Json::parse(R"({"start": [2, 1], "end": {"surah": 2, "ayah": 3}})")),
                 JsonTypeError);
}
