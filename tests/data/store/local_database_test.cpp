/*
 * Drives LocalDatabase through its public calls and compares the lines of its file byte for byte
 * with what each commit, compaction or reopening should leave. Many tests write a file by hand
 * first, with damage, old versions or foreign lines, and then check which records open keeps,
 * whether it rewrites the file and whether it sets a copy aside. Others look at transactions, at
 * commits that fail and at calls the database refuses. The fixture gives each test a new folder,
 * and a test lets go of one database before it opens the next on the same file.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "data/store/database_error.h"
#include "data/store/local_database.h"
#include "engine/errors.h"
#include "store_test_support.h"
#include "support/qt/wait_for_task.h"

using namespace nivora;
using namespace nivora::test;

namespace {

// The first line of a new or compacted file. The tests compare it as text, so the order of its
// members matters as well as their values.
const std::string kHeader = R"({"version":1,"kestrum":1})";

// Holds the folder, the paths in it and the helpers that the plain and the parameterized tests
// share.
class LocalDatabaseTest : public testing::Test {
protected:
    QString path() const { return m_dir.filePath("nivora_app.db"); }
    QString temporaryPath() const { return m_dir.filePath("~nivora_app.db"); }

    std::unique_ptr<LocalDatabase> open() { return LocalDatabase::open(m_dir.path()); }

    // Commits one record in a transaction of its own, so each call adds one line until a
    // compaction. The body may refer to the parameters because the call waits for the task before
    // it returns. A failure comes out as an exception, which the tests of refused commits rely on.
    static void put(LocalDatabase &db, std::string store, std::string key, Json value)
    {
        waitForTask(db.transaction([&](DatabaseTransaction &t) { t.put(store, RecordKey(key), value); }));
    }

    // The files of the folder other than the database itself.
    QStringList otherFiles() const
    {
        // Hidden files are listed too, so an empty list means that neither a temporary file nor a
        // copy set aside remains.
        QStringList names = QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden);
        names.removeAll("nivora_app.db");
        names.removeAll("nivora_app.db.lock"); // held while the database is open
        return names;
    }

    // A database held in a test's local variable is destroyed before this member, so the folder is
    // removed after the file has been let go.
    QTemporaryDir m_dir;
};

} // namespace

TEST_F(LocalDatabaseTest, FirstOpenCreatesTheFoldersAndWritesTheHeader)
{
    const QString folder = m_dir.filePath("a/b");
    auto db = LocalDatabase::open(folder);
    EXPECT_EQ(readFile(folder + "/nivora_app.db"), kHeader + "\n");
    // The header counts as a line, here and in the other line counts.
    EXPECT_EQ(db->lineCount(), 1);
    EXPECT_FALSE(db->get("meta", RecordKey("session")));
    EXPECT_TRUE(db->getAll("plans").empty());
}

// Six saves give the header and six lines, five of them overtaken by a later save. The seventh
// save makes a sixth obsolete line, and that one starts the compaction.
TEST_F(LocalDatabaseTest, SevenSavesOfOneRecordCompactToTwoLines)
{
    auto db = open();
    for (int n = 1; n <= 6; ++n)
        put(*db, "meta", "session", {{"n", n}});
    EXPECT_EQ(fileLines(path()).size(), 7u);
    EXPECT_EQ(db->obsoleteCount(), 5);

    put(*db, "meta", "session", {{"n", 7}});
    EXPECT_EQ(readFile(path()), kHeader + "\n" + R"({"key":"session","store":"meta","value":{"n":7}})" + "\n");
    EXPECT_EQ(db->lineCount(), 2);
    EXPECT_EQ(db->obsoleteCount(), 0);
    EXPECT_TRUE(otherFiles().isEmpty());
}

// Four records are touched in ways that must not all reach the file. Record a is put twice but
// gets one line, with n 2, at the place of its first put; missing was never there and brief comes
// and goes within the transaction, so neither leaves a line. Record old was committed before, so
// its removal has to be written, or the next opening would bring it back.
TEST_F(LocalDatabaseTest, ATransactionWritesEachChangedRecordOnceWithItsFinalState)
{
    auto db = open();
    put(*db, "plans", "old", {{"n", 0}});
    waitForTask(db->transaction([](DatabaseTransaction &t) {
        t.put("plans", RecordKey("a"), {{"n", 1}});
        t.put("meta", RecordKey("session"), {{"n", 1}});
        t.put("plans", RecordKey("a"), {{"n", 2}});
        // Inside the body, reads see the transaction's own changes before they are committed.
        EXPECT_EQ(t.get("plans", RecordKey("a")), Json({{"n", 2}}));
        t.remove("plans", RecordKey("missing"));
        t.put("plans", RecordKey("brief"), {{"n", 3}});
        t.remove("plans", RecordKey("brief"));
        t.remove("plans", RecordKey("old"));
        EXPECT_FALSE(t.get("plans", RecordKey("old")));
    }));
    const std::vector<std::string> expected{
        kHeader,
        R"({"key":"old","store":"plans","value":{"n":0}})",
        R"({"key":"a","store":"plans","value":{"n":2}})",
        R"({"key":"session","store":"meta","value":{"n":1}})",
        R"({"key":"old","deleted":true,"store":"plans"})",
    };
    EXPECT_EQ(fileLines(path()), expected);
    EXPECT_EQ(db->lineCount(), 5);
    // Of the two lines about old, one counts as obsolete.
    EXPECT_EQ(db->obsoleteCount(), 1);

    // Removing what is not there writes nothing.
    waitForTask(db->transaction([](DatabaseTransaction &t) { t.remove("plans", RecordKey("old")); }));
    EXPECT_EQ(fileLines(path()), expected);
}

TEST_F(LocalDatabaseTest, AFailingBodyCommitsNothing)
{
    auto db = open();
    EXPECT_THROW(waitForTask(db->transaction([](DatabaseTransaction &t) {
                     t.put("plans", RecordKey("a"), {{"n", 1}});
                     throw ArgumentError("no");
                 })),
                 ArgumentError);
    // Neither the memory nor the file may show the put that came before the exception.
    EXPECT_FALSE(db->get("plans", RecordKey("a")));
    EXPECT_EQ(readFile(path()), kHeader + "\n");

    // Text that is not UTF-8 cannot be stored.
    EXPECT_THROW(put(*db, "plans", "b", {{"name", "\xD8"}}), FormatError);
    EXPECT_EQ(readFile(path()), kHeader + "\n");
}

// An object with a key such as @juz is wrapped in the file as {"@":{...}}, while the string value
// "@juz" further in stays as it is. Callers do not see the wrapping: the value reads back equal
// both from the open database and after a reopening from the file.
TEST_F(LocalDatabaseTest, ReservedObjectsAreStoredWrappedAndReadBackUnchanged)
{
    const Json value = Json::parse(R"({"levels": {"@juz": [{"level": "@juz"}]}})");
    {
        auto db = open();
        put(*db, "plans", "p", value);
        EXPECT_EQ(db->get("plans", RecordKey("p")), value);
    }
    EXPECT_EQ(fileLines(path()).back(), R"({"key":"p","store":"plans","value":{"levels":{"@":{"@juz":[{"level":"@juz"}]}}}})");
    EXPECT_EQ(open()->get("plans", RecordKey("p")), value);
}

// With the file gone, appending the new line alone would lose record a for the next opening. The
// commit therefore writes the header and all records held in memory.
TEST_F(LocalDatabaseTest, ReadsAreServedFromMemoryAndAVanishedFileIsWrittenAfresh)
{
    auto db = open();
    put(*db, "plans", "a", {{"n", 1}});
    ASSERT_TRUE(QFile::remove(path()));

    EXPECT_EQ(db->get("plans", RecordKey("a")), Json({{"n", 1}}));
    put(*db, "plans", "b", {{"n", 2}});
    EXPECT_EQ(fileLines(path()), (std::vector<std::string>{kHeader, R"({"key":"a","store":"plans","value":{"n":1}})",
                                                           R"({"key":"b","store":"plans","value":{"n":2}})"}));
}

TEST_F(LocalDatabaseTest, ACommitThatCannotBeWrittenChangesNothing)
{
    auto db = open();
    put(*db, "plans", "a", {{"n", 1}});
    // A folder where the file should be: neither appending nor replacing
    // the file can succeed.
    ASSERT_TRUE(QFile::remove(path()));
    // The folder takes the file's name while the database stays open, so the failure hits the
    // commit and not the opening.
    ASSERT_TRUE(QDir().mkdir(path()));

    EXPECT_THROW(put(*db, "plans", "a", {{"n", 2}}), DatabaseError);
    // The memory keeps n 1: a record must not look committed when its line could not be written.
    EXPECT_EQ(db->get("plans", RecordKey("a")), Json({{"n", 1}}));

    ASSERT_TRUE(QDir().rmdir(path()));
    // Once the way is free, an unrelated commit is enough to bring a back into the file too, which
    // the reopening below confirms. The failed n 2 must not turn up there.
    put(*db, "meta", "session", {{"n", 3}});
    db.reset();
    db = open();
    EXPECT_EQ(db->get("plans", RecordKey("a")), Json({{"n", 1}}));
    EXPECT_EQ(db->get("meta", RecordKey("session")), Json({{"n", 3}}));
}

namespace {

// A test parameter: the name becomes part of the test's name, and the text is the content or the
// piece of content that the test writes.
struct NamedText {
    const char *name;
    std::string text;

    // Lets GoogleTest show the short name in its messages instead of the raw text, which may not
    // be valid UTF-8.
    friend void PrintTo(const NamedText &value, std::ostream *out) { *out << value.name; }
};

class DamagedLastLine : public LocalDatabaseTest, public testing::WithParamInterface<NamedText> {};

} // namespace

// The expected file is the one from before the damage, byte for byte, with its three lines:
// header, session and plan. No copy is set aside for such an ending, unlike for unreadable lines
// in the middle of a file.
TEST_P(DamagedLastLine, IsSkippedAndTheFileCompactedAtOnce)
{
    {
        auto db = open();
        put(*db, "meta", "session", {{"n", 1}});
        put(*db, "plans", "p", {{"name", "ختمة"}});
    }
    const std::string intact = readFile(path());
    writeFile(path(), intact + GetParam().text);

    auto db = open();
    EXPECT_EQ(db->get("meta", RecordKey("session")), Json({{"n", 1}}));
    EXPECT_EQ(db->get("plans", RecordKey("p")), Json({{"name", "ختمة"}}));
    EXPECT_FALSE(db->get("plans", RecordKey("q")));
    EXPECT_EQ(readFile(path()), intact);
    EXPECT_EQ(db->lineCount(), 3);
    EXPECT_TRUE(otherFiles().isEmpty());
}

// ClosedTooEarly ends in a brace and yet lacks one: three are opened and two closed, so the last
// character alone does not tell that a line is whole. KeyWithoutValue is valid JSON with a line
// end, but it is not a record without a value or a deletion mark.
INSTANTIATE_TEST_SUITE_P(
    Cuts, DamagedLastLine,
    testing::Values(NamedText{"PartialJson", R"({"key":"q","store":"plans","value":{"na)"},
                    NamedText{"PartialCharacter", std::string(R"({"key":"q","store":"plans","value":{"name":")") + "\xD8"},
                    NamedText{"ClosedTooEarly", R"({"key":"q","store":"plans","value":{"a":{}})"},
                    NamedText{"KeyWithoutValue", R"({"key":"q","store":"plans"})" "\n"},
                    NamedText{"EmptyLine", "\n"}),
    [](const auto &info) { return info.param.name; });

// If the next append simply followed the last byte, both records would share one line, which is
// not valid JSON, and the reopening would lose a and b together.
TEST_F(LocalDatabaseTest, ACompleteLastLineWithoutLineEndIsKeptApartFromTheNextAppend)
{
    writeFile(path(), kHeader + "\n" + R"({"key":"a","store":"plans","value":1})");
    {
        auto db = open();
        EXPECT_EQ(db->get("plans", RecordKey("a")), Json(1));
        put(*db, "plans", "b", 2);
    }
    auto db = open();
    EXPECT_EQ(db->get("plans", RecordKey("a")), Json(1));
    EXPECT_EQ(db->get("plans", RecordKey("b")), Json(2));
}

// The temporary file stands alone here, as after a compaction cut off between removing the old
// file and renaming the new one. It holds the data, so open has to take it over instead of
// starting an empty database.
TEST_F(LocalDatabaseTest, TheTemporaryFileOfACutCompactionBecomesTheDatabase)
{
    writeFile(temporaryPath(), kHeader + "\n" + R"({"key":"session","store":"meta","value":{"n":4}})" + "\n");
    auto db = open();
    EXPECT_EQ(db->get("meta", RecordKey("session")), Json({{"n", 4}}));
    EXPECT_TRUE(QFile::exists(path()));
    EXPECT_FALSE(QFile::exists(temporaryPath()));
}

TEST_F(LocalDatabaseTest, ALeftoverTemporaryFileIsIgnoredWhileTheDatabaseExists)
{
    writeFile(path(), kHeader + "\n" + R"({"key":"session","store":"meta","value":{"n":1}})" + "\n");
    // The leftover is cut within its record, so taking it in place of the complete database would
    // lose the session.
    writeFile(temporaryPath(), kHeader + "\n" + R"({"key":"session","store":"meta","v)");
    auto db = open();
    EXPECT_EQ(db->get("meta", RecordKey("session")), Json({{"n", 1}}));
    // The line already in the file counts as the first save; with n from 2 to 7 the sixth obsolete
    // line appears at the last one.
    for (int n = 2; n <= 7; ++n) // the seventh save compacts, replacing the leftover
        put(*db, "meta", "session", {{"n", n}});
    EXPECT_FALSE(QFile::exists(temporaryPath()));
    EXPECT_EQ(fileLines(path()).size(), 2u);
}

// A carriage return with a line feed counts as one end, not as a record and an empty line. Four
// lines and an unchanged file show that no damage was seen; a damaged line would have led to a
// rewrite.
TEST_F(LocalDatabaseTest, LinesMayEndWithCarriageReturns)
{
    const std::string content = kHeader + "\r\n" + R"({"key":"a","store":"s","value":1})" + "\r" +
                                R"({"key":"b","store":"s","value":2})" + "\r\n" + R"({"key":"c","store":"s","value":3})" + "\n";
    writeFile(path(), content);
    auto db = open();
    EXPECT_EQ(db->getAll("s").size(), 3u);
    EXPECT_EQ(db->lineCount(), 4);
    EXPECT_EQ(readFile(path()), content); // nothing was damaged
}

class CodecHeader : public LocalDatabaseTest, public testing::WithParamInterface<NamedText> {};

// A file with a codec entry is refused as a whole, with an error. It must stay as it is: no new
// header, no compaction and no fresh database in its place.
TEST_P(CodecHeader, MakesTheOpenFail)
{
    writeFile(path(), GetParam().text);
    try {
        open();
        FAIL() << "opened";
    } catch (const DatabaseError &error) {
        EXPECT_EQ(error.code(), 2);
        EXPECT_STREQ(error.what(), "Invalid codec signature");
    }
    EXPECT_EQ(readFile(path()), GetParam().text);
}

// Replacing has the codec in a second header, after a valid one and a record, so headers further
// down count as well as the first line.
INSTANTIATE_TEST_SUITE_P(Headers, CodecHeader,
                         testing::Values(NamedText{"First", std::string(R"({"version":1,"kestrum":1,"codec":"xor"})") + "\n"},
                                         NamedText{"Replacing", kHeader + "\n" + R"({"key":"a","value":1})" + "\n" +
                                                                  R"({"version":1,"kestrum":1,"codec":"xor"})" + "\n"}),
                         [](const auto &info) { return info.param.name; });

class UnreadableFile : public LocalDatabaseTest, public testing::WithParamInterface<NamedText> {};

// The second line is a good record, yet without a usable header none of the file is read. The
// database starts again with the header alone, and the copy set aside holds the only trace of the
// old content.
TEST_P(UnreadableFile, IsKeptAsideAndANewDatabaseBegun)
{
    const std::string content = GetParam().text + "\n" + R"({"key":"a","store":"plans","value":1})" + "\n";
    writeFile(path(), content);
    auto db = open();
    EXPECT_TRUE(db->getAll("plans").empty());
    EXPECT_EQ(readFile(path()), kHeader + "\n");

    const QStringList aside = otherFiles();
    ASSERT_EQ(aside.size(), 1);
    EXPECT_TRUE(aside.front().startsWith("nivora_app.db.unreadable-")) << aside.front().toStdString();
    EXPECT_EQ(readFile(m_dir.filePath(aside.front())), content);

    // Another unreadable file later does not replace the first one kept.
    db.reset();
    writeFile(path(), content);
    // This opening sets the second file aside under a name of its own, so two copies are there
    // afterwards.
    open();
    EXPECT_EQ(otherFiles().size(), 2);
}

INSTANTIATE_TEST_SUITE_P(FirstLines, UnreadableFile,
                         testing::Values(NamedText{"NotJson", "garbage"}, NamedText{"NoVersion", R"({"kestrum":1})"},
                                         NamedText{"Empty", ""}, NamedText{"CutShort", R"({"version":1,"kes)"},
                                         NamedText{"NotUtf8", "{\"version\":1,\"x\":\"\xFF\"}"},
                                         NamedText{"NotAnObject", "[1]"}),
                         [](const auto &info) { return info.param.name; });

// The new header is appended, not written over the old one: old header, record and new header make
// three lines. A reader therefore has to accept a header that comes after records.
TEST_F(LocalDatabaseTest, AVersionZeroFileIsBroughtToVersionOne)
{
    writeFile(path(), std::string(R"({"version":0})") + "\n" + R"({"key":"a","store":"s","value":1})" + "\n");
    auto db = open();
    EXPECT_EQ(db->get("s", RecordKey("a")), Json(1));
    EXPECT_EQ(fileLines(path()).back(), kHeader);
    EXPECT_EQ(db->lineCount(), 3);
}

// One stray line must not stop the application from starting.
TEST_F(LocalDatabaseTest, ALineThatIsNotAnObjectIsSkippedAndTheFileKeptAside)
{
    // Both stray lines are valid JSON, so the syntax check lets them through and their type has to
    // rule them out. Two of them still lead to a single copy.
    const std::string content = kHeader + "\n[1,2]\n" + R"({"key":"a","store":"s","value":1})" + "\n17\n";
    writeFile(path(), content);
    auto db = open();
    EXPECT_EQ(db->get("s", RecordKey("a")), Json(1));
    EXPECT_EQ(fileLines(path()), (std::vector<std::string>{kHeader, R"({"key":"a","store":"s","value":1})"}));

    const QStringList aside = otherFiles();
    ASSERT_EQ(aside.size(), 1);
    EXPECT_EQ(readFile(m_dir.filePath(aside.front())), content);
}

TEST_F(LocalDatabaseTest, LinesThatAreNotUtf8AreSkippedWithTheOtherDamagedLines)
{
    // Record b has a lead byte followed by an ordinary character, c is cut within a key, and e
    // ends after two bytes of a three-byte character with no line end. Records a and d lie around
    // them, which shows that reading goes on after each damaged line.
    writeFile(path(), kHeader + "\n" + R"({"key":"a","store":"s","value":1})" + "\n" +
                          "{\"key\":\"b\",\"store\":\"s\",\"value\":\"\xC3\x28\"}\n" + R"({"key":"c","sto)" + "\n" +
                          R"({"key":"d","store":"s","value":4})" + "\n" + "{\"key\":\"e\",\"store\":\"s\",\"value\":\"\xE2\x82");
    auto db = open();
    const auto records = db->getAll("s");
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].first, RecordKey("a"));
    EXPECT_EQ(records[1].first, RecordKey("d"));
    EXPECT_EQ(fileLines(path()).size(), 3u);
}

TEST_F(LocalDatabaseTest, AFileWithLinesThatCannotBeReadIsKeptAsideBeforeTheyAreDropped)
{
    const std::string content = kHeader + "\n" + R"({"key":"a","store":"s","value":1})" + "\n" +
                                "{\"key\":\"b\",\"store\":\"s\",\"value\":\"\xC3\x28\"}\n" + "written by someone else\n" +
                                R"({"key":"d","store":"s","value":4})" + "\n";
    writeFile(path(), content);
    auto db = open();
    EXPECT_EQ(db->getAll("s").size(), 2u);
    EXPECT_EQ(fileLines(path()).size(), 3u);

    const QStringList aside = otherFiles();
    ASSERT_EQ(aside.size(), 1);
    EXPECT_TRUE(aside.front().startsWith("nivora_app.db.unreadable-")) << aside.front().toStdString();
    EXPECT_EQ(readFile(m_dir.filePath(aside.front())), content);

    // The compacted file has nothing left to keep.
    db.reset();
    // The compaction dropped the unreadable lines, so this opening finds none and adds no second
    // copy.
    open();
    EXPECT_EQ(otherFiles().size(), 1);
}

TEST_F(LocalDatabaseTest, ObsoleteLinesReadFromTheFileCountTowardsCompaction)
{
    std::string content = kHeader + "\n";
    for (int n = 1; n <= 6; ++n)
        content += R"({"key":"session","store":"meta","value":{"n":)" + std::to_string(n) + "}}\n";
    writeFile(path(), content);
    // The database returned here lives until the end of the statement, so the file is free again
    // when it is rewritten below. Five obsolete lines are not enough for a compaction on opening
    // either.
    EXPECT_EQ(open()->obsoleteCount(), 5);
    EXPECT_EQ(readFile(path()), content);

    content += R"({"key":"session","store":"meta","value":{"n":7}})" "\n";
    writeFile(path(), content);
    auto db = open();
    EXPECT_EQ(db->lineCount(), 2);
    EXPECT_EQ(fileLines(path()).back(), R"({"key":"session","store":"meta","value":{"n":7}})");
}

// Store s2 is met first, then s1, then the records without a store, and they are written in that
// order. Within a store the keys are sorted, so a comes before b although its line came later, and
// the number 2 stands before the strings.
TEST_F(LocalDatabaseTest, CompactionWritesStoresInTheOrderMetAndKeysInAscendingOrder)
{
    // The last line is not JSON and gives open a reason to rewrite the file. The line for c has
    // extra spaces and 2.50, which come back as compact text and 2.5, and the removed record in s3
    // leaves no line at all.
    writeFile(path(), kHeader + "\n" + R"({"key":"b","store":"s2","value":1})" + "\n" + R"({"key":"z","store":"s1","value":1})" + "\n" +
                          R"({"key":5,"value":true})" + "\n" + R"({"key":"a","store":"s1","value":2})" + "\n" +
                          R"({ "key" : "c", "store" : "s1", "value" : { "x" : [ 1 , 2.50 ] } })" + "\n" +
                          R"({"key":"a","store":"s2","value":{"@":{"@x":3}}})" + "\n" + R"({"key":2,"store":"s1","value":4})" + "\n" +
                          R"({"key":"gone","store":"s3","value":4})" + "\n" + R"({"key":"gone","deleted":true,"store":"s3"})" + "\n" +
                          "not json\n");
    open();
    EXPECT_EQ(fileLines(path()), (std::vector<std::string>{
                                     kHeader,
                                     R"({"key":"a","store":"s2","value":{"@":{"@x":3}}})",
                                     R"({"key":"b","store":"s2","value":1})",
                                     R"({"key":2,"store":"s1","value":4})",
                                     R"({"key":"a","store":"s1","value":2})",
                                     R"({"key":"c","store":"s1","value":{"x":[1,2.5]}})",
                                     R"({"key":"z","store":"s1","value":1})",
                                     R"({"key":5,"value":true})",
                                 }));
}

// After close, a read from memory is refused just like a commit.
TEST_F(LocalDatabaseTest, AClosedDatabaseRefusesEveryCall)
{
    auto db = open();
    db->close();
    EXPECT_FALSE(db->isOpen());
    EXPECT_THROW(db->get("meta", RecordKey("session")), StateError);
    EXPECT_THROW(put(*db, "meta", "session", 1), StateError);
}

// The inner put fails within the outer body, and its exception ends the outer transaction as well,
// so nothing is written. The put that follows shows that the failure did not leave the database
// marked as busy.
TEST_F(LocalDatabaseTest, ATransactionCannotStartInsideAnother)
{
    auto db = open();
    EXPECT_THROW(waitForTask(db->transaction([&](DatabaseTransaction &) { put(*db, "meta", "session", 1); })), StateError);
    EXPECT_EQ(readFile(path()), kHeader + "\n");
    put(*db, "meta", "session", 2);
    EXPECT_EQ(db->get("meta", RecordKey("session")), Json(2));
}
