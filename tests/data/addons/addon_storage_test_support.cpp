/*
 * Lets the add-on storage tests read as plain blocking code: the wrappers parse the version text,
 * start the storage's task and wait for its result. Sample add-ons are built from a marker and
 * compared part by part, and the file helpers throw on failure, so a broken set-up cannot pass for
 * a storage result.
 */
#include "addon_storage_test_support.h"

#include <stdexcept>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include "data/addons/riwaya_catalog.h"
#include "support/qt/qt_printers.h"
#include "support/qt/wait_for_task.h"

namespace nivora::test {

namespace {

SemanticVersion versionOf(const QString &text)
{
    return SemanticVersion::parse(text);
}

} // namespace

// The marker goes into all four byte arrays, so a mix of two installations shows up in a
// comparison: "first" gives "signature first", "text first" and "font first". The code affects
// only the package ids.
StoredRiwayaAddon sampleAddon(const QByteArray &marker, const QString &code)
{
    StoredRiwayaAddon addon;
    addon.catalogBytes = "{\"catalog\": \"" + marker + "\"}";
    addon.signatureBytes = "signature " + marker;
    addon.packages.insert(riwayaTextPackageId(code), "text " + marker);
    addon.packages.insert(riwayaFontPackageId(code), "font " + marker);
    return addon;
}

// EXPECT rather than ASSERT, so one run reports every part that differs.
void expectSameAddon(const StoredRiwayaAddon &actual, const StoredRiwayaAddon &expected)
{
    EXPECT_EQ(actual.catalogBytes, expected.catalogBytes);
    EXPECT_EQ(actual.signatureBytes, expected.signatureBytes);
    EXPECT_EQ(actual.packages, expected.packages);
}

void install(RiwayaAddonStorage &storage, const QString &code, const StoredRiwayaAddon &addon,
             const QString &version)
{
    waitForTask(storage.installAtomically(versionOf(version), code, addon));
}

QList<StoredRiwayaAddonCandidate> candidatesOf(RiwayaAddonStorage &storage, const QString &code,
                                               const QString &version)
{
    return waitForTask(storage.readAddonCandidates(versionOf(version), code));
}

std::optional<StoredRiwayaAddon> addonOf(RiwayaAddonStorage &storage, const QString &code, const QString &version)
{
    return waitForTask(storage.readAddon(versionOf(version), code));
}

QSet<QString> codesOf(RiwayaAddonStorage &storage, const QString &version)
{
    return waitForTask(storage.installedCodes(versionOf(version)));
}

void rollBack(RiwayaAddonStorage &storage, const QString &code)
{
    // Takes no version and uses "1.0.0", the same release that install() defaults to.
    waitForTask(storage.rollbackLastInstall(versionOf(QStringLiteral("1.0.0")), code));
}

void restore(RiwayaAddonStorage &storage, const QString &code, RiwayaAddonCandidateSource source)
{
    waitForTask(storage.restoreCandidate(versionOf(QStringLiteral("1.0.0")), code, source));
}

QByteArray readBytes(const QString &path)
{
    // Throws instead of returning empty bytes, so an unreadable file is not mistaken for an empty
    // one.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read " + path.toStdString());
    return file.readAll();
}

void writeBytes(const QString &path, const QByteArray &bytes)
{
    // Missing parent folders are made first, since QFile does not create them. Truncating keeps
    // the tail of a longer old file from surviving, which matters when the fault tests write only
    // half of the bytes.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write " + path.toStdString());
}

} // namespace nivora::test
