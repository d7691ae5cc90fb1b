/*
 * Gives storage tests plain blocking calls in place of the storage's tasks, along with sample
 * manifests, payloads and raw file access. A typical test builds a manifest and payloads for one
 * version, activates them, then reads the active release back.
 */
#include "storage_test_support.h"

#include <stdexcept>

#include <QFile>

#include "manifest_samples.h"
#include "support/qt/wait_for_task.h"

namespace nivora::test {

UpdateManifest manifestOf(const char *releaseVersion)
{
    return UpdateManifest::fromJson(sampleManifestJson(QString::fromUtf8(releaseVersion)));
}

UpdatePackagePayloads samplePayloads(const QByteArray &marker)
{
    // The keys must match the ids of the sample's required packages; ready-plans is optional and
    // gets no payload. The marker tells releases apart: v2 gives "common bytes v2".
    return {{QStringLiteral("common"), "common bytes " + marker},
            {QStringLiteral("riwaya-warsh"), "warsh bytes " + marker}};
}

QByteArray readBytes(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read " + path.toStdString());
    return file.readAll();
}

void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    // A short write counts as a failure, as does the -1 returned on error, since neither equals
    // the size.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write " + path.toStdString());
}

std::optional<StoredUpdateRelease> readActive(UpdateStorage &storage)
{
    return waitForTask(storage.readActiveRelease());
}

std::optional<QByteArray> readPackage(UpdateStorage &storage, const QString &packageId)
{
    return waitForTask(storage.readActivePackage(packageId));
}

void activate(UpdateStorage &storage, const UpdateManifest &manifest, const UpdatePackagePayloads &packages)
{
    waitForTask(storage.activateRelease(manifest, packages));
}

bool rollBack(UpdateStorage &storage)
{
    return waitForTask(storage.rollback());
}

QString effectiveVersion(UpdateStorage &storage)
{
    const std::optional<StoredUpdateRelease> release = readActive(storage);
    return release ? release->manifest.releaseVersion().toString() : QStringLiteral("bundled");
}

} // namespace nivora::test
