// The narration add-ons built from the King Fahd Complex's texts, published
// in a signed catalog on the loopback HTTPS server and installed through the
// add-on service into the shipped content package: the verification accepts
// them, the content service prepares them with their fonts, and the reader
// pages through them.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include <QFontDatabase>
#include <QTemporaryDir>

#include "content_builder.h"
#include "data/content/asset_bundle.h"
#include "data/content/quran_asset_service.h"
#include "package_files.h"
#include "services/addons/addon_test_support.h"
#include "services/addons/installed_riwaya_addon_reader.h"
#include "services/reader/reader_unit_builder.h"
#include "support/qt/wait_for_task.h"
#include "support/test_paths.h"
#include "temporary_directory.h"
#include "ui/theme/application_font_loader.h"

using namespace nivora;
using namespace nivora::test;

namespace {

namespace fs = std::filesystem;

// The length is passed explicitly because gzip and font files hold zero bytes, at which a plain C
// string conversion would stop.
QByteArray bytesOf(const fs::path &file)
{
    const std::string bytes = content::readFileBytes(file);
    return QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

// Members are built in declaration order, and the initializers rely on it: storage needs the path
// of m_storageDir, and addons needs both server and storage. Destruction runs the other way, so
// assets and reader go before the service and the server. Keep this order when adding members.
class RealAddonInstall : public testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure here makes GoogleTest skip the test body, though TearDown still runs.
        ASSERT_TRUE(m_storageDir.isValid());
        content::BuildOptions options;
        options.sourcesDir = sourceDir() / "content-sources";
        options.outputDir = m_buildDir / "assets";
        options.addonsOutputDir = m_buildDir / "addons";
        options.engineOutputs = false;
        content::buildContentPackage(options);

        reader = std::make_shared<InstalledRiwayaAddonReader>(
            addons, []() -> QCoro::Task<std::optional<SemanticVersion>> { co_return std::nullopt; },
            version("1.0.0"));
        // This bundle reads the source tree, not the build directory, so of the fresh build only
        // the add-ons are used. The reader must exist first because its callback is handed over
        // here; attach then gives the reader a plain pointer back, while the fixture keeps
        // ownership of the service.
        assets = std::make_unique<QuranAssetService>(
            std::make_shared<FolderAssetBundle>(QString::fromStdString(sourceDir().string())),
            std::make_shared<ApplicationFontLoader>(), nullptr, reader->callback());
        reader->attach(assets.get());
        waitForTask(assets->loadManifest());
        // Read only once the manifest is loaded. The same digest goes into the release, the
        // catalog fetch and each install, so all three refer to one content package.
        digest = assets->assetManifestSha256();
    }
    // m_storageDir deletes itself, but m_buildDir is a bare path and has to be removed by hand.
    void TearDown() override { fs::remove_all(m_buildDir); }

    // The text file is named after the code and the font after the family: "warsh" with
    // "UthmanicWarsh" gives riwaya_warsh.json.gz and UthmanicWarsh.ttf.
    RiwayaAddonSource built(const QString &code, const QString &family) const
    {
        return {code, bytesOf(m_buildDir / "addons" / ("riwaya_" + code.toStdString() + ".json.gz")),
                bytesOf(m_buildDir / "addons" / (family.toStdString() + ".ttf"))};
    }

    fs::path m_buildDir = content::makeTemporaryDirectory();
    QTemporaryDir m_storageDir;
    AddonTestServer server;
    std::shared_ptr<IoRiwayaAddonStorage> storage = std::make_shared<IoRiwayaAddonStorage>(m_storageDir.path());
    std::shared_ptr<RiwayaAddonService> addons = std::make_shared<RiwayaAddonService>(
        server.key().publicKey, version("1.0.0"), storage, server.catalogUri(),
        RiwayaAddonServiceOptions{testTransport(), std::chrono::milliseconds(5)});
    std::shared_ptr<InstalledRiwayaAddonReader> reader;
    std::unique_ptr<QuranAssetService> assets;
    QString digest;
};

