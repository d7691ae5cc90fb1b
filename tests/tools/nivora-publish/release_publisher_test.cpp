/*
 * Calls the publisher in-process on a copy of the content and an empty site folder, then reads the
 * site the way a client would: signature first, then the manifest, then each package through its
 * path. The refusal tests start from a request that would succeed, spoil one thing in it or in the
 * content, and require both the matching message and a site without files. The last test publishes
 * several times into one site, where the announced latest.json decides which versions may follow.
 */
#include <gtest/gtest.h>

#include <functional>

#include <QDirIterator>
#include <QUrl>

#include "content_folder.h"
#include "data/content/package_ids.h"
#include "data/updates/update_exception.h"
#include "engine/errors.h"
#include "release_publisher.h"
#include "services/updates/detached_ed25519_verifier.h"
#include "site_directory.h"
#include "support/qt/qt_printers.h"
#include "support/qt/wait_for_task.h"

using namespace nivora;
using namespace nivora::publishing;
using namespace nivora::test;

namespace {

class ReleasePublisherTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_site.isValid()); }

    // A request that publishes successfully as it stands, so a test that changes one field knows
    // what caused the outcome. The fixed time keeps the manifest independent of the clock.
    ReleaseRequest request(const char *version = "1.1.0") const
    {
        ReleaseRequest request;
        request.contentDirectory = m_content.path();
        request.outputDirectory = m_site.path();
        request.version = QString::fromLatin1(version);
        request.minimumAppVersion = QStringLiteral("0.1.0");
        request.notes = {{QStringLiteral("ar"), QStringLiteral("تحديث بيانات المصحف")},
                         {QStringLiteral("en"), QStringLiteral("Quran data update")},
                         {QStringLiteral("fr"), QStringLiteral("Mise à jour des données du Coran")}};
        request.publishedAt = QStringLiteral("2026-02-01T09:00:00Z");
        return request;
    }

    // Lists paths relative to the site, sorted. Hidden files are included so that leftovers of an
    // unfinished publication show up even under a dotted name; empty folders don't appear.
    QStringList siteFiles() const
    {
        QStringList files;
        QDirIterator it(m_site.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext())
            files.append(QDir(m_site.path()).relativeFilePath(it.next()));
        files.sort();
        return files;
    }

    QByteArray siteFile(const QString &path) const { return ContentFolder::readAll(m_site.filePath(path)); }

    ContentFolder m_content;
    QTemporaryDir m_site;
    SigningKey m_key = SigningKey::generate();
};

