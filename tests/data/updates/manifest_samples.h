#pragma once

#include <QByteArray>
#include <QString>

#include "data/updates/update_manifest_exception.h"
#include "engine/json_access.h"

namespace nivora::test {

// A valid update manifest document: release 1.2.0, three packages, of which
// the first two are required.
Json sampleManifestJson(const QString &releaseVersion = QStringLiteral("1.2.0"));
QByteArray sampleManifestBytes();

// A valid package object with the given id, path and role.
Json samplePackageJson(const char *id = "common", const char *path = "common.json.gz", const char *role = "common");

// The error codes the manifest tables expect most.
inline constexpr auto invalidField = UpdateManifestErrorCode::invalidField;
inline constexpr auto unsafePath = UpdateManifestErrorCode::unsafePath;

} // namespace nivora::test
