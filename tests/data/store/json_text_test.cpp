/*
 * Holds json_text::accept to the verdict of the JSON parser, first on a table of chosen texts and
 * then on thousands of randomly damaged copies of one record. The parser acts as the reference in
 * both, so a text that only one of them accepts fails the test. The last test covers the optional
 * second argument, through which accept reports where the members of the outermost object lie.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "data/store/json_text.h"
#include "engine/json_access.h"

using namespace nivora;

namespace {

bool parserAccepts(std::string_view text)
{
    // Passing both ends hands over the whole view, including a NUL byte and what follows it.
    return Json::accept(text.begin(), text.end());
}

struct Case {
    std::string text;
    bool valid;
};

// The check must judge every text as the parser does: the file's reader
// keeps what it accepts and the parser reads it later.
TEST(JsonTextTest, JudgesTextsAsTheParserDoes)
{
    using namespace std::string_literals;
    // Texts with a NUL byte need the s suffix, or the string would end there. The NUL after {}
    // follows a complete value, but in [1 it comes before the array is closed. Numbers must fit a
    // double: 300 nines do, 400 overflow, and a tiny fraction that rounds to zero is fine. The
    // 10000 brackets would expose a limit on nesting depth.
    const std::vector<Case> cases{
        {R"({"a":[1,-2.5,3e2,true,false,null,"x"],"b":{}})", true},
        {" \t\r\n{ \"a\" : [ ] , \"b\" : { } } \n", true},
        {"\"قصة واحدة\"", true},
        {R"("\u0041\n\t\"\\\/\b\f\r")", true},
        {R"("\ud83d\ude00")", true},
        {R"("\ud83d")", false},
        {R"("\ude00")", false},
        {R"("\ud83dx")", false},
        {R"("\ud83d\u0041")", false},
        {R"("\x")", false},
        {R"("\u12G4")", false},
        {"\"a\x01\"", false},
        {"\"a\x7f\"", true},
        {"\"\xc3\xa9\"", true},
        {"\"\xc3\"", false},
        {"\"\xc0\xaf\"", false},       // overlong
        {"\"\xe0\x9f\xbf\"", false},   // overlong
        {"\"\xed\xa0\x80\"", false},   // a surrogate in UTF-8
        {"\"\xf0\x9f\x98\x80\"", true},
        {"\"\xf4\x90\x80\x80\"", false}, // beyond U+10FFFF
        {"\"\xff\"", false},
        {"\xef\xbb\xbf{}", true},      // byte order mark
        {"\xef\xbb{}", false},
        {"{}\x00garbage"s, true},      // the parser stops at a NUL byte
        {"[1\x00]"s, false},
        {"", false},
        {"   ", false},
        {"{}{}", false},
        {"{} x", false},
        {"{,}", false},
        {R"({"a":1,})", false},
        {"[1,]", false},
        {"[1 2]", false},
        {R"({"a" 1})", false},
        {R"({1:2})", false},
        {"-", false},
        {"-0", true},
        {"01", false},
        {"1.", false},
        {".5", false},
        {"+1", false},
        {"1e", false},
        {"1e+", false},
        {"1E-7", true},
        {"1e308", true},
        {"1e309", false},
        {"-1e400", false},
        {std::string(300, '9'), true},
        {std::string(400, '9'), false},
        {"0." + std::string(400, '0') + "1", true},
        {"tru", false},
        {"truex", false},
        {"nul", false},
        {"[[[[[[[[[[]]]]]]]]]]", true},
        {std::string(10000, '[') + std::string(10000, ']'), true},
        {std::string(10000, '[') + std::string(9999, ']'), false},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(json_text::accept(c.text), c.valid) << c.text;
        // Tests the table rather than accept: a failure here means the expected verdict does not
        // match the parser.
        EXPECT_EQ(parserAccepts(c.text), c.valid) << "the case itself is wrong: " << c.text;
    }
}

TEST(JsonTextTest, AgreesWithTheParserOnDamagedRecords)
{
    const std::string record =
        R"({"id":"1718022896789012","name":"ختمة \ud83d\ude00 \"1\"","days":30,"deviation":-0.038646,)"
        R"("score":1.5e-05,"plan":{"levels":{"@":{"@juz":[{"index":1,"end":{"surah":2,"ayah":40}}]}}},)"
        R"("flags":[true,false,null],"progress":{"current_index":3,"completed_indexes":[0,1]}})";
    ASSERT_TRUE(json_text::accept(record));
    // The second part starts with a NUL byte, so its length of 18 is given; without it the string
    // would be empty. Its bytes include pieces of UTF-8 sequences, which can break or form
    // characters.
    const std::string alphabet = std::string("{}[]\",:\\/u0123456789abcdefEe.-+ \t\r\nxtrlsn")
                                 + std::string("\x00\x1f\x7f\xc3\xa9\xe0\xa0\xed\xa0\x80\xf0\x90\xf4\x8f\xef\xbb\xbf\xff", 18);
    // The fixed seed repeats the same edits on every run, so a failure can be reproduced.
    std::mt19937 random(20261215);
    int accepted = 0;
    for (int round = 0; round < 20000; ++round) {
        std::string text = record;
        const int edits = 1 + static_cast<int>(random() % 3);
        // An edit can leave the text empty, for instance a cut at position 0, and the remainder by
        // its size would then divide by zero.
        for (int e = 0; e < edits && !text.empty(); ++e) {
            const std::size_t at = random() % text.size();
            const char byte = alphabet[random() % alphabet.size()];
            switch (random() % 4) {
            case 0:
                text[at] = byte;
                break;
            case 1:
                text.insert(at, 1, byte);
                break;
            case 2:
                text.erase(at, 1);
                break;
            default:
                text.resize(at); // a write cut short
                break;
            }
        }
        const bool expected = parserAccepts(text);
        accepted += expected ? 1 : 0;
        ASSERT_EQ(json_text::accept(text), expected) << text;
    }
    // Without this, an accept that refused everything could pass the loop if no edited text were
    // valid.
    EXPECT_GT(accepted, 100); // the mutations left some texts valid
}

// Spans are byte offsets with the end excluded. They cover quotes and leave escapes unresolved,
// but not the spaces around a key or value. Members of nested objects, such as "c" and "d", are
// not listed.
TEST(JsonTextTest, GivesWhereTheMembersOfAnObjectLie)
{
    const std::string text = R"( {"a":1, "b" : {"c":[1,{"d":2}]} ,"pl\u0061n":"x","":[]})";
    std::vector<json_text::MemberSpan> members;
    ASSERT_TRUE(json_text::accept(text, &members));
    auto part = [&](std::uint32_t begin, std::uint32_t end) { return text.substr(begin, end - begin); };
    std::vector<std::pair<std::string, std::string>> found;
    for (const json_text::MemberSpan &member : members)
        found.emplace_back(part(member.keyBegin, member.keyEnd), part(member.valueBegin, member.valueEnd));
    EXPECT_EQ(found, (std::vector<std::pair<std::string, std::string>>{
                         {R"("a")", "1"}, {R"("b")", R"({"c":[1,{"d":2}]})"}, {R"("pl\u0061n")", R"("x")"}, {R"("")", "[]"}}));

    // The list still holds four members from the call above, so finding it empty shows that accept
    // clears it.
    EXPECT_TRUE(json_text::accept("[{\"a\":1}]", &members));
    EXPECT_TRUE(members.empty()); // an array has no members
    // The member "a" is complete before the error, yet a refused text must leave no members
    // behind.
    EXPECT_FALSE(json_text::accept(R"({"a":1,"b":})", &members));
    EXPECT_TRUE(members.empty());
}

} // namespace
