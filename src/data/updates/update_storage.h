#pragma once

#include <optional>
#include <utility>

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>
#include <QCoroTask>

#include "data/updates/update_manifest.h"

namespace nivora {

// An installed release as read back from the storage.
struct StoredUpdateRelease {
    UpdateManifest manifest;
    QSet<QString> installedPackageIds;
};

// Package files of a release, id -> bytes exactly as downloaded, in storing
// order. Ids are unique.
using UpdatePackagePayloads = QList<std::pair<QString, QByteArray>>;

// Downloaded content releases on disk and the record of the active one.
// One writer at a time: installs and rollbacks never overlap.
class UpdateStorage {
public:
    virtual ~UpdateStorage() = default;

    // The release named by the active pointer, or nothing when the build's
    // content data are active.
    virtual QCoro::Task<std::optional<StoredUpdateRelease>> readActiveRelease() = 0;
    // The stored file of one package of the active release, or nothing.
    virtual QCoro::Task<std::optional<QByteArray>> readActivePackage(QString packageId) = 0;
    // Stores a release and makes it active; on failure the previous release
    // stays effective.
    virtual QCoro::Task<> activateRelease(UpdateManifest manifest, UpdatePackagePayloads packages) = 0;
    // Swaps the active and the previous release; false when there is nothing
    // to swap.
    virtual QCoro::Task<bool> rollback() = 0;
    // Whether `rollback` would swap anything. A storage that cannot tell
    // answers true, so that the rollback is still offered.
    virtual QCoro::Task<bool> canRollBack() { co_return true; }
    virtual QCoro::Task<> close() = 0;
};

} // namespace nivora
