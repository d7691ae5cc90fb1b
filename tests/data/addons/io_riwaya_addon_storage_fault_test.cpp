// Every file operation of an installation, a restore and a rollback is made
// to fail in turn, once as an error the storage sees and once as a crash
// (that operation and all after it fail; a write leaves half its bytes).
// Whatever step fails, the installation that was active must still be read,
// and the storage must work normally afterwards.

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "addon_storage_test_support.h"
#include "data/addons/io_riwaya_addon_storage.h"
#include "support/qt/qt_printers.h"

using namespace nivora;
using namespace nivora::test;

namespace {

class InjectedFailure : public FileOperationError {
public:
    InjectedFailure() : FileOperationError("injected failure") {}
};

enum class FaultMode { error, crash };

// The local file system with operation number `failAt` failing. Writes skip
// the disk syncs, which change nothing the storage sees.
class FaultyAddonFileSystem final : public AddonFileSystem {
public:
    FaultyAddonFileSystem(FaultMode mode, int failAt) : m_mode(mode), m_failAt(failAt) {}

    int operationCount() const { return m_count; }
    bool failed() const { return m_failed; }

    bool exists(const QString &path) override
    {
        if (m_crashed)
            throw InjectedFailure();
        return m_real.exists(path);
    }
    void createDirectories(const QString &path) override
    {
        step();
        m_real.createDirectories(path);
    }
    QByteArray readFile(const QString &path, qint64 maxBytes) override
    {
        step();
        return m_real.readFile(path, maxBytes);
    }
    void writeFile(const QString &path, const QByteArray &bytes) override
    {
        if (fails()) {
            writeBytes(path, bytes.left(bytes.size() / 2));
            throw InjectedFailure();
        }
        writeBytes(path, bytes);
    }
    void rename(const QString &from, const QString &to) override
    {
        step();
        if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0)
            throw FileOperationError("rename failed: " + from.toStdString());
    }
    void removeFile(const QString &path) override
    {
        step();
        m_real.removeFile(path);
    }
    void removeRecursively(const QString &path) override
    {
        step();
        m_real.removeRecursively(path);
    }
    QStringList listDirectories(const QString &path) override
    {
        step();
        return m_real.listDirectories(path);
    }

private:
    bool fails()
    {
        if (m_crashed)
            return true;
        if (m_count++ != m_failAt)
            return false;
        m_failed = true;
        m_crashed = m_mode == FaultMode::crash;
        return true;
    }
    void step()
    {
        if (fails())
            throw InjectedFailure();
    }

    FaultMode m_mode;
    int m_failAt;
    int m_count = 0;
    bool m_failed = false;
    bool m_crashed = false;
    LocalAddonFileSystem m_real;
};

using Operation = std::function<void(RiwayaAddonStorage &)>;

struct FaultCase {
    const char *name;
    // Installations made before the faulty operation, in order.
    QList<QByteArray> before;
    Operation operation;
    // The add-on active afterwards when the operation succeeds.
    QByteArray afterSuccess;
};

class StorageFault : public testing::TestWithParam<std::tuple<FaultCase, FaultMode>> {};

TEST_P(StorageFault, LeavesTheActiveInstallationReadable)
{
    const auto &[fault, mode] = GetParam();
    for (int failAt = 0;; ++failAt) {
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        // Never fails; spares the hundreds of runs the disk syncs.
        IoRiwayaAddonStorage healthy(dir.path(), std::make_shared<FaultyAddonFileSystem>(FaultMode::error, -1));
        for (const QByteArray &marker : fault.before)
            install(healthy, warsh(), sampleAddon(marker));

        auto files = std::make_shared<FaultyAddonFileSystem>(mode, failAt);
        IoRiwayaAddonStorage faulty(dir.path(), files);
        bool threw = false;
        try {
            fault.operation(faulty);
        } catch (const std::exception &) {
            threw = true;
        }
        if (!threw) {
            // Either nothing failed, or only a clean-up whose failure does
            // not matter: the operation did its work.
            expectSameAddon(*addonOf(healthy, warsh()), sampleAddon(fault.afterSuccess));
            if (!files->failed())
                break;
            continue;
        }

        // What was active is still what is read, or, after a crash past the
        // decisive rename, what the operation made active.
        const std::optional<StoredRiwayaAddon> active = addonOf(healthy, warsh());
        ASSERT_TRUE(active.has_value()) << "step " << failAt;
        const QByteArray previous = fault.before.back();
        const bool isPrevious = active->signatureBytes == sampleAddon(previous).signatureBytes;
        const bool isNew = active->signatureBytes == sampleAddon(fault.afterSuccess).signatureBytes;
        if (mode == FaultMode::error)
            EXPECT_TRUE(isPrevious) << "step " << failAt;
        else
            EXPECT_TRUE(isPrevious || isNew) << "step " << failAt;

        // The storage goes on working.
        install(healthy, warsh(), sampleAddon("later"));
        expectSameAddon(*addonOf(healthy, warsh()), sampleAddon("later"));
        ASSERT_LT(failAt, 100) << "the operation never completes";
    }
}

const Operation installSecond = [](RiwayaAddonStorage &storage) { install(storage, warsh(), sampleAddon("second")); };
const Operation rollBackOnce = [](RiwayaAddonStorage &storage) { rollBack(storage, warsh()); };
const Operation restoreBackup = [](RiwayaAddonStorage &storage) {
    restore(storage, warsh(), RiwayaAddonCandidateSource::backup);
};

INSTANTIATE_TEST_SUITE_P(
    Storage, StorageFault,
    testing::Combine(testing::Values(FaultCase{"Install", {"first"}, installSecond, "second"},
                                     FaultCase{"InstallOverTwo", {"zero", "first"}, installSecond, "second"},
                                     FaultCase{"Rollback", {"first", "second"}, rollBackOnce, "first"},
                                     FaultCase{"Restore", {"first", "second"}, restoreBackup, "first"}),
                     testing::Values(FaultMode::error, FaultMode::crash)),
    [](const testing::TestParamInfo<std::tuple<FaultCase, FaultMode>> &info) {
        return std::string(std::get<0>(info.param).name)
               + (std::get<1>(info.param) == FaultMode::error ? "Error" : "Crash");
    });

} // namespace
