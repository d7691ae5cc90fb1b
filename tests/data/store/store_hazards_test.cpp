/*
 * Puts LocalDatabase into difficult surroundings and checks that it fails with an exact message or
 * carries on, without damaging what is on disk. The cases are special files, oversized files and
 * broken links in the store's place, obstacles in the way of compaction, a full disk, a second
 * process, and read-only opening. The fixture gives each test its own folder, and the
 * parameterised suites derive from it. Errors are compared as text through one helper, and the
 * file or folder is then read directly to see what was left. Several steps use POSIX and Linux
 * calls, since Qt offers no equivalent.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <ostream>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTranslator>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include "data/hostile_files.h"
#include "data/store/database_error.h"
#include "data/store/local_database.h"
#include "engine/errors.h"
#include "store_test_support.h"
#include "support/qt/wait_for_task.h"

using namespace nivora;
using namespace nivora::test;

namespace {

const std::string kHeaderLine = R"({"version":1,"kestrum":1})";

// Commits one record in a transaction of its own and waits for it, so each call appends one line
// and a failed write surfaces as an exception here.
void putRecord(LocalDatabase &db, const std::string &key, Json value)
{
    waitForTask(db.transaction([&](DatabaseTransaction &t) { t.put("meta", RecordKey(key), value); }));
}

// The message of the DatabaseError that `call` raises.
std::string databaseErrorOf(const std::function<void()> &call)
{
    // The more specific handler stands first. Other outcomes become texts too, so a failed
    // comparison shows what happened instead of ending the test with a stray exception.
    try {
        call();
    } catch (const DatabaseError &error) {
        return error.what();
    } catch (const std::exception &error) {
        return std::string("another error: ") + error.what();
    }
    return "no error";
}

bool hasArabic(const std::string &text)
{
    return QString::fromStdString(text).contains(QChar(0x62E)); // the translator's "خ"
}

// Stands for the interface's Arabic translation of Qt's own texts.
class ArabicQtTexts final : public QTranslator {
public:
    // A translator that has loaded no file counts as empty by default; this one answers without a
    // file, so it has to say otherwise.
    bool isEmpty() const override { return false; }
    // Gives the same word for every source text, so a single Arabic letter is enough to recognise
    // a message that went through translation.
    QString translate(const char *, const char *, const char *, int) const override
    {
        return QStringLiteral("خطأ");
    }
};

class StoreHazardsTest : public testing::Test {
protected:
    QString folder() const { return m_dir.path(); }
    QString path() const { return m_dir.filePath("nivora_app.db"); }

    QTemporaryDir m_dir;
};

} // namespace

// --- what stands in the store file's place ------------------------------------

namespace {

class HostileStoreFile : public StoreHazardsTest, public testing::WithParamInterface<HostileFile> {};

} // namespace

TEST_P(HostileStoreFile, IsRefusedAtOnceAndLeftAsItIs)
{
    ASSERT_TRUE(placeHostileFile(path(), GetParam()));
    // Opening a fifo for reading normally blocks until a writer appears, and an endless device
    // never reaches its end. The refusal therefore has to come from the kind of file, before its
    // content is read.
    HangWatchdog watchdog("opening a hostile store file");
    EXPECT_EQ(databaseErrorOf([&] { LocalDatabase::open(folder()); }),
              "Could not read " + path().toStdString() + ": it is not a regular file.");
    EXPECT_EQ(databaseErrorOf([&] { LocalDatabase::open(folder(), {.readOnly = true}); }),
              "Could not read " + path().toStdString() + ": it is not a regular file.");
    // lstat describes the entry itself and does not follow it if it is a link, so it shows whether
    // the original entry is still there.
    struct stat info {};
    ASSERT_EQ(::lstat(QFile::encodeName(path()).constData(), &info), 0);
    EXPECT_EQ(GetParam() == HostileFile::fifo, S_ISFIFO(info.st_mode));
    // QDir::System is needed because Qt leaves fifos and device files out of a listing without it.
    // The single name also shows that no lock file remains after the refusal.
    EXPECT_EQ(QDir(folder()).entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{"nivora_app.db"})
        << "nothing was set aside or created";
}

INSTANTIATE_TEST_SUITE_P(Kinds, HostileStoreFile, testing::Values(HostileFile::endlessDevice, HostileFile::fifo),
                         [](const auto &info) { return std::string(hostileFileName(info.param)); });

TEST_F(StoreHazardsTest, AStoreFileBeyondTheLimitIsRefusedAsTooLarge)
{
    {
        QFile file(path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The file begins with a valid header, so its size is the only ground for refusing it.
        ASSERT_TRUE(file.write(kHeaderLine.c_str()) > 0);
        // The limit is 2^30 = 1073741824 bytes, and one byte more is the smallest size that
        // exceeds it.
        ASSERT_TRUE(file.resize((qint64(1) << 30) + 1)); // sparse: costs no disk
    }
    EXPECT_EQ(databaseErrorOf([&] { LocalDatabase::open(folder()); }),
              "Could not read " + path().toStdString() + ": it is larger than the limit of 1073741824 bytes.");
    EXPECT_EQ(QFileInfo(path()).size(), (qint64(1) << 30) + 1);
}

namespace {

// One kind of broken link: how to make it in the store's place and how the error must describe it.
struct BrokenLinkCase {
    const char *name;
    std::function<void(const QString &folder, const QString &path)> make;
    std::string reason; // after "Could not open <path>: "; "%1" is the folder
};

// GoogleTest finds this function by its argument type and prints the name in reports instead of
// the raw bytes of the struct.
void PrintTo(const BrokenLinkCase &linkCase, std::ostream *out)
{
    *out << linkCase.name;
}

class BrokenLink : public StoreHazardsTest, public testing::WithParamInterface<BrokenLinkCase> {};

} // namespace

TEST_P(BrokenLink, IsNamedForWhatItIs)
{
    GetParam().make(folder(), path());
    // Puts the temporary folder, known only at run time, in place of "%1". The loop's reason has
    // no "%1"; Qt then logs a warning and returns the text unchanged.
    const std::string reason = QString::fromStdString(GetParam().reason).arg(folder()).toStdString();
    EXPECT_EQ(databaseErrorOf([&] { LocalDatabase::open(folder()); }),
              "Could not open " + path().toStdString() + ": " + reason);
    EXPECT_EQ(databaseErrorOf([&] { LocalDatabase::open(folder(), {.readOnly = true}); }),
              "Could not open " + path().toStdString() + ": " + reason);
    EXPECT_TRUE(QFileInfo(path()).isSymLink()) << "the link is left as it is";
}

INSTANTIATE_TEST_SUITE_P(
    Links, BrokenLink,
    testing::Values(
        BrokenLinkCase{"dangling",
                       [](const QString &folder, const QString &path) {
                           // The folder "gone" is not created, so the link has a readable target
                           // that leads nowhere.
                           ASSERT_TRUE(QFile::link(folder + "/gone/nivora_app.db", path));
                       },
                       "it is a symbolic link to %1/gone/nivora_app.db, which does not exist."},
        BrokenLinkCase{"loop",
                       [](const QString &folder, const QString &path) {
                           // The two links point at each other, so following either one never
                           // reaches a file and the system gives up with ELOOP.
                           ASSERT_TRUE(QFile::link(folder + "/other", path));
                           ASSERT_TRUE(QFile::link(path, folder + "/other"));
                       },
                       "it is a symbolic link that cannot be followed: Too many levels of symbolic links"}),
    [](const auto &info) { return std::string(info.param.name); });

// --- compaction ------------------------------------------------------------------

namespace {

// Something to put at the temporary name that compaction wants to use, together with the name of
// the test case.
struct Obstacle {
    const char *name;
    std::function<void(const QString &temporaryPath)> place;
};

void PrintTo(const Obstacle &obstacle, std::ostream *out)
{
    *out << obstacle.name;
}

class CompactionObstacle : public StoreHazardsTest, public testing::WithParamInterface<Obstacle> {};

} // namespace

// Whatever stands at the compaction's temporary name, compaction happens at
// once; a folder there is moved aside with what it holds.
TEST_P(CompactionObstacle, DoesNotStopCompaction)
{
    // The temporary name is the store's own name with "~" in front, in the same folder.
    const QString temporary = m_dir.filePath("~nivora_app.db");
    // The obstacle is placed only after opening, so it is compaction that has to deal with it and
    // not the opening.
    auto db = LocalDatabase::open(folder());
    GetParam().place(temporary);
    // Seven saves of one key leave six outdated lines. A count of 2, the header and n = 7, means
    // compaction ran with the seventh save: had it run after the sixth, the seventh would have
    // made it 3.
    for (int n = 1; n <= 7; ++n)
        putRecord(*db, "session", {{"n", n}});
    EXPECT_EQ(db->lineCount(), 2);
    EXPECT_EQ(readFile(path()), kHeaderLine + "\n" + R"({"key":"session","store":"meta","value":{"n":7}})" + "\n");
    // exists() follows links and is false for a dangling one, so isSymLink() is needed to notice a
    // link left behind.
    EXPECT_FALSE(QFileInfo::exists(temporary) || QFileInfo(temporary).isSymLink());

    // The comma makes the old database go away first, so the new one does not meet a file that is
    // still held.
    auto reopened = (db.reset(), LocalDatabase::open(folder()));
    EXPECT_EQ(reopened->get("meta", RecordKey("session")), Json({{"n", 7}}));
}

// Each kind fails in its own way if simply opened for writing: a folder cannot be opened, a fifo
// without a reader blocks, and a dangling link leads to a place that does not exist. A stale file
// would open, but its old content must not reach the store.
INSTANTIATE_TEST_SUITE_P(
    Obstacles, CompactionObstacle,
    testing::Values(Obstacle{"folder",
                             [](const QString &temporary) {
                                 ASSERT_TRUE(QDir().mkpath(temporary));
                                 writeFile(temporary + "/kept.txt", "kept");
                             }},
                    Obstacle{"staleFile", [](const QString &temporary) { writeFile(temporary, "stale"); }},
                    Obstacle{"fifo", [](const QString &temporary) { placeHostileFile(temporary, HostileFile::fifo); }},
                    Obstacle{"danglingLink",
                             [](const QString &temporary) { ASSERT_TRUE(QFile::link("/nonexistent/x", temporary)); }}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(StoreHazardsTest, AFolderAtTheTemporaryNameIsKeptAsideWithItsContent)
{
    const QString temporary = m_dir.filePath("~nivora_app.db");
    // Here the folder exists before the database is opened, so opening has to leave it in place as
    // well.
    ASSERT_TRUE(QDir().mkpath(temporary));
    writeFile(temporary + "/kept.txt", "kept");
    auto db = LocalDatabase::open(folder());
    for (int n = 1; n <= 7; ++n)
        putRecord(*db, "session", {{"n", n}});
    EXPECT_EQ(db->lineCount(), 2);
    // The folder keeps its content under the temporary name with ".aside" added.
    EXPECT_EQ(readFile(m_dir.filePath("~nivora_app.db.aside/kept.txt")), "kept");
}

// A store that is a symbolic link goes on being one: compaction writes in the
// link target's folder and replaces the target.
TEST_F(StoreHazardsTest, ALinkedStoreIsCompactedWhereTheLinkLeads)
{
    const QString elsewhere = m_dir.filePath("elsewhere");
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    // The target has another name and another folder than the link, so the checks below can tell
    // which of the two places compaction worked in.
    const QString target = elsewhere + "/real.db";
    writeFile(target, kHeaderLine + "\n");
    const QString profile = m_dir.filePath("profile");
    ASSERT_TRUE(QDir().mkpath(profile));
    const QString link = profile + "/nivora_app.db";
    ASSERT_TRUE(QFile::link(target, link));

    {
        auto db = LocalDatabase::open(profile);
        for (int n = 1; n <= 7; ++n)
            putRecord(*db, "session", {{"n", n}});
        EXPECT_EQ(db->lineCount(), 2);
        // Saved after compaction has replaced the target. It reaches the new file only if the
        // database no longer writes to the replaced one.
        putRecord(*db, "plan", {{"after", "compaction"}});
    }
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(QFileInfo(link).symLinkTarget(), target);
    EXPECT_EQ(readFile(target), kHeaderLine + "\n" + R"({"key":"session","store":"meta","value":{"n":7}})" + "\n"
                                    + R"({"key":"plan","store":"meta","value":{"after":"compaction"}})" + "\n");
    // The temporary file could have been left beside the link or beside the target, so both places
    // are checked.
    EXPECT_FALSE(QFileInfo::exists(profile + "/~nivora_app.db"));
    EXPECT_FALSE(QFileInfo::exists(elsewhere + "/~real.db"));

    auto reopened = LocalDatabase::open(profile);
    EXPECT_EQ(reopened->get("meta", RecordKey("session")), Json({{"n", 7}}));
    EXPECT_EQ(reopened->get("meta", RecordKey("plan")), Json({{"after", "compaction"}}));
}

// --- a full disk ------------------------------------------------------------------

namespace {

// A small tmpfs of its own, as a full disk. Mounting needs the rights to
// mount; where there are none the tests that need one are skipped.
class SmallDisk {
public:
    explicit SmallDisk(const QString &folder) : m_folder(folder)
    {
        QDir().mkpath(folder);
        // The folder must exist before something can be mounted on it. A failed mount is kept as
        // text rather than reported as a failure, which lets the test skip itself and give the
        // reason.
        if (::mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs", MS_NOSUID | MS_NODEV, "size=256k") == 0)
            m_mounted = true;
        else
            m_error = std::strerror(errno);
    }
    // MNT_DETACH takes the disk out of the folder tree at once, even if a file on it is still
    // open. It has to be gone before the temporary folder around it is removed.
    ~SmallDisk()
    {
        if (m_mounted)
            ::umount2(QFile::encodeName(m_folder).constData(), MNT_DETACH);
    }
    bool mounted() const { return m_mounted; }
    const std::string &error() const { return m_error; }

    // Fills the disk, then frees `bytes` again.
    void fillLeaving(qint64 bytes) const
    {
        const QByteArray name = QFile::encodeName(m_folder + "/filler");
        const int descriptor = ::open(name.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ASSERT_GE(descriptor, 0);
        const std::string chunk(4096, 'f');
        off_t written = 0;
        while (true) {
            // The last write before the disk is full may be shorter than a chunk; the next one
            // then fails and ends the loop.
            const ssize_t count = ::write(descriptor, chunk.data(), chunk.size());
            if (count <= 0)
                break;
            written += count;
        }
        // errno is checked right after the loop, before another call can change it, to make sure
        // that lack of space ended the writing.
        ASSERT_EQ(errno, ENOSPC);
        // Shortening the filler frees the space: 8192 bytes are two chunks of 4096. If less was
        // written than should be freed, the file is emptied instead of getting a negative length.
        ASSERT_EQ(::ftruncate(descriptor, written > bytes ? written - bytes : 0), 0);
        ::close(descriptor);
    }

private:
    QString m_folder;
    bool m_mounted = false;
    std::string m_error;
};

} // namespace

// A commit cut short by a full disk says so, in English even while Qt's own
// texts are translated, and leaves the file as it was.
TEST_F(StoreHazardsTest, AWriteCutShortByAFullDiskSaysTheDiskIsFull)
{
    // Declared before the database, so it is destroyed after it and the disk is unmounted once the
    // store is closed.
    const SmallDisk disk(m_dir.filePath("disk"));
    if (!disk.mounted())
        GTEST_SKIP() << "no tmpfs can be mounted here (" << disk.error() << ")";
    // The test does not create this folder; a writable open does so itself.
    const QString store = m_dir.filePath("disk/profile");
    ArabicQtTexts arabic;
    QCoreApplication::installTranslator(&arabic);

    auto db = LocalDatabase::open(store, {.syncToDisk = true});
    putRecord(*db, "session", {{"n", 1}});
    const QString file = store + "/nivora_app.db";
    const std::string before = readFile(file);
    disk.fillLeaving(8192);

    // 64 KiB of text cannot fit into the 8 KiB left, so the write can begin but not finish, and
    // the part written has to be removed again.
    const std::string message =
        databaseErrorOf([&] { putRecord(*db, "plan", {{"text", std::string(64 * 1024, 'x')}}); });
    QCoreApplication::removeTranslator(&arabic);
    EXPECT_EQ(message, "Could not write " + file.toStdString() + ": No space left on device");
    EXPECT_FALSE(hasArabic(message));
    EXPECT_EQ(readFile(file), before) << "the part written is taken back";
    // The failed transaction must not show in memory either: the new record is absent, and the one
    // committed earlier is still there.
    EXPECT_FALSE(db->get("meta", RecordKey("plan")));
    EXPECT_EQ(db->get("meta", RecordKey("session")), Json({{"n", 1}}));
}

// --- one writer at a time ----------------------------------------------------------

namespace {

// Runs a helper program that opens the store in a process of its own, since a lock between
// processes cannot be tested from one. The destructor kills a helper that still runs, so a test
// that ends early leaves none behind.
class StoreHolder {
public:
    explicit StoreHolder(const QString &folder)
    {
        m_process.start(QStringLiteral(NIVORA_STORE_HOLDER), {folder});
    }
    ~StoreHolder()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished();
        }
    }
    // The holder's pid once it has the database open, or 0.
    qint64 waitUntilOpen()
    {
        // Output may arrive in pieces, so this waits for a whole line. It gives up when the helper
        // ends or stays silent for 60 seconds.
        while (!m_process.canReadLine()) {
            if (!m_process.waitForReadyRead(60'000))
                return 0;
        }
        const QByteArray line = m_process.readLine().trimmed();
        // "open " has five characters, so "open 1234" gives 1234. A line that begins otherwise
        // gives 0, as does a helper that could not open the store.
        return line.startsWith("open ") ? line.mid(5).toLongLong() : 0;
    }
    // Lets the holder close the database and end; its exit code.
    int finish()
    {
        // The end of its standard input is the helper's signal to stop. The tests expect exit code
        // 0 after an orderly end and 2 when the store was refused.
        m_process.closeWriteChannel();
        m_process.waitForFinished(60'000);
        return m_process.exitCode();
    }
    void kill()
    {
        // Unlike finish(), this gives the helper no chance to clean up, so its lock file stays.
        // Waiting afterwards makes sure the process is gone before the test goes on.
        m_process.kill();
        m_process.waitForFinished(60'000);
    }
    QByteArray errors() { return m_process.readAllStandardError().trimmed(); }

private:
    QProcess m_process;
};

} // namespace

TEST_F(StoreHazardsTest, AStoreHeldByAnotherLiveProcessIsRefusedAndNamesIt)
{
    {
        // The block ends before the helper starts, so this process has let go of the store by
        // then.
        auto db = LocalDatabase::open(folder());
        putRecord(*db, "session", {{"n", 1}});
    }
    StoreHolder holder(folder());
    // Waiting for the pid guarantees that the helper holds the store; without it the attempts
    // below could come first and succeed.
    const qint64 pid = holder.waitUntilOpen();
    ASSERT_GT(pid, 0) << holder.errors().toStdString();

    EXPECT_EQ(databaseErrorOf([&] { LocalDatabase::open(folder()); }),
              "The local store " + path().toStdString() + " is in use by another process (pid "
                  + std::to_string(pid) + ").");
    // Opened a second time to see the error code, because databaseErrorOf() returns only the
    // message.
    try {
        LocalDatabase::open(folder());
    } catch (const DatabaseError &error) {
        EXPECT_EQ(error.code(), DatabaseError::inUse);
    }

    // A tool may still look, without a lock and without writing.
    const std::string content = readFile(path());
    auto reader = LocalDatabase::open(folder(), {.readOnly = true});
    EXPECT_EQ(reader->get("meta", RecordKey("session")), Json({{"n", 1}}));
    // Writing through a read-only database is a misuse of the object, so it raises StateError and
    // not DatabaseError.
    EXPECT_THROW(putRecord(*reader, "session", {{"n", 2}}), StateError);
    EXPECT_EQ(readFile(path()), content);

    EXPECT_EQ(holder.finish(), 0);
    auto db = LocalDatabase::open(folder());
    EXPECT_EQ(db->get("meta", RecordKey("session")), Json({{"n", 1}}));
}

TEST_F(StoreHazardsTest, AProcessCannotOpenAStoreThisOneHolds)
{
    auto db = LocalDatabase::open(folder());
    StoreHolder holder(folder());
    EXPECT_EQ(holder.waitUntilOpen(), 0);
    EXPECT_EQ(holder.finish(), 2);
    // The helper's complaint names the pid of this process, the reverse of the test before.
    EXPECT_EQ(holder.errors().toStdString(), "The local store " + path().toStdString()
                                                 + " is in use by another process (pid "
                                                 + std::to_string(QCoreApplication::applicationPid()) + ").");

    // The database object lives on until the test ends, so the next helper can succeed only
    // because of close().
    db->close(); // closing lets go of the file
    StoreHolder next(folder());
    EXPECT_GT(next.waitUntilOpen(), 0) << next.errors().toStdString();
}

TEST_F(StoreHazardsTest, TheLockOfAProcessThatDiedIsTakenOver)
{
    StoreHolder holder(folder());
    ASSERT_GT(holder.waitUntilOpen(), 0) << holder.errors().toStdString();
    holder.kill();
    ASSERT_TRUE(QFileInfo::exists(path() + ".lock")) << "a killed process leaves its lock";

    // The lock file is still there, but the process it belongs to no longer runs, so opening
    // succeeds without anyone deleting the file by hand.
    auto db = LocalDatabase::open(folder());
    putRecord(*db, "session", {{"n", 1}});
    EXPECT_EQ(db->get("meta", RecordKey("session")), Json({{"n", 1}}));
}

// --- reading only -------------------------------------------------------------------

TEST_F(StoreHazardsTest, AReadOnlyOpenCreatesRepairsAndCompactsNothing)
{
    // A folder that does not exist is no error for a read-only open: it gives an empty database
    // and creates nothing.
    auto missing = LocalDatabase::open(m_dir.filePath("none"), {.readOnly = true});
    EXPECT_TRUE(missing->getAll("meta").empty());
    EXPECT_FALSE(QFileInfo::exists(m_dir.filePath("none")));

    std::string content = kHeaderLine + "\n";
    // Nine saves of one key are more than the seven that set off compaction in the tests above, so
    // an unchanged file shows that reading leaves them alone.
    for (int n = 1; n <= 9; ++n)
        content += R"({"key":"session","store":"meta","value":{"n":)" + std::to_string(n) + "}}\n";
    // The damaged line stands before a good one, so the check of "plan" shows that reading goes on
    // past it.
    content += "damaged\n" + std::string(R"({"key":"plan","store":"meta","value":{"n":1}})") + "\n";
    writeFile(path(), content);

    auto reader = LocalDatabase::open(folder(), {.readOnly = true});
    EXPECT_EQ(reader->get("meta", RecordKey("session")), Json({{"n", 9}}));
    EXPECT_EQ(reader->get("meta", RecordKey("plan")), Json({{"n", 1}}));
    EXPECT_EQ(readFile(path()), content);
    // Hidden files are listed too; neither a lock nor a temporary file may appear beside the
    // store.
    EXPECT_EQ(QDir(folder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{"nivora_app.db"});

    // Without a header the file counts as holding no records, but it is neither replaced nor moved
    // away.
    writeFile(path(), "no header\n");
    auto unreadable = LocalDatabase::open(folder(), {.readOnly = true});
    EXPECT_TRUE(unreadable->getAll("meta").empty());
    EXPECT_EQ(readFile(path()), "no header\n");
}

TEST_F(StoreHazardsTest, AReadOnlyOpenReadsTheFileOfACompactionCutShortWhereItIs)
{
    // Only the temporary name exists, with complete content. The record is read from there, and
    // the file is not renamed to the store's own name.
    const std::string content = kHeaderLine + "\n" + R"({"key":"session","store":"meta","value":{"n":4}})" + "\n";
    writeFile(m_dir.filePath("~nivora_app.db"), content);
    auto reader = LocalDatabase::open(folder(), {.readOnly = true});
    EXPECT_EQ(reader->get("meta", RecordKey("session")), Json({{"n", 4}}));
    EXPECT_FALSE(QFileInfo::exists(path()));
    EXPECT_EQ(readFile(m_dir.filePath("~nivora_app.db")), content);
}
