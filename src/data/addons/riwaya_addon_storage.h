#pragma once

#include <optional>

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QCoroTask>

#include "data/updates/semantic_version.h"

namespace nivora {

// One installed add-on as the storage keeps it: the packages exactly as
// downloaded, with the signed catalog and the signature that vouched for
// them, so that every read can verify it again from scratch.
struct StoredRiwayaAddon {
    QByteArray catalogBytes;
    QByteArray signatureBytes;
    // Package id → file bytes.
    QMap<QString, QByteArray> packages;
};

// Which pointer file a stored installation was read through.
enum class RiwayaAddonCandidateSource {
    active, // "active.json"
    backup, // "active.backup.json"
};

struct StoredRiwayaAddonCandidate {
    RiwayaAddonCandidateSource source;
    StoredRiwayaAddon addon;
};

// Fails with ArgumentError when the code is not a downloadable narration
// ("Unsupported riwaya add-on", argument "code") or the version's text is
// not a safe directory name ("Unsafe version", argument "dataReleaseVersion").
void validateRiwayaAddonStorageKey(const SemanticVersion &dataReleaseVersion, const QString &code);

// Installed narration add-ons, kept apart per content data release and per
// narration. The storage does not judge contents; the add-on service
// verifies every add-on it reads.
class RiwayaAddonStorage {
public:
    virtual ~RiwayaAddonStorage() = default;

    // Stores the add-on as a new installation and makes it active; the one it
    // replaces becomes the backup.
    virtual QCoro::Task<> installAtomically(SemanticVersion dataReleaseVersion, QString code,
                                            StoredRiwayaAddon addon) = 0;
    // The readable installations, the active one first, then the backup.
    // A broken one is skipped while the other can be read; when pointers
    // exist but none can be read, the active pointer's error is raised.
    virtual QCoro::Task<QList<StoredRiwayaAddonCandidate>> readAddonCandidates(SemanticVersion dataReleaseVersion,
                                                                               QString code) = 0;
    // The first candidate, or nothing.
    virtual QCoro::Task<std::optional<StoredRiwayaAddon>> readAddon(SemanticVersion dataReleaseVersion,
                                                                    QString code) = 0;
    // Makes the backup installation active (nothing to do for `active`).
    virtual QCoro::Task<> restoreCandidate(SemanticVersion dataReleaseVersion, QString code,
                                           RiwayaAddonCandidateSource source) = 0;
    // Undoes the last installation: the backup becomes active again, or,
    // without a backup, the narration is no longer installed.
    virtual QCoro::Task<> rollbackLastInstall(SemanticVersion dataReleaseVersion, QString code) = 0;
    // Narrations with at least one readable installation for the release.
    virtual QCoro::Task<QSet<QString>> installedCodes(SemanticVersion dataReleaseVersion) = 0;
    virtual QCoro::Task<> close() = 0;
};

} // namespace nivora
