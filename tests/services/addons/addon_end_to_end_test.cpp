// The whole path of a narration add-on against the loopback HTTPS server: a
// catalog is published for the content in use, an add-on is installed, the
// content service prepares it through the entry's add-on reader and
// registers its font, a damaged slot is replaced by the backup, installations
// are rolled back, and every refused catalog or package leaves what is
// installed as it was.

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QTemporaryDir>

#include "addon_test_support.h"
#include "data/bytes/sha256.h"
#include "data/content/content_package_fixture.h"
#include "data/content/narration_fonts.h"
#include "data/content/quran_asset_service.h"
#include "data/updates/update_exception.h"
#include "services/addons/installed_riwaya_addon_reader.h"
#include "services/addons/riwaya_addon_exception.h"
#include "support/qt/qt_printers.h"
#include "support/qt/wait_for_task.h"
#include "test_narrations.h"
#include "ui/theme/application_font_loader.h"

using namespace nivora;
using namespace nivora::test;
using namespace std::chrono_literals;

namespace {

// The content package lists its add-on narrations' files.
void describeAddon(ContentPackageFixture &content, const QString &code)
{
    // The entries come from the same package and font bytes that testCatalogRelease publishes, so
    // the content manifest and the catalog describe identical files. They must be added before
    // content.write(), which SetUp calls after both narrations are described.
    const RiwayaAddonSource addon{code, testNarrationPackage(code), testNarrationFont(code)};
    for (const Json &entry : riwayaAddonAssetManifestEntries(addon))
        content.extraManifestEntries.push_back(entry);
}

// Runs the task to its end and turns the outcome into text that a test can compare. The two
// specific handlers stand first because their toString() carries the type and the failure code,
// which what() of an UpdateException leaves out. A task that succeeds gives "no failure", so an
// expected refusal that never comes shows up as a plain mismatch.
template <typename T>
std::string failureOf(QCoro::Task<T> task)
{
    try {
        waitForTask(std::move(task));
    } catch (const RiwayaAddonException &error) {
        return error.toString().toStdString();
    } catch (const UpdateException &error) {
        return error.toString().toStdString();
    } catch (const std::exception &error) {
        return error.what();
    }
    return "no failure";
}

// The fixture relies on declaration order: the folders exist before the objects that take their
// paths, and server and storage before addons, whose initializer calls makeService and reads both.
// Destruction runs the other way, so the content service goes before the reader, the server and
// the folders.
class AddonEndToEnd : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_contentDir.isValid());
        ASSERT_TRUE(m_storageDir.isValid());
        describeAddon(content, warsh);
        describeAddon(content, qaloun);
        content.write();

        // The callback reads activeRelease at the time of each call, so a test can switch the data
        // release after SetUp. While it is empty the reader falls back to 1.0.0, the version
        // passed last.
        reader = std::make_shared<InstalledRiwayaAddonReader>(
            addons,
            [this]() -> QCoro::Task<std::optional<SemanticVersion>> {
                std::optional<SemanticVersion> active = activeRelease; // a copy: co_return moves
                co_return active;
            },
            version("1.0.0"));
        // Reader and content service need each other: the service takes the reader's callback
        // here, and the reader gets the service by attach() just below. A reader that was never
        // attached refuses to read.
        assets = std::make_unique<QuranAssetService>(std::make_shared<FolderAssetBundle>(m_contentDir.path()),
                                                     std::make_shared<ApplicationFontLoader>(), nullptr,
                                                     reader->callback());
        reader->attach(assets.get());
        waitForTask(assets->loadManifest());
        // The digest is known only once the manifest is loaded. The catalog is then published for
        // exactly this digest, which later fetches must present to be accepted.
        digest = assets->assetManifestSha256();
        server.publish(testCatalogRelease({warsh, qaloun}, "1.0.0", digest));
    }

    // Builds a service over the fixture's one storage and the server's public key, so services
    // made with another application version or catalog address still see the same installations.
    // An empty address means the server's own catalog.
    std::shared_ptr<RiwayaAddonService> makeService(const char *appVersion, QUrl catalogUri = {})
    {
        return std::make_shared<RiwayaAddonService>(server.key().publicKey, version(appVersion), storage,
                                                    catalogUri.isEmpty() ? server.catalogUri() : catalogUri,
                                                    RiwayaAddonServiceOptions{testTransport(), 5ms});
    }

    VerifiedRiwayaCatalog fetch() { return waitForTask(addons->fetchVerifiedCatalog(digest, version("1.0.0"))); }
    // The catalog is fetched and verified before install() is entered, since it is an argument of
    // the call. A refused catalog therefore throws before any installation starts.
    InstalledRiwayaAddon install(const QString &code)
    {
        return waitForTask(addons->install(code, digest, version("1.0.0"), fetch()));
    }
    std::shared_ptr<const RiwayaData> prepare(const QString &code)
    {
        return waitForTask(assets->prepareRiwaya(code));
    }
    QSet<QString> installedCodes() { return waitForTask(addons->installedCodes(digest, version("1.0.0"))); }

    // Reads the slot named by a pointer file, for example versions/1.0.0/warsh/active.json below
    // the storage folder. A missing file gives "absent" instead of an exception, so tests can
    // compare the uninstalled state like any slot name.
    QString pointerSlot(const QString &code, const QString &name = QStringLiteral("active.json")) const
    {
        const QString pointer = m_storageDir.path() + QStringLiteral("/versions/1.0.0/") + code + u'/' + name;
        if (!QFileInfo::exists(pointer))
            return QStringLiteral("absent");
        return QString::fromStdString(
            Json::parse(readFileBytes(pointer).toStdString()).at("active_slot").get<std::string>());
    }
    QString slotFile(const QString &code, const QString &slot, const QString &name) const
    {
        return m_storageDir.path() + QStringLiteral("/versions/1.0.0/") + code + QStringLiteral("/slots/") + slot
               + u'/' + name;
    }

    QTemporaryDir m_contentDir;
    QTemporaryDir m_storageDir;
    ContentPackageFixture content{m_contentDir.path()};
    AddonTestServer server;
    std::shared_ptr<IoRiwayaAddonStorage> storage = std::make_shared<IoRiwayaAddonStorage>(m_storageDir.path());
    std::shared_ptr<RiwayaAddonService> addons = makeService("1.0.0");
    std::optional<SemanticVersion> activeRelease;
    std::shared_ptr<InstalledRiwayaAddonReader> reader;
    std::unique_ptr<QuranAssetService> assets;
    QString digest;
};

} // namespace

