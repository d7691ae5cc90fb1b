#pragma once

#include <memory>

#include <QByteArray>
#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>

#include "data/addons/io_riwaya_addon_storage.h"
#include "data/updates/semantic_version.h"
#include "services/addons/riwaya_addon_service.h"
#include "services/addons/riwaya_catalog_publisher.h"
#include "support/https_server/test_https_server.h"

namespace nivora::test {

// Codes of the stand-in narrations the suites install most.
inline const QString warsh = QStringLiteral("warsh");
inline const QString qaloun = QStringLiteral("qaloun");

inline SemanticVersion version(const char *text)
{
    return SemanticVersion::parse(QString::fromLatin1(text));
}

// An Ed25519 key pair made when the test runs; nothing is kept on disk.
struct TestSigningKey {
    TestSigningKey();
    QByteArray publicKey;
    QByteArray secretKey;
};

// A digest that stands for a content package's asset manifest.
QString sampleAssetManifestDigest(char fill = 'a');

// A release of the stand-in narrations for the given content data.
RiwayaCatalogRelease testCatalogRelease(const QStringList &codes, const QString &dataReleaseVersion = "1.0.0",
                                        const QString &assetManifestSha256 = sampleAssetManifestDigest(),
                                        const QString &catalogVersion = "2.0.0",
                                        const QString &minimumAppVersion = "1.0.0");

// The update server of the suites: a real HTTPS server on 127.0.0.1 serving
// a folder, with the narration catalog published below
// "/v1/apps/nivora/riwayat/".
class AddonTestServer {
public:
    AddonTestServer();

    const TestSigningKey &key() const { return m_key; }
    TestHttpsServer &https() { return *m_server; }
    QUrl catalogUri() const;
    QString catalogDirectory() const;

    // Publishes a release signed with the server's key (or another).
    PublishedRiwayaCatalog publish(const RiwayaCatalogRelease &release);
    PublishedRiwayaCatalog publishSignedWith(const RiwayaCatalogRelease &release, const QByteArray &secretKey);
    // Serves `catalogBytes` as the catalog, exactly as given, with a valid
    // signature of the server's key over them.
    void serveSignedCatalogBytes(const QByteArray &catalogBytes) const;
    // Replaces one served file (relative to the catalog directory).
    void overwrite(const QString &relativePath, const QByteArray &bytes) const;

    // Requests the server has answered for paths that contain `part`.
    int requestsFor(const QString &part) const;

private:
    TestSigningKey m_key;
    QTemporaryDir m_root;
    std::unique_ptr<TestHttpsServer> m_server;
};

// A transport that trusts the test authority.
std::shared_ptr<UpdateTransport> testTransport();

QByteArray readFileBytes(const QString &path);
void writeFileBytes(const QString &path, const QByteArray &bytes);

} // namespace nivora::test
