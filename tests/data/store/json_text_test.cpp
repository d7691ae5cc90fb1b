/*
 * Compares the verdicts of json_text::accept with those of the parser behind Json::accept, then
 * follows the refusal of deep nesting up into stored records. Fixed texts and randomly damaged
 * ones go to both judges, which must agree. Further tests look at the member positions that accept
 * reports and at its nesting limit, the point where it is stricter than the parser. The last two
 * tests put values nested past that limit into a database file and into a stored plan document,
 * and expect a skipped record or a FormatError.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <QDir>
#include <QTemporaryDir>

#include "data/store/database_format.h"
#include "data/store/json_text.h"
#include "data/store/local_store.h"
#include "engine/errors.h"
#include "engine/json_access.h"
#include "engine/nesting_fixture.h"
#include "store_test_support.h"
#include "support/qt/wait_for_task.h"

using namespace nivora;

namespace {

// Asks the parser for a verdict without building a value and without an exception on bad input.
// The iterators span the whole view, so NUL bytes inside the text reach the parser as well.
bool parserAccepts(std::string_view text)
{
    return Json::accept(text.begin(), text.end());
}

// One text with the verdict that both judges must give.
struct Case {
    std::string text;
    bool valid;
};

// The check must judge every text as the parser does: the file's reader
// keeps what it accepts and the parser reads it later.
TEST(JsonTextTest, JudgesTextsAsTheParserDoes)
{
    using namespace std::string_literals;
    // The s suffix on the texts with a NUL byte keeps their full length; as a plain literal, the
    // garbage after {} would be lost and the case would test {} alone. The long numbers probe the
    // range of a double: 300 nines still fit, 400 nines and 1e309 overflow and are refused, while
    // a fraction too small to represent is accepted.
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
        // deeper nesting is refused although the parser accepts it (below)
        {std::string(512, '[') + std::string(512, ']'), true},
        {std::string(512, '[') + std::string(511, ']'), false},
    };
    // The second check guards the table itself: a wrong verdict in it shows up as a disagreement
    // with the parser, not just as a failure of accept.
    for (const Case &c : cases) {
        EXPECT_EQ(json_text::accept(c.text), c.valid) << c.text;
        EXPECT_EQ(parserAccepts(c.text), c.valid) << "the case itself is wrong: " << c.text;
    }
}

// The fixed seed and the plain remainders make the same damaged texts on each run, so a failure
// can be repeated. At most three edits of one byte cannot bring this shallow record near the
// nesting limit, so full agreement may be demanded here.
TEST(JsonTextTest, AgreesWithTheParserOnDamagedRecords)
{
    // The record mixes what a scanner can get wrong after damage: a surrogate pair, escaped
    // quotes, multi-byte letters, negative and exponent numbers, literals and nested containers.
    const std::string record =
        R"({"id":"1718022896789012","name":"ختمة \ud83d\ude00 \"1\"","days":30,"deviation":-0.038646,)"
        R"("score":1.5e-05,"plan":{"levels":{"@":{"@juz":[{"index":1,"end":{"surah":2,"ayah":40}}]}}},)"
        R"("flags":[true,false,null],"progress":{"current_index":3,"completed_indexes":[0,1]}})";
    ASSERT_TRUE(json_text::accept(record));
    // The second part starts with a NUL byte, so its length of 18 is given; without it the string
    // would end at once and no control or non-ASCII byte would be drawn.
    const std::string alphabet = std::string("{}[]\",:\\/u0123456789abcdefEe.-+ \t\r\nxtrlsn")
                                 + std::string("\x00\x1f\x7f\xc3\xa9\xe0\xa0\xed\xa0\x80\xf0\x90\xf4\x8f\xef\xbb\xbf\xff", 18);
    std::mt19937 random(20261215);
    int accepted = 0;
    for (int round = 0; round < 20000; ++round) {
        std::string text = record;
        const int edits = 1 + static_cast<int>(random() % 3);
        // A cut at position 0 leaves the text empty, and the remainder by its size would then
        // divide by zero, so the edits stop there.
        for (int e = 0; e < edits && !text.empty(); ++e) {
            // The position is below the size, which makes it valid for overwriting and erasing; an
            // insertion therefore lands before an existing byte, not after the last one.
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
    // Without enough valid texts, a check that refused everything would pass the loop too.
    EXPECT_GT(accepted, 100); // the mutations left some texts valid
}

TEST(JsonTextTest, GivesWhereTheMembersOfAnObjectLie)
{
    // Spaces around keys and values, an escaped letter in a key, an empty key and nested objects
    // are all here, to show what the positions include and what they leave out.
    const std::string text = R"( {"a":1, "b" : {"c":[1,{"d":2}]} ,"pl\u0061n":"x","":[]})";
    std::vector<json_text::MemberSpan> members;
    ASSERT_TRUE(json_text::accept(text, &members));
    auto part = [&](std::uint32_t begin, std::uint32_t end) { return text.substr(begin, end - begin); };
    std::vector<std::pair<std::string, std::string>> found;
    for (const json_text::MemberSpan &member : members)
        found.emplace_back(part(member.keyBegin, member.keyEnd), part(member.valueBegin, member.valueEnd));
    // Members come in the order of the text, and those of the nested objects, c and d, are not
    // listed.
    EXPECT_EQ(found, (std::vector<std::pair<std::string, std::string>>{
                         {R"("a")", "1"}, {R"("b")", R"({"c":[1,{"d":2}]})"}, {R"("pl\u0061n")", R"("x")"}, {R"("")", "[]"}}));

    // The vector still holds four spans from the call above, so finding it empty proves that
    // accept clears it.
    EXPECT_TRUE(json_text::accept("[{\"a\":1}]", &members));
    EXPECT_TRUE(members.empty()); // an array has no members
    // Member a is complete before the error at b is met; its span must not survive the refusal.
    EXPECT_FALSE(json_text::accept(R"({"a":1,"b":})", &members));
    EXPECT_TRUE(members.empty());
}

// The parser would accept a value nested more deeply than the limit, but
// reading it would overflow the stack: the check refuses it, so that the
// file's reader skips such a record as damaged.
TEST(JsonTextTest, RefusesValuesNestedTooDeeply)
{
    std::vector<json_text::MemberSpan> members;
    EXPECT_TRUE(json_text::accept(test::nestedArrays(512)));
    EXPECT_TRUE(json_text::accept(test::nestedArrays(511, "{}")));
    // The object counts as a level like an array does: one object around 511 arrays reaches
    // exactly 512.
    EXPECT_TRUE(json_text::accept("{\"a\":" + test::nestedArrays(511) + "}", &members));
    EXPECT_EQ(members.size(), 1u);
    for (const std::string &text : {test::nestedArrays(513), test::nestedArrays(512, "{}"),
                                    test::nestedArrays(512, "[]"), test::nestedArrays(10000, ""),
                                    test::deeplyNestedObject(test::kHostileDepth)}) {
        // The parser accepts these texts, so their refusal can come from the depth alone and not
        // from a syntax error.
        EXPECT_TRUE(parserAccepts(text));
        EXPECT_FALSE(json_text::accept(text, &members));
        EXPECT_TRUE(members.empty());
    }
}

// Gives the test a temporary folder and the path of the database file in it, so that the file can
// be edited as text between two openings of the store.
class DeepStoredRecord : public testing::Test {
protected:
    QString path() const { return m_dir.filePath("nivora_app.db"); }
    std::unique_ptr<LocalStore> open() { return test::waitForTask(LocalStore::open(m_dir.path())); }
    QStringList keptAside() const
    {
        return QDir(m_dir.path()).entryList({QStringLiteral("nivora_app.db.unreadable-*")}, QDir::Files | QDir::Hidden);
    }

    QTemporaryDir m_dir;
};

// A session record with a member nested a few hundred thousand levels deep,
// and a plan whose document holds such a value, are unreadable records: the
// store opens, skips them and keeps the file aside, and the other records
// are read.
TEST_F(DeepStoredRecord, IsSkippedAndKeptAsideLikeAnyUnreadableRecord)
{
    {
        auto store = open();
        test::waitForTask(store->saveSession(AppSessionState{}.copyWith({.hasLaunched = true})));
        test::waitForTask(store->saveSettings(PlanSettings{}.copyWith({.quantityMetric = QuantityMetric::letters})));
        test::waitForTask(store->savePlan(test::savedPlan("kept", "2024-06-10T12:00:00.000Z")));
        test::waitForTask(store->savePlan(test::savedPlan("deep", "2024-06-11T12:00:00.000Z")));
        test::waitForTask(store->close());
    }
    // The store is closed by now; its file can be rewritten without a commit coming in between.
    const std::string deep = test::deeplyNestedObject(test::kHostileDepth);
    std::string content;
    int edited = 0;
    for (std::string line : test::fileLines(path())) {
        const bool session = line.find(R"("key":"session")") != std::string::npos;
        const bool deepPlan = line.find(R"("id":"deep")") != std::string::npos;
        if (session) {
            const std::size_t value = line.find(R"("value":{)");
            ASSERT_NE(value, std::string::npos) << line;
            // The searched text is 9 characters long, so the new member goes right behind the
            // opening brace: {"n":1} would become {"deep":...,"n":1}. The comma after it relies on
            // the object having at least one member already.
            line.insert(value + 9, R"("deep":)" + deep + ",");
            ++edited;
        } else if (deepPlan) {
            const std::size_t plan = line.find(R"("plan":{)");
            ASSERT_NE(plan, std::string::npos) << line;
            // The same insertion behind the 8 characters of the plan's opening, so that the depth
            // lies inside the document and not beside it.
            line.insert(plan + 8, R"("notes":)" + deep + ",");
            ++edited;
        }
        content += line + "\n";
    }
    // Exactly one session line and one plan line must have been changed; otherwise the checks
    // below would prove nothing about one of them.
    ASSERT_EQ(edited, 2);
    test::writeFile(path(), content);

    auto store = open();
    // The session was saved with hasLaunched set, so false here means that its record was skipped
    // and the default state returned.
    EXPECT_FALSE(test::waitForTask(store->loadSession()).hasLaunched);
    EXPECT_EQ(test::waitForTask(store->loadSettings()).quantityMetric, QuantityMetric::letters);
    const std::vector<SavedPlan> plans = test::waitForTask(store->loadPlans());
    ASSERT_EQ(plans.size(), 1u);
    EXPECT_EQ(plans[0].id(), "kept");
    EXPECT_EQ(plans[0].leafSectionCount(), 2u);

    const QStringList aside = keptAside();
    ASSERT_EQ(aside.size(), 1);
    // The copy must hold the edited file byte for byte, deep values included, since the reopened
    // store no longer offers those records.
    EXPECT_EQ(test::readFile(m_dir.filePath(aside.front())), content);
    test::waitForTask(store->close());
}

// A plan document kept as its stored text is read on first use: when it
// nests too deeply, counting its sections and decoding it fail with the
// error, the plan's other members stay readable.
TEST(DeepStoredPlan, FailsWhenReadWithTheNestingError)
{
    // The record carries a placeholder for its plan document, and the real document is handed over
    // as text below. Building the plan must succeed, as fromJson runs outside the try block.
    Json record = test::savedPlan("deep", "2024-06-11T12:00:00.000Z").toJson(SavedPlan::PlanDocumentForm::emptyPlaceholder);
    Json document = test::planDocument({{"juz", 2}});
    std::string text = document.dump();
    text.insert(1, R"("notes":)" + test::nestedArrays(test::kHostileDepth) + ",");
    auto owner = std::make_shared<const std::string>(text);
    const SavedPlan plan = SavedPlan::fromJson(std::move(record), SavedPlan::StoredDocument{owner, *owner, &database_format::decodeValue});
    EXPECT_EQ(plan.id(), "deep");
    const std::string expected
        = "Invalid JSON in a stored record: the value is nested too deeply (more than 512 levels)";
    // Both readers run on the same plan, one after the other, so the second also shows that a
    // failed first read does not make a later one pass.
    for (const auto &read : std::vector<std::function<void()>>{[&] { plan.leafSectionCount(); }, [&] { plan.plan(); }}) {
        try {
            read();
            ADD_FAILURE() << "read";
        } catch (const FormatError &error) {
            EXPECT_EQ(error.what(), expected);
        }
    }
}

} // namespace
