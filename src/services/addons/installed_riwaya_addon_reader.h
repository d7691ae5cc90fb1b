#pragma once

#include <functional>
#include <memory>
#include <optional>

#include <QString>
#include <QCoroTask>

#include "data/content/quran_asset_service.h"
#include "data/content/riwaya_addon.h"
#include "data/updates/semantic_version.h"
#include "services/addons/riwaya_addon_service.h"

namespace nivora {

// Hands the content service the installed add-on of a narration that belongs
// to the content data in use: the add-on service is asked with the digest of
// the content manifest and the effective data version, the version of the
// active content update or, without one, the data version of the build.
class InstalledRiwayaAddonReader : public std::enable_shared_from_this<InstalledRiwayaAddonReader> {
public:
    // The release version of the effective active content update, or nothing
    // when the build's own content data are in use.
    using ActiveReleaseVersion = std::function<QCoro::Task<std::optional<SemanticVersion>>()>;

    // `activeReleaseVersion` may be empty (no update service): the bundled
    // data version then always applies.
    InstalledRiwayaAddonReader(std::shared_ptr<RiwayaAddonService> addons, ActiveReleaseVersion activeReleaseVersion,
                               SemanticVersion bundledDataVersion);

    // The content service whose manifest identifies the content data. It is
    // created with this reader's callback, so it is attached afterwards; it
    // must outlive the reader's reads.
    void attach(QuranAssetService *content) { m_content = content; }

    // The callback for QuranAssetService. It keeps the reader alive.
    QuranAssetService::AddonReader callback();

    // The installed add-on, or nothing. Fails with StateError before a
    // content service is attached, and with the add-on service's errors.
    QCoro::Task<std::optional<QuranRiwayaAddon>> read(QString code);

    // The version whose add-ons apply now.
    QCoro::Task<SemanticVersion> effectiveDataVersion();

private:
    std::shared_ptr<RiwayaAddonService> m_addons;
    ActiveReleaseVersion m_activeReleaseVersion;
    SemanticVersion m_bundledDataVersion;
    QuranAssetService *m_content = nullptr;
};

} // namespace nivora
