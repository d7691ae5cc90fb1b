#pragma once

#include <memory>

#include "data/updates/release_pointer.h"
#include "data/updates/storage_file_system.h"
#include "data/updates/update_storage.h"
#include "engine/json_access.h"

namespace nivora {

// The update storage on the local file system, below one root directory:
//   active.json, active.backup.json, active.next.json   pointer files
//   active.damaged.json                                 an unreadable active.json, kept
//   staging/<slot>/                                     a release being assembled
//   releases/<slot>/index.json, releases/<slot>/packages/<file>
// A release comes into place through one directory rename and becomes active
// through pointer renames, so a failure or crash at any step leaves the old
// or the new release effective. Installed releases are never removed. An
// active.json that cannot be read (malformed, or no regular file) counts as
// a missing one: its backup is in force, else the build's own data.
class IoUpdateStorage final : public UpdateStorage {
public:
    // "nivora_content_updates", inside the application-support directory.
    static const QString directoryName;

    explicit IoUpdateStorage(QString rootDirectory,
                             std::shared_ptr<StorageFileSystem> files = std::make_shared<LocalStorageFileSystem>());

    const QString &rootDirectory() const noexcept { return m_root; }

    // The file work is short and local, so each operation completes before
    // its task is returned.
    QCoro::Task<std::optional<StoredUpdateRelease>> readActiveRelease() override;
    QCoro::Task<std::optional<QByteArray>> readActivePackage(QString packageId) override;
    QCoro::Task<> activateRelease(UpdateManifest manifest, UpdatePackagePayloads packages) override;
    QCoro::Task<bool> rollback() override;
    QCoro::Task<bool> canRollBack() override;
    QCoro::Task<> close() override;

private:
    std::optional<StoredUpdateRelease> activeRelease();
    std::optional<QByteArray> activePackage(const QString &packageId);
    void activate(const UpdateManifest &manifest, const UpdatePackagePayloads &packages);
    bool swapActiveAndPrevious();

    // The pointer in force: active.json, else its backup, else none (the
    // build's data). Unreadable pointers count as missing and are logged.
    std::optional<ReleasePointer> readPointer();
    // The pointer in `file`, or none when it is missing or unreadable
    // (`problem` then says why).
    std::optional<ReleasePointer> readPointerFile(const QString &file, QString &problem);
    void setDamagedPointerAside();
    void writePointer(const ReleasePointer &pointer);
    void replaceActivePointer();
    Json readIndex(const QString &slot);
    StoredUpdateRelease readRelease(const QString &slot);
    void storeStagedRelease(const QString &stagingDirectory, const UpdateManifest &manifest,
                            const UpdatePackagePayloads &packages);

    QString path(const QString &relative) const;
    QString activePointer() const { return path(QStringLiteral("active.json")); }
    QString backupPointer() const { return path(QStringLiteral("active.backup.json")); }
    QString nextPointer() const { return path(QStringLiteral("active.next.json")); }

    QString m_root;
    std::shared_ptr<StorageFileSystem> m_files;
};

// Resolves the storage's root inside the per-user application-support
// directory; creates nothing. Fails with StateError when the platform names no
// such directory.
QCoro::Task<std::unique_ptr<UpdateStorage>> openUpdateStorage();

} // namespace nivora