// Follows one narration through its slots. The first installation fills one slot and the second
// the other; damage to the second makes the first active again, with both pointers naming it. That
// is why the first rollback changes nothing visible and the second one uninstalls.
TEST_F(AddonEndToEnd, InstalledNarrationIsPreparedWithItsFontAndSurvivesADamagedSlot)
{
    // The manifest already lists the narration and the catalog offers it, yet preparing it fails
    // until it is installed.
    EXPECT_EQ(failureOf(assets->prepareRiwaya(warsh)), "RiwayaNotInstalledException: warsh");

    install(warsh);
    const std::shared_ptr<const RiwayaData> text = prepare(warsh);
    EXPECT_EQ(text->ayahs().size(), 6214u);
    EXPECT_EQ(text->riwaya().code, "warsh");
    // Index 9 of a row in the narration document holds the verse text.
    EXPECT_EQ(QString::fromStdString(text->ayahs().front().text),
              QString::fromStdString(testNarrationDocument(warsh)["ayahs"][0][9].get<std::string>()));
    const QString family = assets->fontFamilyForRiwaya(warsh);
    // The family name ends in the first 12 hex digits of the font's SHA-256, so fonts with
    // different bytes get different names.
    EXPECT_EQ(family, QStringLiteral("UthmanicWarsh_") + sha256Hex(testNarrationFont(warsh)).left(12));
    EXPECT_TRUE(QFontDatabase::families().contains(assets->drawingFamily(family)));
    EXPECT_EQ(failureOf(assets->prepareRiwaya(qaloun)), "RiwayaNotInstalledException: qaloun");

    // A reinstallation leaves two slots; then the active one's font is
    // damaged on disk.
    const QString first = pointerSlot(warsh);
    const std::optional<StoredRiwayaAddon> stored = waitForTask(storage->readAddon(version("1.0.0"), warsh));
    // Installing the stored add-on again goes straight to the storage, without a download, and
    // puts the same content in a second slot.
    waitForTask(storage->installAtomically(version("1.0.0"), warsh, *stored));
    const QString second = pointerSlot(warsh);
    // The rest of the test needs two separate slots: if both names were equal, the damage below
    // would also hit the backup.
    ASSERT_NE(first, second);
    const QString font = slotFile(warsh, second, QStringLiteral("packages/font-warsh.package"));
    QByteArray damaged = readFileBytes(font);
    // Only one byte changes and the length stays the same, so comparing sizes would not reveal the
    // damage.
    damaged[0] = 'w';
    writeFileBytes(font, damaged);

    // The narration was prepared earlier in this test; with the caches kept, the answer could come
    // from memory without the damaged file being read.
    assets->clearCaches();
    EXPECT_EQ(prepare(warsh)->ayahs().size(), 6214u);
    EXPECT_EQ(pointerSlot(warsh), first) << "the verified backup became active";
    EXPECT_EQ(pointerSlot(warsh, QStringLiteral("active.backup.json")), first);

    // Rolling back twice uninstalls it for this content.
    waitForTask(storage->rollbackLastInstall(version("1.0.0"), warsh));
    // The backup pointer named this same slot, so the rollback lands on it again and the narration
    // stays installed.
    EXPECT_EQ(pointerSlot(warsh), first);
    EXPECT_EQ(installedCodes(), QSet<QString>{warsh});
    waitForTask(storage->rollbackLastInstall(version("1.0.0"), warsh));
    EXPECT_TRUE(installedCodes().isEmpty());
    assets->clearCaches();
    EXPECT_EQ(failureOf(assets->prepareRiwaya(warsh)), "RiwayaNotInstalledException: warsh");
}

