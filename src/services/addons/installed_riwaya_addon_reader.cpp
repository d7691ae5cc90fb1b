/*
 * Answers the content service's request for an add-on by joining the manifest digest and the
 * effective data version into one query to the add-on service. The callback owns the reader, while
 * the reader holds the content service by plain pointer, so it does not keep that service alive.
 */
#include "services/addons/installed_riwaya_addon_reader.h"

#include "engine/errors.h"

namespace nivora {

InstalledRiwayaAddonReader::InstalledRiwayaAddonReader(std::shared_ptr<RiwayaAddonService> addons,
                                                       ActiveReleaseVersion activeReleaseVersion,
                                                       SemanticVersion bundledDataVersion)
    : m_addons(std::move(addons)),
      m_activeReleaseVersion(std::move(activeReleaseVersion)),
      m_bundledDataVersion(std::move(bundledDataVersion))
{
}

QuranAssetService::AddonReader InstalledRiwayaAddonReader::callback()
{
    // shared_from_this() needs a reader already owned by a shared_ptr; otherwise it throws
    // std::bad_weak_ptr.
    return [reader = shared_from_this()](QString code) { return reader->read(std::move(code)); };
}

QCoro::Task<SemanticVersion> InstalledRiwayaAddonReader::effectiveDataVersion()
{
    if (m_activeReleaseVersion) {
        const std::optional<SemanticVersion> active = co_await m_activeReleaseVersion();
        // An empty result falls through to the bundled version, just as an empty callback does.
        if (active) {
            SemanticVersion version = *active;
            co_return version;
        }
    }
    SemanticVersion bundled = m_bundledDataVersion;
    co_return bundled;
}

QCoro::Task<std::optional<QuranRiwayaAddon>> InstalledRiwayaAddonReader::read(QString code)
{
    if (!m_content)
        throw StateError("The add-on reader has no content service.");
    // The local pointer keeps one read on the same service even if attach() is called during a
    // wait.
    QuranAssetService *content = m_content;
    co_await content->loadManifest();
    // Taken at once: a clearCaches() during the next wait forgets it.
    const QString assetManifestSha256 = content->assetManifestSha256();
    const SemanticVersion dataVersion = co_await effectiveDataVersion();

    const std::optional<InstalledRiwayaAddon> installed =
        co_await m_addons->readInstalled(code, assetManifestSha256, dataVersion);
    if (!installed)
        co_return std::nullopt;
    // A font without a family name gives an empty string.
    QuranRiwayaAddon addon{code, installed->textBytes, installed->fontBytes,
                           installed->entry.font().fontFamily().value_or(QString())};
    co_return addon;
}

} // namespace nivora
