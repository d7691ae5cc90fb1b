#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "engine/errors.h"
#include "engine/json_reader.h"
#include "support/content_payload.h"
#include "support/mutations/byte_mutations.h"
#include "support/test_paths.h"

using namespace nivora;
using namespace std::string_literals;

namespace {

Json libraryParse(std::string_view text)
{
    return Json::parse(text.begin(), text.end());
}

bool libraryAccepts(std::string_view text)
{
    return Json::accept(text.begin(), text.end());
}

// Equal as documents and also in what the library's equality overlooks:
// the kind of each number (1, 1u and 1.0 compare equal), the bits of each
// double (0.0 and -0.0) and the order of members.
testing::AssertionResult sameDocument(const Json &read, const Json &expected, const std::string &where = "$")
{
    if (read.type() != expected.type())
        return testing::AssertionFailure() << where << ": " << read.type_name() << " " << read.dump() << " against "
                                           << expected.type_name() << " " << expected.dump();
    switch (expected.type()) {
    case Json::value_t::object: {
        if (read.size() != expected.size())
            return testing::AssertionFailure() << where << ": " << read.size() << " members against "
                                               << expected.size();
        // Both objects are walked in step, so the same members in another order fail at the first
        // differing name. The size check above keeps this iterator from running past its end.
        auto it = read.items().begin();
        for (const auto &member : expected.items()) {
            if (it.key() != member.key())
                return testing::AssertionFailure() << where << ": member " << it.key() << " against " << member.key();
            if (auto result = sameDocument(it.value(), member.value(), where + "." + member.key()); !result)
                return result;
            ++it;
        }
        return testing::AssertionSuccess();
    }
    case Json::value_t::array:
        if (read.size() != expected.size())
            return testing::AssertionFailure() << where << ": " << read.size() << " elements against "
                                               << expected.size();
        for (std::size_t i = 0; i < expected.size(); ++i) {
            // The path grows with the recursion, so a mismatch deep inside is reported as, for
            // example, $.plan.flags[2]; the first difference ends the walk.
            if (auto result = sameDocument(read[i], expected[i], where + "[" + std::to_string(i) + "]"); !result)
                return result;
        }
        return testing::AssertionSuccess();
    case Json::value_t::number_float:
        if (std::bit_cast<std::uint64_t>(read.get<double>()) != std::bit_cast<std::uint64_t>(expected.get<double>()))
            return testing::AssertionFailure() << where << ": " << read.dump() << " against " << expected.dump();
        return testing::AssertionSuccess();
    // Null, booleans, strings and both integer kinds land here. Plain equality is enough for them
    // because the types were already found equal.
    default:
        if (read != expected)
            return testing::AssertionFailure() << where << ": " << read.dump() << " against " << expected.dump();
        return testing::AssertionSuccess();
    }
}

// What the reader makes of `text` must be what the library makes of it;
// a text the library refuses must be declined.
testing::AssertionResult agreesWithLibrary(const std::string &text, bool *readItself = nullptr)
{
    const std::optional<Json> read = json::readDocument(text);
    // Set before any return, so the caller learns of a decline even when the result is a success.
    if (readItself)
        *readItself = read.has_value();
    if (!libraryAccepts(text)) {
        if (read)
            return testing::AssertionFailure() << "read a text the library refuses: " << text;
        return testing::AssertionSuccess();
    }
    // A decline is no disagreement, because json::parse can still answer such a text. A reader
    // that declined everything would therefore pass this function.
    if (!read)
        return testing::AssertionSuccess();
    // Streaming onto the result appends the text and leaves success or failure as it was.
    return sameDocument(*read, libraryParse(text)) << " in " << text;
}

TEST(JsonReaderTest, ReadsDocumentsAsTheLibraryDoes)
{
    // The three zeros in the first text differ in kind: 0 is unsigned, -0 is a signed integer and
    // -0.0 is a double with its sign bit set. The next two texts sit on the limits of 64-bit
    // integers and of doubles, down to the smallest subnormal. The last one nests 512 arrays, the
    // deepest case read here; 513 is declined in the next test.
    const std::vector<std::string> texts{
        R"({"b":1,"a":[1,-2,3.5,-0,-0.0,0,1E2,1e-7,0.1,2.5e+3,123456789012345678],"c":{"d":null,"e":true,"f":false}})",
        R"([18446744073709551615,-9223372036854775808,9223372036854775807,9223372036854775808])",
        R"([1.7976931348623157e308,2.2250738585072014e-308,0.30000000000000004,1e23,4.9e-324])",
        " \t\r\n{ \"a\" : [ ] , \"b\" : { } } \n",
        R"("\u0041\n\t\"\\\/\b\f\r")",
        R"("\ud83d\ude00 \u00e9\u0627\uFFFF")",
        R"(["\u0000", "a\u0000b"])",
        "\"قصة واحدة \xf0\x9f\x98\x80 \x7f\"",
        R"({"":"","  ":" "})",
        "[]",
        "{}",
        "0",
        "-1",
        "true",
        "null",
        std::string(512, '[') + std::string(512, ']'),
    };
    for (const std::string &text : texts) {
        bool readItself = false;
        EXPECT_TRUE(agreesWithLibrary(text, &readItself));
        // Needed beside the agreement check, which a declined text would pass as well.
        EXPECT_TRUE(readItself) << "declined: " << text;
    }
}