// Nothing is installed for release 1.1.0, so the narration counts as missing while that release is
// active. Clearing activeRelease brings it back without a new installation, which shows that the
// files were hidden and not removed.
TEST_F(AddonEndToEnd, AddonsOfAnotherDataReleaseAreHidden)
{
    install(warsh);
    activeRelease = version("1.1.0");
    EXPECT_EQ(failureOf(assets->prepareRiwaya(warsh)), "RiwayaNotInstalledException: warsh");
    activeRelease.reset();
    EXPECT_EQ(prepare(warsh)->ayahs().size(), 6214u);

    // An empty callback is allowed and leaves the fallback version in force. Asking for the
    // version needs no content service, but reading an add-on does.
    InstalledRiwayaAddonReader detached(addons, {}, version("1.0.0"));
    EXPECT_EQ(failureOf(detached.read(warsh)), "The add-on reader has no content service.");
    EXPECT_EQ(waitForTask(detached.effectiveDataVersion()).toString(), "1.0.0");
}

// Declared ahead because RefusalCase names this class in the signature of its attempt, while the
// class itself needs RefusalCase for its base.
class AddonRefusal;

// One refused operation and the exact text expected from failureOf. An attempt prepares the server
// and returns a task; what it does before returning runs outside failureOf's try block, so only
// failures of the returned task are compared.
struct RefusalCase {
    const char *name;
    std::function<QCoro::Task<void>(AddonRefusal &)> attempt;
    std::string failure;
};

// The lambdas of the table are not members of the fixture and could not reach its protected names,
// so the ones they use are made public here.
class AddonRefusal : public AddonEndToEnd, public testing::WithParamInterface<RefusalCase> {
public:
    // Public doors for the table's attempts.
    using AddonEndToEnd::addons;
    using AddonEndToEnd::digest;
    using AddonEndToEnd::makeService;
    using AddonEndToEnd::server;
    using AddonEndToEnd::fetch;
};

// With warsh installed and qaloun not, each attempt must fail with its own message and leave both
// as they were. The slot name is compared too, because a repeated installation would move to the
// other slot even with equal content.
TEST_P(AddonRefusal, LeavesTheInstalledStateUnchanged)
{
    install(warsh);
    const QString slot = pointerSlot(warsh);

    QString expected = QString::fromStdString(GetParam().failure);
    // The server's port is known only at run time, so the expected texts carry the word PORT;
    // texts without it pass through unchanged.
    expected.replace(QStringLiteral("PORT"), QString::number(server.https().port()));
    EXPECT_EQ(failureOf(GetParam().attempt(*this)), expected.toStdString());

    EXPECT_EQ(pointerSlot(warsh), slot);
    EXPECT_EQ(pointerSlot(qaloun), "absent");
    EXPECT_EQ(prepare(warsh)->ayahs().size(), 6214u);
    EXPECT_EQ(failureOf(assets->prepareRiwaya(qaloun)), "RiwayaNotInstalledException: qaloun");
}

