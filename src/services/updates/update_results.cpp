/*
 * Builds the values in which checks and installations report their outcome, and supplies a
 * release's download size and the status names for logs. The result constructors are private, so
 * the static factories decide which optional parts are filled, and callers read the status before
 * they open the release or the failure.
 */
#include "services/updates/update_results.h"

#include "engine/errors.h"

namespace nivora {

qint64 VerifiedNivoraUpdate::downloadBytes() const
{
    qint64 total = 0;
    // Required packages of 100 and 50 bytes and an optional one of 30 give 150; with no required
    // package the total is 0.
    for (const UpdatePackage &package : manifest.packages()) {
        if (package.required())
            total += package.bytes();
    }
    return total;
}

QString updateCheckStatusName(UpdateCheckStatus status)
{
    // There is no default label, so that a compiler can warn about an enumerator without a name.
    // The return after the switch serves values outside the enumeration.
    switch (status) {
    case UpdateCheckStatus::upToDate:
        return QStringLiteral("upToDate");
    case UpdateCheckStatus::updateAvailable:
        return QStringLiteral("updateAvailable");
    case UpdateCheckStatus::applicationUpdateRequired:
        return QStringLiteral("applicationUpdateRequired");
    case UpdateCheckStatus::offline:
        return QStringLiteral("offline");
    case UpdateCheckStatus::timedOut:
        return QStringLiteral("timedOut");
    case UpdateCheckStatus::failed:
        return QStringLiteral("failed");
    }
    return QStringLiteral("unknown");
}

UpdateCheckResult::UpdateCheckResult(UpdateCheckStatus status, std::optional<VerifiedNivoraUpdate> update,
                                     std::optional<UpdateException> failure)
    : m_status(status), m_update(std::move(update)), m_failure(std::move(failure))
{
}

UpdateCheckResult UpdateCheckResult::status(UpdateCheckStatus status, std::optional<UpdateException> failure)
{
    // Refused because such a result would have an empty update(), which callers may open once they
    // see this status.
    if (status == UpdateCheckStatus::updateAvailable)
        throw ArgumentError("An available update comes with its release", "status");
    return UpdateCheckResult(status, std::nullopt, std::move(failure));
}

UpdateCheckResult UpdateCheckResult::available(VerifiedNivoraUpdate update)
{
    // The one way to get updateAvailable, so update() is filled exactly when the status says so.
    return UpdateCheckResult(UpdateCheckStatus::updateAvailable, std::move(update), std::nullopt);
}

UpdateInstallResult::UpdateInstallResult(UpdateInstallStatus status, std::optional<StoredUpdateRelease> release,
                                         std::optional<UpdateException> failure)
    : m_status(status), m_release(std::move(release)), m_failure(std::move(failure))
{
}

UpdateInstallResult UpdateInstallResult::installed(StoredUpdateRelease release)
{
    return UpdateInstallResult(UpdateInstallStatus::installed, std::move(release), std::nullopt);
}

UpdateInstallResult UpdateInstallResult::failed(UpdateException failure)
{
    return UpdateInstallResult(UpdateInstallStatus::failed, std::nullopt, std::move(failure));
}

} // namespace nivora
