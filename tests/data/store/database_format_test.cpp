/*
 * Checks the text form of stored records by passing strings straight to the format functions, with
 * no database open. Values go through encoding and back, finished lines are compared with their
 * exact text, and lines to be read are sorted into records, deletions, headers and damaged ones. A
 * line that was read carries its value as text, so the reading tests decode that text before
 * comparing it. The case tables feed the parameterized tests, and no state passes from one case to
 * another.
 */
#include <gtest/gtest.h>

#include "data/store/database_error.h"
#include "data/store/database_format.h"

using namespace nivora;
namespace format = nivora::database_format;

namespace {

// The value is parsed before use, so its spacing is free. The stored text is compared byte for
// byte and has to be compact, with the members in the order the value gives them.
struct Encoding {
    const char *value;
    const char *stored;
};

class ValueEncoding : public testing::TestWithParam<Encoding> {};

} // namespace

TEST_P(ValueEncoding, WrapsReservedObjectsAndReadsThemBackUnchanged)
{
    const Json value = Json::parse(GetParam().value);
    const std::string stored = format::encodeValue(value);
    EXPECT_EQ(stored, GetParam().stored);
    // Decoding has to undo the wrapping exactly, or a user's own object with an "@" name would
    // come back changed.
    EXPECT_EQ(format::decodeValue(stored), value);
}

// An object is wrapped when its single member has a name starting with "@"; two such members, or a
// plain string "@x", stay as they are. Wrapping applies at every depth: in {"@":{"@x":1}} the
// inner object becomes {"@":{"@x":1}}, and the outer one around it is then wrapped too, which
// gives three "@" levels before "@x".
INSTANTIATE_TEST_SUITE_P(
    Values, ValueEncoding,
    testing::Values(Encoding{R"({"b": 1, "a": [true, null, 1.5, "x"]})", R"({"b":1,"a":[true,null,1.5,"x"]})"},
                    Encoding{R"({"@x": 1})", R"({"@":{"@x":1}})"},
                    Encoding{R"({"@": 1})", R"({"@":{"@":1}})"},
                    Encoding{R"({"@": {"@x": 1}})", R"({"@":{"@":{"@":{"@x":1}}}})"},
                    Encoding{R"({"@x": 1, "@y": 2})", R"({"@x":1,"@y":2})"},
                    Encoding{R"({"levels": {"@juz": [{"level": "@juz"}]}})", R"({"levels":{"@":{"@juz":[{"level":"@juz"}]}}})"},
                    Encoding{R"({"@a": {"@b": [{"@c": null}]}})", R"({"@":{"@a":{"@":{"@b":[{"@":{"@c":null}}]}}}})"},
                    Encoding{R"({"@Timestamp": "2024-06-10T12:00:00Z"})", R"({"@":{"@Timestamp":"2024-06-10T12:00:00Z"}})"},
                    Encoding{R"([{"@x": {}}, {"x": "@"}, {}])", R"([{"@":{"@x":{}}},{"x":"@"},{}])"},
                    Encoding{R"("@x")", R"("@x")"}));

TEST(ValueEncoding, ForeignReservedObjectsAreHandedOverAsStored)
{
    EXPECT_EQ(format::decodeValue(R"({"@Blob":"AAE="})"), Json::parse(R"({"@Blob":"AAE="})"));
    // The wrapper may hold an array as well, and the objects inside that array are unwrapped in
    // turn.
    EXPECT_EQ(format::decodeValue(R"({"v":{"@":[{"@":{"@x":2}}]}})"), Json::parse(R"({"v":[{"@x":2}]})"));
    EXPECT_EQ(format::decodeValue(R"({"\u0040":{"@x":1}})"), Json::parse(R"({"@x":1})"));
    EXPECT_THROW(format::decodeValue(R"({"v":)"), FormatError);
}