TEST_F(ReleasePublisherTest, PublishesEveryContentFileUnderASignedManifest)
{
    const PublishedRelease published = publishRelease(request(), m_key);

    const QByteArray manifestBytes = siteFile(QStringLiteral("v1/apps/nivora/latest.json"));
    const QByteArray signature = siteFile(QStringLiteral("v1/apps/nivora/latest.json.sig"));
    // The signature covers the manifest's exact bytes, so it's checked against the file as stored
    // and not against a decoded and rewritten copy.
    EXPECT_NO_THROW(waitForTask(DetachedEd25519Verifier(m_key.publicKey()).verify(manifestBytes, signature)));

    const UpdateManifest manifest = UpdateManifest::decode(manifestBytes);
    EXPECT_EQ(manifest.appId(), "nivora");
    EXPECT_EQ(manifest.releaseVersion().toString(), "1.1.0");
    EXPECT_EQ(manifest.minimumAppVersion().toString(), "0.1.0");
    EXPECT_EQ(manifest.localizedNotes(QStringLiteral("fr")), "Mise à jour des données du Coran");
    EXPECT_EQ(manifest.localizedNotes(QStringLiteral("ar")), "تحديث بيانات المصحف");
    EXPECT_EQ(manifest.publishedAt(), published.manifest.publishedAt());

    const QStringList contentFiles = QDir(m_content.quranPath()).entryList(QDir::Files, QDir::Name);
    // Each content file needs its package, quran/manifest.json included. The counts are asserted
    // because the loop below looks only at packages and wouldn't notice a file left out.
    ASSERT_EQ(manifest.packages().size(), contentFiles.size());
    const QUrl manifestUrl(QStringLiteral("https://updates.example.org/v1/apps/nivora/latest.json"));
    for (const UpdatePackage &package : manifest.packages()) {
        const QString name = package.path().section(u'/', -1);
        SCOPED_TRACE(name.toStdString());
        // The expected id is optional, and an empty optional equals no string, so a file name
        // without a known id fails here as well.
        EXPECT_EQ(package.id(), packageIdForAssetPath(QStringLiteral("quran/") + name));
        EXPECT_TRUE(package.required());
        EXPECT_EQ(package.compression(), name.endsWith(u".gz") ? PackageCompression::gzip : PackageCompression::none);
        // The role follows from the file name: the prefix riwaya_ gives "riwaya", three named
        // files give "common", and the rest are "plan". So reader_divisions.json is "common",
        // while ready_plans.json is "plan".
        const QString expectedRole = name.startsWith(u"riwaya_") ? QStringLiteral("riwaya")
                                     : name == u"common.json.gz" || name == u"manifest.json"
                                             || name == u"reader_divisions.json"
                                         ? QStringLiteral("common")
                                         : QStringLiteral("plan");
        EXPECT_EQ(package.role(), expectedRole);
        if (package.role() == u"riwaya") {
            EXPECT_EQ(package.riwayaCode(), QStringLiteral("hafs"));
        }

        // The package resolves below the manifest's folder, to a file that
        // is exactly the content file.
        const QUrl resolved = manifestUrl.resolved(QUrl(package.path()));
        // The host stays the manifest's own only if the package path is relative; a full address
        // in its place would lead elsewhere.
        EXPECT_EQ(resolved.host(), "updates.example.org");
        // The site folder mirrors the URL layout. Dropping the leading slash turns
        // "/v1/apps/nivora/..." into a path below the site folder.
        const QByteArray served = siteFile(resolved.path().mid(1));
        EXPECT_EQ(served, m_content.read(name));
        EXPECT_EQ(served.size(), package.bytes());
        EXPECT_EQ(sha256Hex(served), package.sha256());
    }
    // The two extra files are latest.json and latest.json.sig.
    EXPECT_EQ(siteFiles().size(), contentFiles.size() + 2); // no staging left behind
    EXPECT_EQ(published.releaseDirectory, m_site.filePath(QStringLiteral("v1/apps/nivora/releases/1.1.0")));
}

TEST_F(ReleasePublisherTest, WithoutATimeTheReleaseIsPublishedNow)
{
    ReleaseRequest now = request();
    now.publishedAt.reset();
    // Cut to whole seconds because the published time may be no finer. A release made at
    // 09:00:00.7 and stamped 09:00:00 would otherwise seem older than the start of the test.
    const auto before = std::chrono::time_point_cast<std::chrono::seconds>(std::chrono::system_clock::now());
    const PublishedRelease published = publishRelease(now, m_key);
    EXPECT_GE(published.manifest.publishedAt(), before);
    EXPECT_LE(published.manifest.publishedAt(), std::chrono::system_clock::now());
}

// One way to spoil a valid release. The name becomes part of the test's name and so may hold only
// letters, digits and underscores; arrange changes the content or the request; message is the
// beginning of the expected error.
struct RefusalCase {
    const char *name;
    std::function<void(ContentFolder &, ReleaseRequest &)> arrange;
    const char *message;
};

// GoogleTest finds this overload through the type's namespace and prints the case's name where it
// would otherwise dump the bytes of the struct.
void PrintTo(const RefusalCase &refusal, std::ostream *out)
{
    *out << refusal.name;
}

// Moves the end of the last entry in the last level to another ayah. The plan is taken by value,
// so the caller's document keeps its own end.
Json planEndingAt(Json plan, int ayah)
{
    Json &levels = plan["levels"];
    Json &lastLevel = levels.back();
    lastLevel.back()["end"]["ayah"] = ayah;
    return plan;
}

