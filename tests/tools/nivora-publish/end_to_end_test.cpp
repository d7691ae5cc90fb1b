// The publisher's tool and the application's update service together: real
// content published into a site folder, served over HTTPS on 127.0.0.1,
// checked, installed, read back by the content service and rolled back.

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>

#include "content_folder.h"
#include "data/content/asset_bundle.h"
#include "data/content/package_ids.h"
#include "data/content/quran_asset_service.h"
#include "data/updates/io_update_storage.h"
#include "release_publisher.h"
#include "services/transport/http_update_transport.h"
#include "services/updates/nivora_update_service.h"
#include "support/https_server/test_https_server.h"
#include "support/qt/qt_printers.h"
#include "support/qt/wait_for_task.h"
#include "support/test_paths.h"
#include "ui/theme/application_font_loader.h"

using namespace nivora;
using namespace nivora::publishing;
using namespace nivora::test;

namespace {

// Joins both halves of an update: publish() writes a signed release into m_site, the server offers
// that folder, and m_updates fetches from it and installs into m_data. The key ties them together,
// since publish() signs with it and the service is given its public part.
class PublishAndUpdate : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_site.isValid());
        ASSERT_TRUE(m_data.isValid());
        ASSERT_TRUE(m_emptyBundle.isValid());
        // The server comes first because the service is built with a URL that the server supplies.
        m_server = std::make_unique<TestHttpsServer>(m_site.path());
        m_updates = std::make_unique<NivoraUpdateService>(
            SemanticVersion::parse(QStringLiteral("1.0.0")), SemanticVersion::parse(QStringLiteral("1.0.0")),
            m_key.publicKey(), m_server->url(QStringLiteral("/v1/apps/nivora/latest.json")),
            std::make_unique<IoUpdateStorage>(storageRoot()),
            std::make_unique<HttpUpdateTransport>(QList<QSslCertificate>{TestCertificates::instance().authority()}));
    }

    // Waits for the service to finish closing while the server and the folders it uses still
    // exist.
    void TearDown() override { waitForTask(m_updates->close()); }

    QString storageRoot() const { return m_data.filePath(QStringLiteral("nivora_content_updates")); }

    void publish(const char *version)
    {
        // The version must be in the content before publishRelease reads the folder. Content and
        // release carry the same number, which lets activeContentVersion() tell which release is
        // being read.
        m_content.setContentVersion(QString::fromLatin1(version));
        ReleaseRequest request;
        request.contentDirectory = m_content.path();
        request.outputDirectory = m_site.path();
        request.version = QString::fromLatin1(version);
        request.minimumAppVersion = QStringLiteral("1.0.0");
        request.notes = {{QStringLiteral("ar"), QStringLiteral("تحديث")},
                         {QStringLiteral("en"), QStringLiteral("Update")},
                         {QStringLiteral("fr"), QStringLiteral("Mise à jour")}};
        publishRelease(request, m_key);
    }

    UpdateCheckResult check() { return waitForTask(m_updates->checkForUpdate()); }

    // Uses EXPECT because ASSERT needs a void function. The throw then ends the test before an
    // absent update is dereferenced.
    UpdateInstallResult checkAndInstall()
    {
        const UpdateCheckResult checked = check();
        EXPECT_EQ(checked.status(), UpdateCheckStatus::updateAvailable)
            << (checked.failure() ? checked.failure()->what() : "");
        if (!checked.update())
            throw std::runtime_error("nothing to install");
        return waitForTask(m_updates->install(*checked.update()));
    }

    // The content version that the effective release's asset manifest names.
    QString activeContentVersion()
    {
        // Without a payload from an active release the answer is "bundled", which matches no
        // version and so shows up plainly in a failed comparison.
        const std::optional<QByteArray> manifest =
            waitForTask(m_updates->readActivePackagePayload(QStringLiteral("asset-manifest")));
        if (!manifest)
            return QStringLiteral("bundled");
        return QString::fromStdString(Json::parse(manifest->toStdString())["content_version"].get<std::string>());
    }

    // Pairs each stored file's path with its digest, so equal snapshots mean that no listed file
    // was added, removed or altered. Sorting is needed because the iterator promises no order.
    QStringList storageSnapshot() const
    {
        QStringList entries;
        QDirIterator it(storageRoot(), QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            entries.append(path + u' ' + sha256Hex(ContentFolder::readAll(path)));
        }
        entries.sort();
        return entries;
    }

    // Members are destroyed in reverse order, so the service goes before the server, and both go
    // before the folders they work on.
    ContentFolder m_content;
    QTemporaryDir m_site;
    QTemporaryDir m_data;
    QTemporaryDir m_emptyBundle;
    SigningKey m_key = SigningKey::generate();
    std::unique_ptr<TestHttpsServer> m_server;
    std::unique_ptr<NivoraUpdateService> m_updates;
};