TEST(RecordLines, AreCompactWithTheirMembersInOrder)
{
    EXPECT_EQ(format::recordLine(RecordKey("session"), "meta", R"({"a":1})"),
              R"({"key":"session","store":"meta","value":{"a":1}})");
    // A key made of digits stays a quoted string, which keeps it apart from the integer key
    // written without quotes below.
    EXPECT_EQ(format::deletionLine(RecordKey("17"), "plans"), R"({"key":"17","deleted":true,"store":"plans"})");
    // Records of the store "_main" leave the store member out; reading a line without one gives
    // "_main" again.
    EXPECT_EQ(format::recordLine(RecordKey(std::int64_t(5)), "_main", "true"), R"({"key":5,"value":true})");
    // The line feed in the key is escaped, so the record still takes up a single line of the file.
    EXPECT_EQ(format::deletionLine(RecordKey("q\"\n"), "_main"), R"({"key":"q\"\n","deleted":true})");
    EXPECT_EQ(format::header(1).dump(), R"({"version":1,"kestrum":1})");
}

namespace {

// The defaults let header and damaged cases give just a text and a kind. A null value skips the
// value check, as deletions need.
struct LineCase {
    const char *text;
    format::Line::Kind kind;
    RecordKey key = RecordKey(std::string());
    const char *store = "";
    const char *value = nullptr; // as JSON, compared after decoding
};

class LineReading : public testing::TestWithParam<LineCase> {};

} // namespace

TEST_P(LineReading, ClassifiesLaterLines)
{
    const LineCase &c = GetParam();
    const format::Line line = format::readLine(c.text, false);
    // Stops here on a wrong kind, since the key, store and value say nothing useful then.
    ASSERT_EQ(line.kind, c.kind) << c.text;
    if (c.kind == format::Line::record || c.kind == format::Line::deletion) {
        EXPECT_EQ(line.key, c.key);
        EXPECT_EQ(line.store, c.store);
    }
    if (c.value) {
        EXPECT_EQ(format::decodeValue(line.valueText), Json::parse(c.value)) << line.valueText;
    }
}

// Members may come in any order and unknown ones are ignored. A deleted member that is true
// outweighs a value beside it, while false with no value leaves a damaged line. Keys are strings
// or integers, so 1.5 is refused. One closing brace too few or too many damages the line, even
// where the value itself looks complete.
INSTANTIATE_TEST_SUITE_P(
    Lines, LineReading,
    testing::Values(
        LineCase{R"({"key":"session","store":"meta","value":{"n":1}})", format::Line::record, RecordKey("session"), "meta", R"({"n":1})"},
        LineCase{R"({ "store" : "meta", "value" : { "n" : 1 }, "key" : "session" })", format::Line::record, RecordKey("session"), "meta", R"({"n":1})"},
        LineCase{R"({"key":"a\"b","store":"s\u0041","value":"x"})", format::Line::record, RecordKey("a\"b"), "sA", R"("x")"},
        LineCase{R"({"key":-42,"value":null})", format::Line::record, RecordKey(std::int64_t(-42)), "_main", "null"},
        LineCase{R"({"key":"p","store":"plans","value":{"@":{"@juz":[]}}})", format::Line::record, RecordKey("p"), "plans", R"({"@juz":[]})"},
        LineCase{R"({"key":"p","deleted":true,"store":"plans"})", format::Line::deletion, RecordKey("p"), "plans"},
        LineCase{R"({"key":"p","store":"plans","deleted":true,"value":1})", format::Line::deletion, RecordKey("p"), "plans"},
        LineCase{R"({"key":"p","store":"plans","value":1,"extra":{}})", format::Line::record, RecordKey("p"), "plans", "1"},
        LineCase{R"({"version":2,"kestrum":1})", format::Line::header},
        LineCase{R"({"key":"p","store":"plans"})", format::Line::damaged},
        LineCase{R"({"key":"p","deleted":false,"store":"plans"})", format::Line::damaged},
        LineCase{R"({"key":1.5,"value":1})", format::Line::damaged},
        LineCase{R"({"key":"p","store":7,"value":1})", format::Line::damaged},
        LineCase{R"({"kind":"other"})", format::Line::damaged},
        LineCase{R"({"key":"p","store":"plans","value":{"n":1})", format::Line::damaged},
        LineCase{R"({"key":"p","store":"plans","value":{"n":1}}})", format::Line::damaged},
        LineCase{"{\"key\":\"p\",\"store\":\"plans\",\"value\":{\"n\":\"\xD8\"}}", format::Line::damaged}, // not UTF-8
        LineCase{"", format::Line::damaged}));

