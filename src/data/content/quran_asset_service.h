#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include <QByteArray>
#include <QHash>
#include <QString>

#include <QCoroTask>

#include "data/async/shared_flight.h"
#include "data/content/asset_bundle.h"
#include "data/content/asset_manifest.h"
#include "data/content/font_loader.h"
#include "data/content/reader_division.h"
#include "data/content/ready_plan_template.h"
#include "data/content/riwaya_addon.h"
#include "engine/corpus/common_data.h"
#include "engine/corpus/riwaya_data.h"
#include "engine/documents/baseline_division.h"
#include "engine/documents/plan.h"
#include "engine/worker/generation_payload.h"

namespace nivora {

// The one gateway to the content package. Every file comes from the
// application's bundle, proved against the manifest's digests, unless the
// active content update carries a replacement; narrations other than Hafs
// come from installed add-ons. Loads are cached until clearCaches(), which
// also makes every load still running fail instead of filling new caches.
//
// All calls come from one thread's event loop; the service must outlive the
// loads it started.
class QuranAssetService {
public:
    // Package id → the verified, decompressed payload of the active release,
    // or nothing when no release is active or it lacks that package.
    using ActivePayloadReader = std::function<QCoro::Task<std::optional<QByteArray>>(QString packageId)>;
    // Narration code → the installed add-on for this content, or nothing.
    using AddonReader = std::function<QCoro::Task<std::optional<QuranRiwayaAddon>>(QString code)>;

    QuranAssetService(std::shared_ptr<AssetBundle> bundle, std::shared_ptr<FontLoader> fontLoader,
                      ActivePayloadReader activePayloadReader = {}, AddonReader addonReader = {});

    QCoro::Task<std::shared_ptr<const Json>> loadManifest();
    const Json &manifest() const;
    const QString &assetManifestSha256() const;

    QCoro::Task<std::shared_ptr<const QuranCommonData>> loadCommon();
    const QuranCommonData &common() const;

    // The narration's data; it becomes the current narration. Calls for the
    // same code made while one is running share it.
    QCoro::Task<std::shared_ptr<const RiwayaData>> prepareRiwaya(QString code);

    // The family name under which a narration's text is drawn ("UthmanicHafs",
    // or "UthmanicWarsh_<12 hex digits>" for an add-on font).
    QString fontFamilyForRiwaya(const QString &code) const;
    // The family Qt knows that font by: what a QFont must be given.
    QString drawingFamily(const QString &family) const;
    // Registers a font that ships with the application under a family name of
    // the application's own ("UthmanicHafs", "UthmanTN").
    QCoro::Task<QString> registerBundledFont(QString family, QString assetPath);

    void clearCaches();

    QCoro::Task<std::shared_ptr<const std::vector<ReaderDivision>>> loadReaderDivisions();
    QCoro::Task<std::shared_ptr<const std::vector<ReadyPlanTemplate>>> loadReadyPlans();
    qint64 readyPlanSeedVersion() const { return m_seedVersion; }
    // The template's plan document and its decoded plan (not cached).
    QCoro::Task<std::pair<Json, NivoraPlan>> loadReadyPlan(ReadyPlanTemplate plan);
    QCoro::Task<std::shared_ptr<const NivoraPlan>> loadDefaultHafsPlan();
    QCoro::Task<std::shared_ptr<const BaselineDivision>> loadHafsBaseline();

    // The engine's corpus for the current narration, sharing the cached
    // documents. State errors when `code` is not current or nothing is loaded.
    GenerationPayload generationPayload(const QString &code) const;
    // Prepares the narration first when it is not the current one.
    QCoro::Task<GenerationPayload> generationPayloadFor(QString code);

    int generation() const { return m_generation; }

private:
    struct CurrentRiwaya {
        QString code;
        std::shared_ptr<const Json> object;
        std::shared_ptr<const RiwayaData> data;
    };
    struct Preparation {
        quint64 id;
        SharedFlight<std::shared_ptr<const RiwayaData>> flight;
    };
    struct RiwayaDocument {
        std::optional<QByteArray> fontBytes;
        std::shared_ptr<const Json> object;
    };

    void requireCurrentGeneration(int generation, const QString &what) const;
    QCoro::Task<std::optional<QByteArray>> loadActivePayload(QString assetPath);
    QCoro::Task<std::shared_ptr<const Json>> loadManifestAt(int generation);
    QCoro::Task<std::shared_ptr<const QuranCommonData>> loadCommonAt(int generation);
    QCoro::Task<QByteArray> loadBundledVerifiedBytes(QString assetPath, int generation);
    QCoro::Task<QByteArray> loadGzipText(QString assetPath, int generation);
    QCoro::Task<Json> loadGzipJson(QString assetPath, int generation);
    QCoro::Task<QByteArray> loadVerifiedText(QString assetPath, int generation);
    void verifyExactAssetBytes(const QString &manifestPath, const QByteArray &bytes) const;
    QCoro::Task<RiwayaDocument> loadRiwayaJson(QString code, int generation);
    QCoro::Task<std::shared_ptr<const RiwayaData>> prepareRiwayaAt(QString code, int generation);
    QCoro::Task<void> ensureFontLoaded(QString code, QByteArray fontBytes, int generation);
    // A family the application declares itself ("UthmanicHafs", "UthmanTN"),
    // registered once from the bundled file that the manifest names for it.
    QCoro::Task<void> ensureBundledFontLoaded(QString family, int generation);

    std::shared_ptr<AssetBundle> m_bundle;
    std::shared_ptr<FontLoader> m_fontLoader;
    ActivePayloadReader m_activePayloadReader;
    AddonReader m_addonReader;

    int m_generation = 0;
    std::optional<AssetManifest> m_manifest;
    std::shared_ptr<const QuranCommonData> m_common;
    std::optional<CurrentRiwaya> m_current;
    std::map<QString, Preparation> m_preparations;
    quint64 m_lastPreparationId = 0;
    std::shared_ptr<const BaselineDivision> m_baseline;
    std::shared_ptr<const NivoraPlan> m_defaultPlan;
    std::shared_ptr<const std::vector<ReadyPlanTemplate>> m_readyPlans;
    qint64 m_seedVersion = 0;
    std::shared_ptr<const std::vector<ReaderDivision>> m_readerDivisions;

    // Fonts stay registered with the toolkit, so these survive clearCaches.
    QHash<QString, QString> m_registeredFonts;  // family → SHA-256 of its bytes
    QHash<QString, QString> m_narrationFonts;   // narration code → family
    QHash<QString, QString> m_drawingFamilies;  // family → the family Qt reports
};

} // namespace nivora