// Texts the reader leaves to the library: errors, and the rare cases whose
// reading the library decides. Through json::parse they come out as the
// library makes them.
TEST(JsonReaderTest, LeavesTheRareCasesAndEveryErrorToTheLibrary)
{
    std::string manyMembers = "{";
    for (int i = 0; i < 40; ++i)
        manyMembers += "\"m" + std::to_string(i) + "\":" + std::to_string(i) + ",";
    manyMembers += "\"m17\":\"again\"}";
    const std::vector<std::string> texts{
        R"({"a":1,"b":2,"a":3})", // repeated names: the last value, in the first place
        manyMembers,
        "18446744073709551616", // beyond 64 bits: a double
        "-9223372036854775809",
        "1e-400", // below the smallest double: zero
        "\xef\xbb\xbf{\"a\":1}", // byte order mark
        "{\"a\":1}\0trailing"s, // the library stops at a NUL byte
        // nesting up to the limit behind a repeated name (deeper nesting is
        // refused before the library sees it: JsonAccess tests)
        "{\"a\":1,\"a\":" + std::string(511, '[') + std::string(511, ']') + "}",
    };
    for (const std::string &text : texts) {
        ASSERT_TRUE(libraryAccepts(text)) << "the case itself is wrong: " << text;
        EXPECT_FALSE(json::readDocument(text).has_value()) << text;
        EXPECT_TRUE(sameDocument(json::parse(text, "a test"), libraryParse(text))) << text;
    }

    const std::vector<std::string> malformed{
        "", "   ", "{}{}", "{} x", "{,}", R"({"a":1,})", "[1,]", "[1 2]", R"({"a" 1})", R"({1:2})",
        "-", "01", "1.", ".5", "+1", "1e", "1e+", "1e400", "tru", "truex", "nul",
        R"("\ud83d")", R"("\ude00")", R"("\ud83d\u0041")", R"("\x")", R"("\u12G4")", "\"a\x01\"",
        "\"\xc3\"", "\"\xc0\xaf\"", "\"\xed\xa0\x80\"", "\"\xf4\x90\x80\x80\"", "\"\xff\"", "[1\x00]"s,
        std::string(512, '[') + std::string(511, ']'),
    };
    for (const std::string &text : malformed) {
        ASSERT_FALSE(libraryAccepts(text)) << "the case itself is wrong: " << text;
        EXPECT_FALSE(json::readDocument(text).has_value()) << text;
        std::string libraryMessage;
        try {
            libraryParse(text);
        } catch (const nlohmann::json::exception &error) {
            libraryMessage = error.what();
        }
        try {
            json::parse(text, "a test");
            ADD_FAILURE() << "parsed: " << text;
        } catch (const FormatError &error) {
            EXPECT_EQ(error.what(), "Invalid JSON in a test: " + libraryMessage);
        }
    }
}

// Strings are scanned eight bytes at a time: the first byte that is not
// plain text must be found wherever it falls in a word, also when more of
// them follow in the same word.
TEST(JsonReaderTest, FindsWhereAStringsPlainTextEndsAtEveryPlace)
{
    // What follows the plain run inside the string; the last two are errors.
    const std::vector<std::string> specials{"", "\\n", "\\\"\\\\", "\xc3\xa9", "\xd8\xa7\xd8\xa8", "\x7f", "\x01", "\xff"};
    int read = 0;
    // Counted from the start of the run, lengths 0 to 7 and 8 to 15 put the special byte at each
    // offset of a first and a second word; 16 and 17 reach into a third.
    for (int plain = 0; plain <= 17; ++plain) {
        for (const std::string &special : specials) {
            for (const std::string &tail : {std::string(), std::string("bcdefghij")}) {
                const std::string text =
                    "[\"" + std::string(static_cast<std::size_t>(plain), 'a') + special + tail + "\",\"x\"]";
                bool readItself = false;
                EXPECT_TRUE(agreesWithLibrary(text, &readItself));
                read += readItself ? 1 : 0;
            }
        }
    }
    // 18 run lengths, 6 valid specials and 2 tails make 216. The byte 0x7f is among the valid
    // ones, since JSON forbids raw control characters only below 0x20.
    EXPECT_EQ(read, 18 * 6 * 2); // every valid text
}

