#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include "addon_test_support.h"
#include "data/bytes/sha256.h"
#include "data/updates/update_exception.h"
#include "services/updates/detached_ed25519_verifier.h"
#include "support/qt/qt_printers.h"
#include "support/qt/wait_for_task.h"
#include "test_narrations.h"

using namespace nivora;
using namespace nivora::test;

namespace {

// The code is also a directory name and part of a file name in the expected paths.
const QString douri = QStringLiteral("douri_abu_amr");

} // namespace

TEST(RiwayaCatalogPublisher, BuildsASignedCatalogThatTheApplicationAccepts)
{
    const TestSigningKey key;
    RiwayaCatalogRelease release = testCatalogRelease({warsh, douri});
    release.publishedAt += std::chrono::milliseconds(750); // written in whole seconds
    const PublishedRiwayaCatalog published = publishRiwayaCatalog(release, key.secretKey);

    // The signature covers the exact bytes, so the serialized catalog is verified here and not the
    // parsed manifest. A refused signature surfaces as an exception out of waitForTask.
    EXPECT_NO_THROW(waitForTask(DetachedEd25519Verifier(key.publicKey).verify(published.catalogBytes,
                                                                             published.signatureBytes)));
    const RiwayaCatalogManifest catalog = RiwayaCatalogManifest::decode(published.catalogBytes);
    EXPECT_EQ(catalog.toJson(), published.manifest.toJson());
    EXPECT_EQ(catalog.catalogVersion().toString(), "2.0.0");
    // The 750 ms added above must not surface: the expected text has no fraction and reads
    // 12:00:00, not 12:00:01.
    EXPECT_EQ(formatRiwayaCatalogTimestamp(catalog.publishedAt()), "2025-03-01T12:00:00Z");
    ASSERT_EQ(catalog.riwayat().size(), 2);
    // Entries keep the order of the release, so index 1 is the second code passed in. The size
    // assertion before it stops the test if that entry is absent.
    const RiwayaAddonCatalogEntry &entry = catalog.riwayat().at(1);
    EXPECT_EQ(entry.code(), douri);
    EXPECT_EQ(entry.text().sha256(), sha256Hex(testNarrationPackage(douri)));
    EXPECT_EQ(entry.font().bytes(), testNarrationFont(douri).size());

    QStringList paths;
    for (const auto &[path, bytes] : published.packageFiles)
        paths << path;
    // The list comparison is ordered: add-ons as in the release, and the text before the font
    // within each.
    EXPECT_EQ(paths, QStringList({"releases/2.0.0/packages/warsh/riwaya_warsh.json.gz",
                                  "releases/2.0.0/packages/warsh/UthmanicWarsh.ttf",
                                  "releases/2.0.0/packages/douri_abu_amr/riwaya_douri_abu_amr.json.gz",
                                  "releases/2.0.0/packages/douri_abu_amr/UthmanicDouri.ttf"}));

    // The 32-byte seed of the same key signs the same way.
    const PublishedRiwayaCatalog fromSeed = publishRiwayaCatalog(release, key.secretKey.left(32));
    // Ed25519 signatures are deterministic, so equal signatures need the same key and also
    // byte-identical catalogs from both calls.
    EXPECT_EQ(fromSeed.signatureBytes, published.signatureBytes);
}

TEST(RiwayaCatalogPublisher, WritesTheTreeAndNeverChangesAPublishedPackage)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const TestSigningKey key;
    const PublishedRiwayaCatalog published = publishRiwayaCatalog(testCatalogRelease({warsh}), key.secretKey);
    writeRiwayaCatalog(published, dir.path());
    EXPECT_EQ(readFileBytes(dir.filePath(QStringLiteral("latest.json"))), published.catalogBytes);
    EXPECT_EQ(readFileBytes(dir.filePath(QStringLiteral("latest.json.sig"))), published.signatureBytes);
    EXPECT_EQ(readFileBytes(dir.filePath(QStringLiteral("releases/2.0.0/packages/warsh/UthmanicWarsh.ttf"))),
              testNarrationFont(warsh));

    // Publishing the same release again is harmless.
    EXPECT_NO_THROW(writeRiwayaCatalog(published, dir.path()));

    // Other bytes under a published path would break clients holding the
    // older catalog.
    RiwayaCatalogRelease changed = testCatalogRelease({warsh});
    changed.addons[0].fontBytes = testNarrationFont(douri);
    const PublishedRiwayaCatalog conflicting = publishRiwayaCatalog(changed, key.secretKey);
    EXPECT_THROW(writeRiwayaCatalog(conflicting, dir.path()), StateError);
    // A refused write must leave the old catalog in place, since a new one would announce a font
    // digest that the stored file does not match.
    EXPECT_EQ(readFileBytes(dir.filePath(QStringLiteral("latest.json"))), published.catalogBytes);
}

