/*
 * Checks how build settings become an update configuration, or a sentence saying why updates are
 * off. resolveUpdateConfiguration returns a variant, so each test first asserts which alternative
 * it holds and then reads it. The last test covers the bundled data version, which is read
 * separately and reports a bad value by throwing.
 */
#include <gtest/gtest.h>

#include "data/updates/update_manifest_exception.h"
#include "services/updates/update_configuration.h"
#include "support/https_server/test_certificates.h"
#include "support/qt/qt_printers.h"

using namespace nivora;

namespace {

// Any 32 bytes will do here; a repeated value makes the decoded key easy to compare in the first
// test.
const QString key = QString::fromLatin1(QByteArray(32, '\x07').toBase64());

UpdateBuildSettings settings(QString host, QString publicKey, QByteArray pem = {})
{
    return UpdateBuildSettings{std::move(host), std::move(publicKey), std::move(pem), QStringLiteral("1.0.0")};
}

TEST(UpdateConfiguration, HostAndKeyMakeTheServerUrls)
{
    const auto resolved = resolveUpdateConfiguration(settings(QStringLiteral("updates.example.org"), key));
    // The streamed message is evaluated only when the assertion fails, which is when the variant
    // holds the QString. ASSERT also stops the test before the std::get below could throw.
    ASSERT_TRUE(std::holds_alternative<UpdateConfiguration>(resolved)) << std::get<QString>(resolved).toStdString();
    const auto &configuration = std::get<UpdateConfiguration>(resolved);
    EXPECT_EQ(configuration.manifestUri.toString(), "https://updates.example.org/v1/apps/nivora/latest.json");
    EXPECT_EQ(configuration.riwayaCatalogUri.toString(),
              "https://updates.example.org/v1/apps/nivora/riwayat/latest.json");
    EXPECT_EQ(configuration.publicKey, QByteArray(32, '\x07'));
    EXPECT_TRUE(configuration.extraCaCertificates.isEmpty());

    // The host setting may carry a port, which has to end up as the port of the URL and not as
    // part of the host name.
    const auto local = resolveUpdateConfiguration(settings(QStringLiteral("127.0.0.1:8443"), key));
    ASSERT_TRUE(std::holds_alternative<UpdateConfiguration>(local));
    EXPECT_EQ(std::get<UpdateConfiguration>(local).manifestUri.port(), 8443);
}

TEST(UpdateConfiguration, ExtraAuthorityIsTrustedFromPem)
{
    const QByteArray pem = test::TestCertificates::instance().authority().toPem();
    const auto resolved = resolveUpdateConfiguration(settings(QStringLiteral("127.0.0.1"), key, pem));
    ASSERT_TRUE(std::holds_alternative<UpdateConfiguration>(resolved));
    // The size is asserted first because front() on an empty list is undefined.
    ASSERT_EQ(std::get<UpdateConfiguration>(resolved).extraCaCertificates.size(), 1);
    EXPECT_EQ(std::get<UpdateConfiguration>(resolved).extraCaCertificates.front(),
              test::TestCertificates::instance().authority());
}

// A build that cannot reach a trustworthy server runs without updates and
// says why.
TEST(UpdateConfiguration, IncompleteOrUnsafeSettingsTurnUpdatesOff)
{
    // Apart from the first row, which lacks both host and key, each row spoils one setting and
    // keeps the others usable, so the reason can come only from that setting. The 31-byte key
    // encodes to 44 characters, just as a 32-byte one does, so the length has to be checked after
    // decoding. The host messages repeat the rejected text in full.
    const struct {
        UpdateBuildSettings settings;
        const char *reason;
    } cases[] = {
        {settings({}, {}),
         "This build has no update server: NIVORA_UPDATE_HOST and NIVORA_UPDATE_PUBLIC_KEY are empty."},
        {settings({}, key), "This build has no update server: NIVORA_UPDATE_HOST is empty."},
        {settings(QStringLiteral("updates.example.org"), {}),
         "This build has no update key: NIVORA_UPDATE_PUBLIC_KEY is empty."},
        {settings(QStringLiteral("user:secret@updates.example.org"), key),
         "The configured update host is not a host name with an optional port: user:secret@updates.example.org"},
        {settings(QStringLiteral("updates.example.org/elsewhere"), key),
         "The configured update host is not a host name with an optional port: updates.example.org/elsewhere"},
        {settings(QStringLiteral("updates.example.org?x=1"), key),
         "The configured update host is not a host name with an optional port: updates.example.org?x=1"},
        {settings(QStringLiteral("updates.example.org"), QString::fromLatin1(QByteArray(31, 'k').toBase64())),
         "The configured update public key is not Base64 of 32 bytes."},
        {settings(QStringLiteral("updates.example.org"), QStringLiteral("not*base64")),
         "The configured update public key is not Base64 of 32 bytes."},
        {settings(QStringLiteral("updates.example.org"), key, "-----BEGIN CERTIFICATE-----\nbroken\n"),
         "The configured extra CA certificate holds no PEM certificate."},
    };
    for (const auto &testCase : cases) {
        const auto resolved = resolveUpdateConfiguration(testCase.settings);
        // The expected reason names the failing row. A failed ASSERT leaves the whole test, so
        // later rows are not run.
        ASSERT_TRUE(std::holds_alternative<QString>(resolved)) << testCase.reason;
        EXPECT_EQ(std::get<QString>(resolved), QString::fromUtf8(testCase.reason));
    }
}

TEST(UpdateConfiguration, BundledDataVersionIsASetting)
{
    // Host and key are empty here, yet the version still resolves, so it does not depend on
    // updates being configured.
    EXPECT_EQ(bundledNivoraDataVersion(settings({}, {})).toString(), "1.0.0");
    // Without an argument the settings compiled into the build are used.
    EXPECT_EQ(bundledNivoraDataVersion().toString(), UpdateBuildSettings::compiled().bundledDataVersion);
    UpdateBuildSettings broken = settings({}, {});
    // Two parts are not enough: "1.0" throws where "1.0.0" above is accepted.
    broken.bundledDataVersion = QStringLiteral("1.0");
    EXPECT_THROW(bundledNivoraDataVersion(broken), UpdateManifestException);
}

} // namespace
