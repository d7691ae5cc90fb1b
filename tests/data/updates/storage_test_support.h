#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include "data/updates/update_manifest.h"
#include "data/updates/update_storage.h"

namespace nivora::test {

// A manifest of the sample document with another release version.
UpdateManifest manifestOf(const char *releaseVersion);
// Payloads for the manifest's two required packages.
UpdatePackagePayloads samplePayloads(const QByteArray &marker = "v1");

QByteArray readBytes(const QString &path);
void writeBytes(const QString &path, const QByteArray &bytes);

// The storage's operations, run to completion.
std::optional<StoredUpdateRelease> readActive(UpdateStorage &storage);
std::optional<QByteArray> readPackage(UpdateStorage &storage, const QString &packageId);
void activate(UpdateStorage &storage, const UpdateManifest &manifest, const UpdatePackagePayloads &packages);
bool rollBack(UpdateStorage &storage);

// The release version that the storage makes effective, or "bundled" when
// none is active.
QString effectiveVersion(UpdateStorage &storage);

} // namespace nivora::test
