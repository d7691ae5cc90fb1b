#pragma once

#include <optional>

#include <QUrl>

#include "data/updates/update_exception.h"
#include "data/updates/update_manifest.h"
#include "data/updates/update_storage.h"

namespace nivora {

// A release whose manifest came with a valid signature, and the URL that it
// came from: package paths resolve against that URL.
struct VerifiedNivoraUpdate {
    UpdateManifest manifest;
    QUrl manifestUri;

    // What an installation downloads: the sum of the required packages'
    // lengths (optional packages are never fetched).
    qint64 downloadBytes() const;
};

enum class UpdateCheckStatus {
    upToDate,                  // the signed release is not newer than the data in use
    updateAvailable,           // a newer release can be installed
    applicationUpdateRequired, // a newer release needs a newer application
    offline,                   // the server could not be reached
    timedOut,                  // the check took longer than allowed
    failed,                    // any other failure
};

// The member name ("updateAvailable"), for logs.
QString updateCheckStatusName(UpdateCheckStatus status);

// What a check found. An update comes only with updateAvailable; a failure
// only with offline, timedOut and failed.
class UpdateCheckResult {
public:
    // Any status but updateAvailable (ArgumentError), with its failure.
    static UpdateCheckResult status(UpdateCheckStatus status, std::optional<UpdateException> failure = std::nullopt);
    static UpdateCheckResult available(VerifiedNivoraUpdate update);

    UpdateCheckStatus status() const noexcept { return m_status; }
    const std::optional<VerifiedNivoraUpdate> &update() const noexcept { return m_update; }
    const std::optional<UpdateException> &failure() const noexcept { return m_failure; }

private:
    UpdateCheckResult(UpdateCheckStatus status, std::optional<VerifiedNivoraUpdate> update,
                      std::optional<UpdateException> failure);

    UpdateCheckStatus m_status;
    std::optional<VerifiedNivoraUpdate> m_update;
    std::optional<UpdateException> m_failure;
};

enum class UpdateInstallStatus {
    installed,
    failed,
};

// What an installation did: the confirmed release, or the failure.
class UpdateInstallResult {
public:
    static UpdateInstallResult installed(StoredUpdateRelease release);
    static UpdateInstallResult failed(UpdateException failure);

    UpdateInstallStatus status() const noexcept { return m_status; }
    const std::optional<StoredUpdateRelease> &release() const noexcept { return m_release; }
    const std::optional<UpdateException> &failure() const noexcept { return m_failure; }

private:
    UpdateInstallResult(UpdateInstallStatus status, std::optional<StoredUpdateRelease> release,
                        std::optional<UpdateException> failure);

    UpdateInstallStatus m_status;
    std::optional<StoredUpdateRelease> m_release;
    std::optional<UpdateException> m_failure;
};

} // namespace nivora
