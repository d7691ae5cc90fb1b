#pragma once

#include <functional>
#include <memory>
#include <optional>

#include <QString>

#include <QCoroTask>

#include "data/addons/riwaya_addon_storage.h"
#include "data/content/asset_bundle.h"
#include "data/content/quran_asset_service.h"
#include "data/updates/semantic_version.h"
#include "data/updates/update_storage.h"
#include "services/addons/riwaya_addon_service.h"
#include "services/updates/nivora_update_service.h"
#include "services/updates/update_configuration.h"

namespace nivora {

// The services the application runs on, made by the start-up sequence. The
// update and add-on services are absent when the application's version is
// unknown, when the build has no update server, or when their storage cannot
// be opened; the reason is logged.
struct AppServices {
    std::optional<SemanticVersion> appVersion;
    std::shared_ptr<NivoraUpdateService> updates;
    std::shared_ptr<RiwayaAddonService> addons;
    std::shared_ptr<QuranAssetService> content;
};

// What the start-up sequence is given. The defaults are the application's
// own; tests replace the bundle and the storages.
struct AppServicesSetup {
    // The platform's version string (QCoreApplication::applicationVersion()).
    QString versionText;
    UpdateBuildSettings build = UpdateBuildSettings::compiled();
    // The content package; the resources compiled into the application when
    // empty.
    std::shared_ptr<AssetBundle> assets{};
    // Open the two storages in the application-support folder when empty.
    std::function<QCoro::Task<std::unique_ptr<UpdateStorage>>()> openUpdateStorage{};
    std::function<QCoro::Task<std::unique_ptr<RiwayaAddonStorage>>()> openAddonStorage{};
};

// Steps 3 to 6 of the start-up: reads the version, creates the update
// service and the add-on service when it can, and the content service wired
// to both. Never fails for a missing version, server or storage; each is
// logged on "nivora.app" as "<what is unavailable>: <error>".
QCoro::Task<AppServices> createAppServices(AppServicesSetup setup);

} // namespace nivora
