#include <gtest/gtest.h>

#include <random>

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include "crash_workload.h"
#include "data/store/local_database.h"
#include "store_test_support.h"
#include "support/qt/wait_for_task.h"

using namespace nivora;
using namespace nivora::test;

namespace {

StoreState stateOf(const LocalDatabase &database)
{
    StoreState state;
    for (const char *store : {"meta", "plans", "plan_progress"}) {
        for (auto &[key, value] : database.getAll(store))
            state[{store, std::get<std::string>(key)}] = std::move(value);
    }
    return state;
}

void commit(LocalDatabase &database, const std::vector<WorkloadChange> &changes)
{
    waitForTask(database.transaction([&](DatabaseTransaction &transaction) {
        for (const WorkloadChange &change : changes) {
            if (change.value)
                transaction.put(change.store, RecordKey(change.key), *change.value);
            else
                transaction.remove(change.store, RecordKey(change.key));
        }
    }));
}

} // namespace

// A store written one record per transaction, cut at every byte: each cut
// opens without error and holds exactly the transactions whose line was
// complete before the cut, and the next commit after it is kept too.
TEST(StoreCrash, AFileCutAtAnyByteKeepsEveryTransactionBeforeTheCut)
{
    // Thousands of files are replaced here; in a memory-backed folder, where
    // there is one, that takes a second instead of several.
    const QFileInfo memoryFolder(QStringLiteral("/dev/shm"));
    QTemporaryDir dir(memoryFolder.isDir() && memoryFolder.isWritable()
                          ? QStringLiteral("/dev/shm/store_tests-XXXXXX")
                          : QDir::temp().filePath(QStringLiteral("store_tests-XXXXXX")));
    ASSERT_TRUE(dir.isValid());
    const LocalDatabase::Options noSync{.syncToDisk = false};
    std::vector<WorkloadChange> transactions;
    for (int n = 1; n <= 3; ++n) {
        for (const WorkloadChange &change : workloadTransaction(n))
            transactions.push_back(change);
    }
    for (WorkloadChange &change : transactions) { // keep the lines short
        if (change.value && change.value->contains("text"))
            (*change.value)["text"] = "بِسْمِ " + std::to_string(change.value->at("n").get<int>());
    }

    std::vector<std::pair<std::size_t, StoreState>> committed; // file length after each commit, state
    {
        auto database = LocalDatabase::open(dir.path(), noSync);
        committed.emplace_back(readFile(database->filePath()).size(), StoreState{});
        for (const WorkloadChange &change : transactions) {
            commit(*database, {change});
            committed.emplace_back(readFile(database->filePath()).size(), stateOf(*database));
        }
        ASSERT_EQ(database->obsoleteCount() > 5, false) << "the file must not have been compacted";
    }
    const std::string full = readFile(QDir(dir.path()).filePath("nivora_app.db"));
    const WorkloadChange extra{"plans", "extra", Json{{"name", "ختمة"}}};

    const QString cutFolder = QDir(dir.path()).filePath("cut");
    ASSERT_TRUE(QDir().mkpath(cutFolder));
    for (std::size_t cut = 0; cut <= full.size(); ++cut) {
        SCOPED_TRACE("cut at byte " + std::to_string(cut));
        writeFile(QDir(cutFolder).filePath("nivora_app.db"), std::string_view(full).substr(0, cut));

        // A line counts once its closing brace is there, with or without
        // its line feed.
        StoreState expected;
        for (const auto &[length, state] : committed) {
            if (length - 1 <= cut)
                expected = state;
        }
        std::unique_ptr<LocalDatabase> database;
        ASSERT_NO_THROW(database = LocalDatabase::open(cutFolder, noSync));
        ASSERT_EQ(stateOf(*database), expected);

        commit(*database, {extra});
        database.reset();
        database = LocalDatabase::open(cutFolder, noSync);
        applyChange(expected, extra);
        ASSERT_EQ(stateOf(*database), expected);
    }
}

// A writer process committing with real syncs is killed right after it has
// reported a random number of commits, in the middle of appends and of
// compactions alike. Every reopening works, keeps every transaction the
// writer reported committed, and shows at most the first changes of the one
// transaction in flight.
TEST(StoreCrash, AWriterKilledAtRandomMomentsLosesNoCommittedTransaction)
{
    QTemporaryDir dir;
    std::mt19937 random(20240610);
    std::uniform_int_distribution<int> commitsBeforeKill(1, 3);
    int reported = 0;
    int totalCommitted = 0;

    for (int round = 0; round < 30; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        QProcess writer;
        writer.start(QStringLiteral(NIVORA_STORE_CRASH_WRITER), {dir.path()});
        ASSERT_TRUE(writer.waitForStarted());

        // The writer reports each commit on a line of its own.
        QByteArray output;
        int reportedThisRound = 0;
        const auto readReports = [&](bool lastLineToo) {
            output += writer.readAllStandardOutput();
            QList<QByteArray> lines = output.split('\n');
            output = lastLineToo ? QByteArray() : lines.takeLast();
            for (const QByteArray &line : lines) {
                bool isNumber = false;
                const int n = line.toInt(&isNumber);
                if (isNumber) {
                    reported = n;
                    ++totalCommitted;
                    ++reportedThisRound;
                }
            }
        };
        if (round % 4 != 0) { // every fourth writer dies while opening
            const int commits = commitsBeforeKill(random);
            while (reportedThisRound < commits) {
                ASSERT_TRUE(writer.waitForReadyRead(10000));
                readReports(false);
            }
        }
        writer.kill();
        ASSERT_TRUE(writer.waitForFinished(10000));
        ASSERT_TRUE(writer.readAllStandardError().isEmpty());
        readReports(true);

        std::unique_ptr<LocalDatabase> database;
        ASSERT_NO_THROW(database = LocalDatabase::open(dir.path()));
        const std::optional<Json> session = database->get("meta", RecordKey("session"));
        const int whole = session ? session->at("n").get<int>() : 0;
        ASSERT_GE(whole, reported);

        StoreState expected = workloadStateAfter(whole);
        const StoreState actual = stateOf(*database);
        const std::vector<WorkloadChange> inFlight = workloadTransaction(whole + 1);
        bool matched = actual == expected;
        for (std::size_t i = 0; !matched && i + 1 < inFlight.size(); ++i) {
            applyChange(expected, inFlight[i]);
            matched = actual == expected;
        }
        ASSERT_TRUE(matched) << "the store does not hold transactions 1 to " << whole;
        reported = whole;
    }
    EXPECT_GT(totalCommitted, 20) << "the writer hardly ran";
}