// The same record text that is accepted on a later line is damaged on the first one. A header
// needs a version that is a number: the string "1" does not count, nor does a line without a
// version.
TEST(LineReading, TheFirstLineIsAHeaderOrNothing)
{
    EXPECT_EQ(format::readLine(R"({"version":1,"kestrum":1})", true).kind, format::Line::header);
    EXPECT_EQ(format::readLine(R"({"kestrum":1})", true).kind, format::Line::damaged);
    EXPECT_EQ(format::readLine(R"({"version":"1"})", true).kind, format::Line::damaged);
    EXPECT_EQ(format::readLine(R"({"key":"a","store":"s","value":1})", true).kind, format::Line::damaged);
}

namespace {

struct SurrogateCase {
    const char *text;
    RecordKey key;
    const char *value; // as JSON
};

class LoneSurrogates : public testing::TestWithParam<SurrogateCase> {};

} // namespace

// JSON lets a string escape half of a surrogate pair on its own; another
// writer may have cut a name in the middle of an emoji. Such a line is read
// with U+FFFD in place of each lone half.
TEST_P(LoneSurrogates, AreReadAsReplacementCharacters)
{
    const SurrogateCase &c = GetParam();
    const format::Line line = format::readLine(c.text, false);
    ASSERT_EQ(line.kind, format::Line::record) << c.text;
    EXPECT_EQ(line.key, c.key);
    EXPECT_EQ(line.store, "plans");
    EXPECT_EQ(format::decodeValue(line.valueText), Json::parse(c.value)) << line.valueText;
}

INSTANTIATE_TEST_SUITE_P(
    Lines, LoneSurrogates,
    testing::Values(
        SurrogateCase{R"({"key":"p","store":"plans","value":{"name":"a\ud83d"}})", RecordKey("p"), R"({"name":"a\ufffd"})"},
        SurrogateCase{R"({"key":"p","store":"plans","value":{"name":"\udc00b"}})", RecordKey("p"), R"({"name":"\ufffdb"})"},
        SurrogateCase{R"({"key":"p","store":"plans","value":["\uD83D\u0041\ud83d\ud83d\ude00"]})", RecordKey("p"),
                      R"(["\ufffdA\ufffd\ud83d\ude00"])"},
        SurrogateCase{R"({"key":"p","store":"plans","value":"\ud83d\ude00\\ud83d"})", RecordKey("p"), R"("\ud83d\ude00\\ud83d")"},
        SurrogateCase{R"({"key":"\ud800","store":"plans","value":1})", RecordKey("\xEF\xBF\xBD"), "1"},
        SurrogateCase{R"({ "value" : "\ud83d", "key" : "p", "store" : "plans" })", RecordKey("p"), R"("\ufffd")"},
        SurrogateCase{R"({"key":"p","store":"plans","value":"x\ud83d"})", RecordKey("p"), R"("x\ufffd")"}));

TEST(LineReading, AJsonValueThatIsNotAnObjectIsADamagedLine)
{
    for (const char *text : {"[1,2]", "17", R"("text")", "null"}) {
        // The position in the file makes no difference here: valid JSON of another type is damaged
        // on the first line and later, yet it is still reported as holding data.
        for (const bool first : {false, true}) {
            const format::Line line = format::readLine(text, first);
            EXPECT_EQ(line.kind, format::Line::damaged) << text;
            EXPECT_TRUE(line.holdsData) << text;
        }
    }
}