TEST_F(RealAddonInstall, EverySevenInstallsAndReadsInItsOwnCount)
{
    // Equal totals do not mean equal verse ends: sousi has one end more and one fewer than
    // douri_abu_amr in surah 71, and both come to 6217.
    const struct {
        const char *code;
        const char *family;
        std::size_t verses;
        std::size_t surahOneVerses;
        std::size_t surahTwoVerses;
    } narrations[] = {
        {"warsh", "UthmanicWarsh", 6214, 7, 285},        {"qaloun", "UthmanicQaloun", 6214, 7, 285},
        {"shuba", "UthmanicShuba", 6236, 7, 286},        {"douri_abu_amr", "UthmanicDouri", 6217, 7, 285},
        {"sousi", "UthmanicSousi", 6217, 7, 285},        {"bazzi", "UthmanicBazzi", 6220, 7, 285},
        {"qunbul", "UthmanicQunbul", 6220, 7, 285},
    };
    // Publishing holds every add-on to the client's own verification.
    QList<RiwayaAddonSource> sources;
    // Filled in table order, since the loop below pairs sources[i] with narrations[i].
    for (const auto &narration : narrations)
        sources.push_back(built(QString::fromLatin1(narration.code), QString::fromLatin1(narration.family)));
    RiwayaCatalogRelease release{version("1.0.0"), version("1.0.0"), digest, version("1.0.0"),
                                 *parseUtcTimestamp(QStringLiteral("2026-12-01T00:00:00Z")), sources};
    server.publish(release);
    const VerifiedRiwayaCatalog catalog = waitForTask(addons->fetchVerifiedCatalog(digest, version("1.0.0")));

    // Nothing is uninstalled between rounds, so each narration is installed beside the earlier
    // ones.
    for (qsizetype i = 0; i < sources.size(); ++i) {
        const auto &narration = narrations[i];
        const QString code = QString::fromLatin1(narration.code);
        waitForTask(addons->install(code, digest, version("1.0.0"), catalog));
        // What the storage keeps is what was built, byte for byte.
        const std::optional<StoredRiwayaAddon> stored = waitForTask(storage->readAddon(version("1.0.0"), code));
        ASSERT_TRUE(stored.has_value()) << narration.code;
        QList<QByteArray> kept = stored->packages.values();
        QList<QByteArray> builtBytes{sources[i].textBytes, sources[i].fontBytes};
        // Both lists are sorted so that the comparison does not depend on the order in which
        // values() returns the packages.
        std::sort(kept.begin(), kept.end());
        std::sort(builtBytes.begin(), builtBytes.end());
        EXPECT_TRUE(kept == builtBytes) << narration.code;

        const std::shared_ptr<const RiwayaData> text = waitForTask(assets->prepareRiwaya(code));
        ASSERT_EQ(text->ayahs().size(), narration.verses) << narration.code;
        EXPECT_EQ(text->riwaya().code, narration.code);

        const std::vector<ReaderUnit> pages = ReaderUnitBuilder::pages(text);
        // The page count stays the same while the verse totals range from 6214 to 6236.
        EXPECT_EQ(pages.size(), 604u) << narration.code;
        std::size_t surahOne = 0;
        std::size_t surahTwo = 0;
        for (const QuranAyah &ayah : text->ayahs()) {
            surahOne += ayah.ref.surah == 1 ? 1 : 0;
            surahTwo += ayah.ref.surah == 2 ? 1 : 0;
        }
        EXPECT_EQ(surahOne, narration.surahOneVerses) << narration.code;
        EXPECT_EQ(surahTwo, narration.surahTwoVerses) << narration.code;

        const QString family = assets->fontFamilyForRiwaya(code);
        // The family is looked up under its drawing name, the one Qt's font database must know.
        EXPECT_TRUE(QFontDatabase::families().contains(assets->drawingFamily(family))) << narration.code;
    }
    // In Warsh's count surah 1 opens with al-hamdu: the basmala is no verse.
    const std::shared_ptr<const RiwayaData> warsh = waitForTask(assets->prepareRiwaya(QStringLiteral("warsh")));
    EXPECT_TRUE(QString::fromStdString(warsh->ayahs().front().text)
                    .startsWith(QStringLiteral(u"\u0627\u0650\u06EC\u0644\u0652\u062D")));
    // Index 6 is the seventh verse, so surah 1 still ends at 1:7 without the basmala.
    EXPECT_EQ(warsh->ayahs()[6].ref, (AyahRef{1, 7}));
}

} // namespace