// Messages are compared as prefixes, which lets a case leave out a part that varies: "noContent"
// stops before the path of the temporary folder. The arrange functions run inside each test on
// that test's own content, so no case affects another.
const RefusalCase refusals[] = {
    {"invalidVersion", [](ContentFolder &, ReleaseRequest &request) { request.version = QStringLiteral("1.1"); },
     "Invalid semantic version: 1.1"},
    {"invalidMinimumAppVersion",
     [](ContentFolder &, ReleaseRequest &request) { request.minimumAppVersion = QStringLiteral("v1.0.0"); },
     "Invalid semantic version: v1.0.0"},
    {"blankNote",
     [](ContentFolder &, ReleaseRequest &request) { request.notes[2].second = QStringLiteral("   "); },
     "The application would refuse this release manifest: Every localized release note must be non-empty."},
    {"missingFrenchNote", [](ContentFolder &, ReleaseRequest &request) { request.notes.removeLast(); },
     "The application would refuse this release manifest: Release notes must include ar, fr, and en."},
    {"publicationTimeWithOffset",
     [](ContentFolder &, ReleaseRequest &request) { request.publishedAt = QStringLiteral("2026-02-01T09:00:00+00:00"); },
     "The application would refuse this release manifest: published_at must be an RFC 3339 UTC timestamp."},
    {"strayFile",
     [](ContentFolder &content, ReleaseRequest &) { content.write(QStringLiteral("notes.txt"), "draft"); },
     "Not a content file that an update can replace: quran/notes.txt"},
    {"folderInsideTheContent",
     [](ContentFolder &content, ReleaseRequest &) { QDir(content.quranPath()).mkdir(QStringLiteral("old")); },
     "Not a plain content file: quran/old"},
    {"noContent",
     [](ContentFolder &content, ReleaseRequest &) { QDir(content.quranPath()).removeRecursively(); },
     "The content folder has no quran folder: "},
    {"noContentManifest",
     [](ContentFolder &content, ReleaseRequest &) { QFile::remove(content.quranPath() + QStringLiteral("/manifest.json")); },
     "The content folder has no quran/manifest.json."},
    {"contentManifestTheApplicationRefuses",
     [](ContentFolder &content, ReleaseRequest &) {
         // The document stays valid JSON and only a value in it is changed, so the refusal comes
         // from the check of the manifest's values and not from parsing.
         Json manifest = content.readJson(QStringLiteral("manifest.json"));
         manifest["page_count"] = 603;
         content.write(QStringLiteral("manifest.json"), QByteArray::fromStdString(manifest.dump()));
     },
     "The application would refuse quran/manifest.json: Unsupported or incomplete asset manifest."},
    {"fileChangedWithoutItsManifest",
     [](ContentFolder &content, ReleaseRequest &) {
         // A trailing space leaves the JSON's meaning alone but changes its digest. write()
         // doesn't touch the manifest, unlike replace(), so the recorded SHA-256 no longer fits.
         content.write(QStringLiteral("ready_plans.json"), content.read(QStringLiteral("ready_plans.json")) + ' ');
     },
     "quran/ready_plans.json does not match the SHA-256 that quran/manifest.json gives it; rebuild the content before "
     "publishing."},
    {"planEndingBeforeTheLastAyah",
     [](ContentFolder &content, ReleaseRequest &) {
         // replace() also updates the digest and size in the manifest. Without that the case would
         // stop at the digest check and never reach the rule that a plan ends at 114:6; here the
         // last ayah is set to 5.
         const QString name = QStringLiteral("ready_plan_khatma_7_days.json.gz");
         content.replace(name, planEndingAt(content.readJson(name), 5));
     },
     "The application would refuse quran/ready_plan_khatma_7_days.json.gz: Package ready-plan-khatma-7-days violates "
     "Nivora corpus invariants. (Plan does not end at Quran 114:6.)"},
    {"emptyReadyPlanCatalog",
     [](ContentFolder &content, ReleaseRequest &) {
         // The "plans" key stays with an empty list, and replace() keeps the digest right, so it's
         // the catalog's own rule that refuses the file.
         Json catalog = content.readJson(QStringLiteral("ready_plans.json"));
         catalog["plans"] = Json::array();
         content.replace(QStringLiteral("ready_plans.json"), catalog);
     },
     "The application would refuse quran/ready_plans.json: Package ready-plans violates Nivora corpus invariants. "
     "(Incomplete ready-plan catalog.)"},
};