TEST(RiwayaCatalogPublisher, RefusesWhatClientsWouldRefuse)
{
    const TestSigningKey key;
    RiwayaCatalogRelease wrongText = testCatalogRelease({warsh});
    // This text is complete for its own narration, so the refusal has to come from holding it
    // against what warsh requires.
    wrongText.addons[0].textBytes = testNarrationPackage(douri);
    try {
        publishRiwayaCatalog(wrongText, key.secretKey);
        FAIL() << "published a text of the wrong verse count";
    } catch (const UpdateException &error) {
        EXPECT_EQ(error.code(), UpdateFailureCode::corpusInvariantFailed);
    }

    RiwayaCatalogRelease notAFont = testCatalogRelease({warsh});
    // These bytes open with the WOFF signature, not that of a TrueType file.
    notAFont.addons[0].fontBytes = "wOFF and more";
    EXPECT_THROW(publishRiwayaCatalog(notAFont, key.secretKey), UpdateException);

    // Mistakes in the release description raise ArgumentError, unlike bad file contents: hafs as
    // an add-on, a code listed twice, no add-ons at all.
    EXPECT_THROW(publishRiwayaCatalog(testCatalogRelease({QStringLiteral("hafs")}), key.secretKey), ArgumentError);
    EXPECT_THROW(publishRiwayaCatalog(testCatalogRelease({warsh, warsh}), key.secretKey), ArgumentError);
    EXPECT_THROW(publishRiwayaCatalog(testCatalogRelease({}), key.secretKey), ArgumentError);
    EXPECT_THROW(publishRiwayaCatalog(testCatalogRelease({warsh}, "1.0.0", QStringLiteral("abc")), key.secretKey),
                 ArgumentError);
    // One byte short of the 32-byte seed, the shortest key form used in these tests.
    EXPECT_THROW(publishRiwayaCatalog(testCatalogRelease({warsh}), key.secretKey.left(31)), ArgumentError);
    RiwayaCatalogRelease old = testCatalogRelease({warsh});
    old.publishedAt = *parseUtcTimestamp(QStringLiteral("2019-06-01T00:00:00Z"));
    // The 2019 time parses, yet the release fails with a catalog error and not an argument error.
    EXPECT_THROW(publishRiwayaCatalog(old, key.secretKey), RiwayaCatalogException);
}

TEST(RiwayaCatalogPublisher, DescribesTheAddonFilesForTheAssetManifest)
{
    const RiwayaAddonSource addon{douri, testNarrationPackage(douri), testNarrationFont(douri)};
    const QList<Json> entries = riwayaAddonAssetManifestEntries(addon);
    ASSERT_EQ(entries.size(), 2);
    // Digest and size describe the gzip file as carried, not the unpacked text. The paths are
    // relative to the assets and carry no release version.
    EXPECT_EQ(entries[0], (Json{{"path", "quran/riwaya_douri_abu_amr.json.gz"},
                                {"sha256", sha256Hex(addon.textBytes).toStdString()},
                                {"bytes", addon.textBytes.size()},
                                {"role", "riwaya"},
                                {"riwaya_code", "douri_abu_amr"},
                                {"ayah_count", 6217}}));
    EXPECT_EQ(entries[1], (Json{{"path", "fonts/UthmanicDouri.ttf"},
                                {"sha256", sha256Hex(addon.fontBytes).toStdString()},
                                {"bytes", addon.fontBytes.size()},
                                {"role", "font"},
                                {"riwaya_code", "douri_abu_amr"},
                                {"font_family", "UthmanicDouri"}}));
    // An unsupported code throws; no entries with empty digests or sizes come back.
    EXPECT_THROW(riwayaAddonAssetManifestEntries({QStringLiteral("hafs"), {}, {}}), ArgumentError);
}
