// Every file operation of an activation or a rollback is made to fail in
// turn, once as an error that the storage sees (and cleans up after) and
// once as a crash (that operation and everything after it fail, a write
// leaves half its bytes). Whatever step fails, the release that was in force
// must still be the effective one, readable without error, and the storage
// must be able to repeat the operation afterwards.

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "data/updates/io_update_storage.h"
#include "storage_test_support.h"
#include "support/qt/qt_printers.h"

using namespace nivora;
using namespace nivora::test;

namespace {

class InjectedFailure : public FileOperationError {
public:
    InjectedFailure() : FileOperationError("injected failure") {}
};

enum class FaultMode { none, error, crash };

// The local file system, with operation number `failAt` (counted from 0)
// failing in the given way. Writes and renames skip the disk syncs: they do
// not change what the storage sees, and hundreds of runs would wait on them.
class FaultyFileSystem final : public StorageFileSystem {
public:
    FaultyFileSystem(FaultMode mode, int failAt) : m_mode(mode), m_failAt(failAt) {}

    int operationCount() const { return m_count; }
    const QStringList &log() const { return m_log; }

    bool exists(const QString &path) override
    {
        if (m_crashed)
            throw InjectedFailure();
        return m_real.exists(path);
    }
    void createDirectories(const QString &path) override
    {
        step(QStringLiteral("mkdir ") + path);
        m_real.createDirectories(path);
    }
    QByteArray readFile(const QString &path, qint64 maxBytes) override
    {
        step(QStringLiteral("read ") + path);
        return m_real.readFile(path, maxBytes);
    }
    void writeFile(const QString &path, const QByteArray &bytes) override
    {
        if (fails(QStringLiteral("write ") + path)) {
            writeBytes(path, bytes.left(bytes.size() / 2));
            throw InjectedFailure();
        }
        writeBytes(path, bytes);
    }
    void rename(const QString &from, const QString &to) override
    {
        step(QStringLiteral("rename ") + from + QStringLiteral(" -> ") + to);
        if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0)
            throw FileOperationError("rename failed: " + from.toStdString());
    }
    void removeFile(const QString &path) override
    {
        step(QStringLiteral("remove ") + path);
        m_real.removeFile(path);
    }
    void removeRecursively(const QString &path) override
    {
        step(QStringLiteral("remove tree ") + path);
        m_real.removeRecursively(path);
    }

private:
    void step(const QString &what)
    {
        if (fails(what))
            throw InjectedFailure();
    }

    bool fails(const QString &what)
    {
        if (m_crashed)
            throw InjectedFailure();
        m_log.append(what);
        if (m_count++ != m_failAt || m_mode == FaultMode::none)
            return false;
        m_crashed = m_mode == FaultMode::crash;
        return true;
    }

    LocalStorageFileSystem m_real;
    FaultMode m_mode;
    int m_failAt;
    int m_count = 0;
    bool m_crashed = false;
    QStringList m_log;
};

struct Scenario {
    const char *name;
    std::function<void(IoUpdateStorage &, const QString &root)> setUp;
    std::function<void(IoUpdateStorage &)> operation;
    const char *before;
    const char *after;
};

void PrintTo(const Scenario &scenario, std::ostream *out)
{
    *out << scenario.name;
}

void installRelease(IoUpdateStorage &storage, const char *version)
{
    activate(storage, manifestOf(version), samplePayloads(version));
}

const Scenario scenarios[] = {
    {"firstInstall", [](IoUpdateStorage &, const QString &) {},
     [](IoUpdateStorage &storage) { installRelease(storage, "1.1.0"); }, "bundled", "1.1.0"},
    {"secondInstall", [](IoUpdateStorage &storage, const QString &) { installRelease(storage, "1.1.0"); },
     [](IoUpdateStorage &storage) { installRelease(storage, "1.2.0"); }, "1.1.0", "1.2.0"},
    // The state an earlier crash between the two pointer renames leaves:
    // only the backup names the release in force.
    {"installAfterLostActivePointer",
     [](IoUpdateStorage &storage, const QString &root) {
         installRelease(storage, "1.1.0");
         installRelease(storage, "1.2.0");
         QFile::remove(root + QStringLiteral("/active.backup.json"));
         QFile::rename(root + QStringLiteral("/active.json"), root + QStringLiteral("/active.backup.json"));
     },
     [](IoUpdateStorage &storage) { installRelease(storage, "1.3.0"); }, "1.2.0", "1.3.0"},
    {"rollback",
     [](IoUpdateStorage &storage, const QString &) {
         installRelease(storage, "1.1.0");
         installRelease(storage, "1.2.0");
     },
     [](IoUpdateStorage &storage) { rollBack(storage); }, "1.2.0", "1.1.0"},
    {"rollbackToBundled", [](IoUpdateStorage &storage, const QString &) { installRelease(storage, "1.1.0"); },
     [](IoUpdateStorage &storage) { rollBack(storage); }, "1.1.0", "bundled"},
};

class StorageFault : public testing::TestWithParam<Scenario> {
protected:
    // Runs the scenario's operation over a fresh directory with the given
    // fault; returns the number of counted operations.
    int run(FaultMode mode, int failAt)
    {
        QTemporaryDir directory;
        const QString root = directory.filePath(QStringLiteral("nivora_content_updates"));
        IoUpdateStorage healthy(root, std::make_shared<FaultyFileSystem>(FaultMode::none, -1));
        GetParam().setUp(healthy, root);
        EXPECT_EQ(effectiveVersion(healthy), QString::fromLatin1(GetParam().before));

        auto files = std::make_shared<FaultyFileSystem>(mode, failAt);
        IoUpdateStorage faulty(root, files);
        if (mode == FaultMode::none) {
            GetParam().operation(faulty);
            EXPECT_EQ(effectiveVersion(healthy), QString::fromLatin1(GetParam().after));
            return files->operationCount();
        }

        SCOPED_TRACE(files->log().join(u'\n').toStdString());
        EXPECT_THROW(GetParam().operation(faulty), InjectedFailure);
        EXPECT_EQ(effectiveVersion(healthy), QString::fromLatin1(GetParam().before));
        if (mode == FaultMode::error) {
            const QDir staging(root + QStringLiteral("/staging"));
            EXPECT_TRUE(!staging.exists() || staging.isEmpty()) << "staging left behind";
        }

        // Nothing left over stands in the way of doing it again.
        GetParam().operation(healthy);
        EXPECT_EQ(effectiveVersion(healthy), QString::fromLatin1(GetParam().after));
        return files->operationCount();
    }
};

TEST_P(StorageFault, EveryFailingStepLeavesTheOldReleaseInForce)
{
    const int operations = run(FaultMode::none, -1);
    ASSERT_GT(operations, 3);
    for (FaultMode mode : {FaultMode::error, FaultMode::crash}) {
        for (int failAt = 0; failAt < operations; ++failAt) {
            SCOPED_TRACE(testing::Message() << (mode == FaultMode::error ? "error" : "crash") << " at operation "
                                            << failAt);
            run(mode, failAt);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Steps, StorageFault, testing::ValuesIn(scenarios),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