class Refusal : public ReleasePublisherTest, public testing::WithParamInterface<RefusalCase> {};

TEST_P(Refusal, NamesTheProblemAndWritesNothing)
{
    ReleaseRequest refused = request();
    GetParam().arrange(m_content, refused);
    try {
        publishRelease(refused, m_key);
        // ADD_FAILURE records the failure and throws nothing, so the handler below can't swallow
        // it. An exception of a type other than NivoraError leaves the test and fails it too.
        ADD_FAILURE() << "the release was published";
    } catch (const NivoraError &error) {
        EXPECT_TRUE(std::string(error.what()).starts_with(GetParam().message)) << error.what();
    }
    // The site was empty at the start, so a single file here, hidden or not, means that something
    // was written before the refusal.
    EXPECT_TRUE(siteFiles().isEmpty()) << siteFiles().join(u' ').toStdString();
}

// The generator puts the case's name where GoogleTest would use an index, so a failing test ends
// in "/blankNote" and not in "/2".
INSTANTIATE_TEST_SUITE_P(Publisher, Refusal, testing::ValuesIn(refusals),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(ReleasePublisherTest, EachVersionIsPublishedOnceAndOnlyNewerOnesAreAnnounced)
{
    publishRelease(request("1.1.0"), m_key);
    const QByteArray announced = siteFile(QStringLiteral("v1/apps/nivora/latest.json"));

    // None of these is newer than the announced 1.1.0: the first equals it, the second is lower,
    // and a pre-release such as 1.1.0-rc.1 comes before its final version in semantic versioning.
    for (const char *older : {"1.1.0", "1.0.5", "1.1.0-rc.1"}) {
        try {
            publishRelease(request(older), m_key);
            ADD_FAILURE() << older << " was published";
        } catch (const StateError &error) {
            EXPECT_STREQ(error.what(), "The site already announces release 1.1.0; publish a newer version.");
        }
    }
    // Compared byte for byte, so a refused attempt may not even rewrite the announcement with the
    // same release.
    EXPECT_EQ(siteFile(QStringLiteral("v1/apps/nivora/latest.json")), announced);

    // A release folder that exists is never overwritten.
    QDir().mkpath(m_site.filePath(QStringLiteral("v1/apps/nivora/releases/1.3.0")));
    // 1.3.0 is newer than the announced 1.1.0 and passes the version rule, which leaves the
    // existing folder as the reason for the refusal.
    EXPECT_THROW(publishRelease(request("1.3.0"), m_key), StateError);
    EXPECT_EQ(siteFile(QStringLiteral("v1/apps/nivora/latest.json")), announced);

    // 1.2.0 is accepted although a folder for 1.3.0 exists: a version is measured against the one
    // announced in latest.json, still 1.1.0, and not against the folders on the site.
    m_content.setContentVersion(QStringLiteral("1.2.0"));
    publishRelease(request("1.2.0"), m_key);
    EXPECT_EQ(UpdateManifest::decode(siteFile(QStringLiteral("v1/apps/nivora/latest.json"))).releaseVersion().toString(),
              "1.2.0");
    // The earlier release stays where it was.
    EXPECT_TRUE(QFile::exists(m_site.filePath(QStringLiteral("v1/apps/nivora/releases/1.1.0/quran/common.json.gz"))));
}

} // namespace
