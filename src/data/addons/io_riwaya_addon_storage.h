#pragma once

#include <memory>

#include "data/addons/addon_file_system.h"
#include "data/addons/riwaya_addon_storage.h"
#include "engine/json_access.h"

namespace nivora {

// The add-on storage on the local file system, below one root directory:
//   versions/<data release>/<code>/active.json          the active pointer
//                                  active.backup.json   the pointer it replaced
//                                  active.next.json     a pointer being written
//                                  active.failed.json   the active pointer during a restore or rollback
//                                  staging/<slot>/      an installation being assembled
//                                  slots/<slot>/        catalog.json, catalog.json.sig,
//                                                       index.json, packages/<id>.package
// A slot comes into place through one directory rename and becomes active
// through pointer renames. Slots are never removed.
class IoRiwayaAddonStorage final : public RiwayaAddonStorage {
public:
    // "nivora_riwaya_addons", inside the application-support directory.
    static const QString directoryName;

    explicit IoRiwayaAddonStorage(QString rootDirectory,
                                  std::shared_ptr<AddonFileSystem> files = std::make_shared<LocalAddonFileSystem>());

    const QString &rootDirectory() const noexcept { return m_root; }

    // The file work is short and local, so each operation completes before
    // its task is returned.
    QCoro::Task<> installAtomically(SemanticVersion dataReleaseVersion, QString code,
                                    StoredRiwayaAddon addon) override;
    QCoro::Task<QList<StoredRiwayaAddonCandidate>> readAddonCandidates(SemanticVersion dataReleaseVersion,
                                                                       QString code) override;
    QCoro::Task<std::optional<StoredRiwayaAddon>> readAddon(SemanticVersion dataReleaseVersion,
                                                            QString code) override;
    QCoro::Task<> restoreCandidate(SemanticVersion dataReleaseVersion, QString code,
                                   RiwayaAddonCandidateSource source) override;
    QCoro::Task<> rollbackLastInstall(SemanticVersion dataReleaseVersion, QString code) override;
    QCoro::Task<QSet<QString>> installedCodes(SemanticVersion dataReleaseVersion) override;
    QCoro::Task<> close() override;

private:
    QString versionDirectory(const SemanticVersion &version) const;
    QString codeDirectory(const SemanticVersion &version, const QString &code) const;

    void install(const SemanticVersion &version, const QString &code, const StoredRiwayaAddon &addon);
    void stage(const QString &slotDirectory, const SemanticVersion &version, const QString &code,
               const StoredRiwayaAddon &addon);
    QString newSlotName(const QString &codeDirectory);
    QList<StoredRiwayaAddonCandidate> candidates(const SemanticVersion &version, const QString &code);
    void restoreBackup(const SemanticVersion &version, const QString &code);
    void rollback(const SemanticVersion &version, const QString &code);
    QSet<QString> codes(const SemanticVersion &version);

    QString readPointerFile(const QString &file);
    void writePointer(const QString &codeDirectory, const QString &slot);
    Json readIndex(const QString &slotDirectory, const SemanticVersion &version, const QString &code);
    StoredRiwayaAddon readSlot(const QString &codeDirectory, const QString &slot, const SemanticVersion &version,
                               const QString &code);
    void removeIfExists(const QString &file);
    void replaceActivePointer(const QString &active, const QString &failed, const QString &replacement);

    QString m_root;
    std::shared_ptr<AddonFileSystem> m_files;
};

// Resolves the storage's root inside the per-user application-support
// directory; creates nothing. Fails with StateError when the platform names no
// such directory.
QCoro::Task<std::unique_ptr<RiwayaAddonStorage>> openRiwayaAddonStorage();

} // namespace nivora