TEST_F(PublishAndUpdate, ReleasesAreInstalledReadBackAndRolledBack)
{
    EXPECT_EQ(check().status(), UpdateCheckStatus::failed); // nothing published yet: HTTP 404

    publish("1.1.0");
    const UpdateInstallResult first = checkAndInstall();
    // The streamed message is evaluated only when the assertion fails, so failure() is not
    // dereferenced after a successful install.
    ASSERT_EQ(first.status(), UpdateInstallStatus::installed) << first.failure()->what();
    EXPECT_EQ(first.release()->manifest.releaseVersion().toString(), "1.1.0");

    // Every content file comes back verified and decompressed.
    const QStringList names = QDir(m_content.quranPath()).entryList(QDir::Files);
    for (const QString &name : names) {
        const std::optional<QString> id = packageIdForAssetPath(QStringLiteral("quran/") + name);
        ASSERT_TRUE(id);
        const std::optional<QByteArray> payload = waitForTask(m_updates->readActivePackagePayload(*id));
        ASSERT_TRUE(payload) << id->toStdString();
        const QByteArray file = m_content.read(name);
        // The service hands out decompressed payloads, so a .gz source is unpacked before the
        // comparison.
        EXPECT_EQ(*payload, name.endsWith(u".gz") ? gunzip(file) : file) << name.toStdString();
    }
    EXPECT_EQ(activeContentVersion(), "1.1.0");

    // The content service loads everything from the release: its own bundle
    // holds only the fonts, which no release replaces.
    const QDir fonts(QString::fromStdString((test::sourceDir() / "assets/fonts").string()));
    // QFile::copy does not create folders, so the target must exist first.
    ASSERT_TRUE(QDir(m_emptyBundle.path()).mkpath(QStringLiteral("assets/fonts")));
    for (const QString &font : fonts.entryList(QDir::Files))
        ASSERT_TRUE(QFile::copy(fonts.filePath(font), m_emptyBundle.filePath(QStringLiteral("assets/fonts/") + font)));
    // The third argument routes reads by package id to the update service. The lambda holds the
    // fixture's pointer, which is sound because content is local to the test body.
    QuranAssetService content(std::make_shared<FolderAssetBundle>(m_emptyBundle.path()),
                              std::make_shared<ApplicationFontLoader>(),
                              [this](QString id) { return m_updates->readActivePackagePayload(std::move(id)); });
    EXPECT_EQ(waitForTask(content.loadCommon())->catalog().size(), 20u);
    EXPECT_EQ(waitForTask(content.prepareRiwaya(QStringLiteral("hafs")))->ayahs().size(), 6236u);
    EXPECT_EQ(waitForTask(content.loadReaderDivisions())->size(), 3u);
    const auto templates = waitForTask(content.loadReadyPlans());
    // An empty list would let the loop below pass without loading a single plan.
    ASSERT_FALSE(templates->empty());
    for (const ReadyPlanTemplate &plan : *templates)
        EXPECT_NO_THROW(waitForTask(content.loadReadyPlan(plan)));
    EXPECT_NO_THROW(waitForTask(content.loadHafsBaseline()));
    EXPECT_NO_THROW(waitForTask(content.loadDefaultHafsPlan()));

    publish("1.2.0");
    const UpdateInstallResult second = checkAndInstall();
    ASSERT_EQ(second.status(), UpdateInstallStatus::installed) << second.failure()->what();
    EXPECT_EQ(activeContentVersion(), "1.2.0");
    EXPECT_EQ(check().status(), UpdateCheckStatus::upToDate);

    // Rolling back steps from 1.2.0 to the release installed before it.
    EXPECT_TRUE(waitForTask(m_updates->rollback()));
    EXPECT_EQ(activeContentVersion(), "1.1.0");
    EXPECT_EQ(waitForTask(m_updates->readEffectiveActiveRelease())->manifest.releaseVersion().toString(), "1.1.0");

    // A second rollback returns to 1.2.0 and does not go on to the bundled content: the two
    // releases change places, so the one left behind must stay in storage.
    EXPECT_TRUE(waitForTask(m_updates->rollback()));
    EXPECT_EQ(activeContentVersion(), "1.2.0");
}

// A package changed on the server after signing is refused, and the data in
// use stay exactly as they were.
TEST_F(PublishAndUpdate, PackageChangedOnTheServerIsRefusedAndChangesNothing)
{
    publish("1.1.0");
    // Installs a good release first, so that the refusal has a state in use to preserve.
    ASSERT_EQ(checkAndInstall().status(), UpdateInstallStatus::installed);
    publish("1.2.0");
    const QString served = m_site.filePath(QStringLiteral("v1/apps/nivora/releases/1.2.0/quran/ready_plans.json"));
    QByteArray bytes = ContentFolder::readAll(served);
    const QByteArray original = bytes;
    // Swaps one byte in the middle for one sure to differ: 'a' becomes 'b', anything else becomes
    // 'a'. The length stays the same, so a size comparison could not notice it.
    bytes[bytes.size() / 2] = bytes[bytes.size() / 2] == 'a' ? 'b' : 'a';
    QFile file(served);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
    // Closing flushes the change to disk before the server reads the file, and lets the same
    // object be opened again below.
    file.close();

    // Taken after publishing, which writes to the site and not to the storage, so the comparison
    // covers the refused install alone.
    const QStringList before = storageSnapshot();
    // The check still finds an update, because only a package was changed. The failure arises
    // during the install.
    const UpdateInstallResult refused = checkAndInstall();
    ASSERT_EQ(refused.status(), UpdateInstallStatus::failed);
    EXPECT_EQ(refused.failure()->code(), UpdateFailureCode::packageHashMismatch);
    EXPECT_STREQ(refused.failure()->what(), "Package ready-plans failed SHA-256 verification.");
    EXPECT_EQ(storageSnapshot(), before);
    EXPECT_EQ(activeContentVersion(), "1.1.0");

    // Puts the signed bytes back and tries again, which shows that a refused install leaves
    // nothing behind that blocks a later one.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(original);
    file.close();
    EXPECT_EQ(checkAndInstall().status(), UpdateInstallStatus::installed);
    EXPECT_EQ(activeContentVersion(), "1.2.0");
}

} // namespace