TEST(JsonReaderTest, ReadsEveryDocumentOfTheContentPackageItself)
{
    int documents = 0;
    for (const auto &entry : std::filesystem::directory_iterator(test::bundledQuranDirectory())) {
        const std::string name = entry.path().filename().string();
        std::string text;
        if (name.ends_with(".json.gz"))
            text = test::gunzip(test::readFile(entry.path()));
        else if (name.ends_with(".json"))
            text = test::readFile(entry.path());
        else
            continue;
        const std::optional<Json> read = json::readDocument(text);
        ASSERT_TRUE(read.has_value()) << name;
        EXPECT_TRUE(sameDocument(*read, libraryParse(text))) << name;
        ++documents;
    }
    // Without a lower bound the test would pass on a directory in which no name matched.
    EXPECT_GE(documents, 12);
}

TEST(JsonReaderTest, AgreesWithTheLibraryOnDamagedDocuments)
{
    const std::string document =
        R"({"id":"1718022896789012","name":"ختمة \ud83d\ude00 \"1\"","days":30,"deviation":-0.038646,)"
        R"("score":1.5e-05,"big":18446744073709551615,"plan":{"levels":{"@":{"@juz":[{"index":1,)"
        R"("end":{"surah":2,"ayah":40}}]}}},"flags":[true,false,null],"tab":"a\tb\u0627",)"
        R"("progress":{"current_index":3,"completed_indexes":[0,1,-0,0.5,1e2]}})";
    ASSERT_TRUE(json::readDocument(document).has_value());
    test::ByteMutator mutator(20261215);
    int read = 0;
    for (int round = 0; round < 20000; ++round) {
        // Each round damages the intact document again, so changes do not pile up from one round
        // to the next.
        const std::string text = mutator.mutate(document);
        bool readItself = false;
        ASSERT_TRUE(agreesWithLibrary(text, &readItself));
        read += readItself ? 1 : 0;
    }
    // This rules out a reader that passes the loop by declining nearly everything.
    EXPECT_GT(read, 1000); // the mutations left many texts readable
}

TEST(JsonReaderTest, ReadsNumbersToTheSameBits)
{
    std::mt19937_64 random(1446);
    std::vector<std::string> texts;
    // The longest output is "%.6f" of a huge negative double: a sign, 309 digits, a point and 6
    // decimals, 317 characters, which fits with its terminator.
    char buffer[512];
    for (int i = 0; i < 20000; ++i) {
        // Random bits spread the values over the whole exponent range, subnormals included. About
        // one pattern in 2048 is an infinity or NaN, which JSON cannot write, and is skipped.
        const double value = std::bit_cast<double>(random());
        if (!std::isfinite(value))
            continue;
        for (const char *format : {"%.17g", "%.6f", "%g", "%.3e"}) {
            std::snprintf(buffer, sizeof buffer, format, value);
            texts.emplace_back(buffer);
        }
        // Gives -1000.000 to 999.999 in steps of a thousandth, magnitudes that random bit patterns
        // rarely produce.
        const double everyday = static_cast<double>(random() % 2000000) / 1000.0 - 1000.0;
        std::snprintf(buffer, sizeof buffer, "%.6f", everyday);
        texts.emplace_back(buffer);
        // The cast reinterprets half of the random values as negative, while the next line draws a
        // new value and keeps it unsigned.
        texts.push_back(std::to_string(static_cast<std::int64_t>(random())));
        texts.push_back(std::to_string(random()));
    }
    int read = 0;
    for (const std::string &text : texts) {
        bool readItself = false;
        ASSERT_TRUE(agreesWithLibrary("[" + text + "]", &readItself));
        read += readItself ? 1 : 0;
    }
    // Only numbers beyond a double's range (or below its smallest) are declined.
    EXPECT_GT(read, static_cast<int>(texts.size() * 9 / 10));
}

} // namespace