namespace {

// The parameters are taken by value and so live in the coroutine's frame. A service created just
// for one attempt thus stays alive until the awaited call has ended. Dropping the result gives all
// attempts the same task type.
QCoro::Task<void> fetchFor(std::shared_ptr<RiwayaAddonService> service, QString digest, const char *release)
{
    co_await service->fetchVerifiedCatalog(digest, version(release));
}

QCoro::Task<void> installQaloun(std::shared_ptr<RiwayaAddonService> service, QString digest,
                                VerifiedRiwayaCatalog catalog)
{
    co_await service->install(qaloun, digest, version("1.0.0"), catalog);
}

} // namespace

INSTANTIATE_TEST_SUITE_P(
    EndToEnd, AddonRefusal,
    testing::Values(
        RefusalCase{"WrongDataRelease", [](AddonRefusal &t) { return fetchFor(t.addons, t.digest, "1.0.1"); },
                    "RiwayaAddonException(wrongDataRelease): The riwaya catalog targets data release 1.0.0, not "
                    "1.0.1."},
        RefusalCase{"WrongAssetManifest",
                    [](AddonRefusal &t) { return fetchFor(t.addons, sampleAssetManifestDigest('0'), "1.0.0"); },
                    "RiwayaAddonException(wrongAssetManifest): The riwaya catalog does not match the active asset "
                    "manifest."},
        RefusalCase{"ApplicationTooOld",
                    [](AddonRefusal &t) {
                        // The release asks for application 1.2.0 while the service reports 1.1.9,
                        // so it is refused although data release and digest match.
                        t.server.publish(testCatalogRelease({warsh, qaloun}, "1.0.0", t.digest, "2.0.0", "1.2.0"));
                        return fetchFor(t.makeService("1.1.9"), t.digest, "1.0.0");
                    },
                    "RiwayaAddonException(incompatibleApplication): The riwaya catalog requires application 1.2.0."},
        RefusalCase{"PackageOutsideTheOrigin",
                    [](AddonRefusal &t) {
                        // The catalog is fetched through the fixture's ordinary service and is
                        // valid. Only the installing service has an address with a user name in
                        // it, and that difference alone puts the packages outside its origin.
                        QUrl withUser = t.server.catalogUri();
                        withUser.setUserInfo(QStringLiteral("publisher"));
                        return installQaloun(t.makeService("1.0.0", withUser), t.digest, t.fetch());
                    },
                    "UpdateException(unsafePackageUri): Riwaya package URL is outside the signed catalog origin."},
        RefusalCase{"BadSignature",
                    [](AddonRefusal &t) {
                        // A newly made key pair gives a well-formed signature over the right
                        // bytes, but the service checks it against the server's public key.
                        t.server.publishSignedWith(testCatalogRelease({warsh, qaloun}, "1.0.0", t.digest),
                                                   TestSigningKey().secretKey);
                        return fetchFor(t.addons, t.digest, "1.0.0");
                    },
                    "UpdateException(invalidSignature): The update manifest signature is invalid."},
        RefusalCase{"ServerErrorOnAPackage",
                    [](AddonRefusal &t) {
                        // Only this package's path answers with an error, so the catalog fetch in
                        // the next statement still succeeds and the failure belongs to the
                        // installation.
                        t.server.https().respond(
                            QStringLiteral("/v1/apps/nivora/riwayat/releases/2.0.0/packages/qaloun/riwaya_qaloun.json.gz"),
                            ServedResponse::of("busy", 500));
                        return installQaloun(t.addons, t.digest, t.fetch());
                    },
                    "UpdateException(httpStatus): Riwaya server returned HTTP 500 for https://127.0.0.1:PORT"
                    "/v1/apps/nivora/riwayat/releases/2.0.0/packages/qaloun/riwaya_qaloun.json.gz."},
        RefusalCase{"ServerErrorOnTheCatalog",
                    [](AddonRefusal &t) {
                        t.server.https().respond(kRiwayaCatalogPath, ServedResponse::of("busy", 502));
                        return fetchFor(t.addons, t.digest, "1.0.0");
                    },
                    "UpdateException(httpStatus): Riwaya server returned HTTP 502 for https://127.0.0.1:PORT"
                    "/v1/apps/nivora/riwayat/latest.json."}),
    [](const testing::TestParamInfo<RefusalCase> &info) { return std::string(info.param.name); });
