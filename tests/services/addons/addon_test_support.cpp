/*
 * Builds what the add-on suites run against: a signed narration catalog in a temporary folder,
 * served over HTTPS. A release made by testCatalogRelease passes through publish to
 * publishSignedWith, which signs it and writes its files below the server's root. A service
 * accepts them only if it holds the public half of the signing key and uses a transport such as
 * testTransport, which trusts the server's authority. Single served files can be replaced
 * afterwards to produce damaged or unusual catalogs.
 */
#include "addon_test_support.h"

#include <sodium.h>

#include <stdexcept>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "services/transport/http_update_transport.h"
#include "support/https_server/test_certificates.h"
#include "test_narrations.h"

namespace nivora::test {

TestSigningKey::TestSigningKey()
{
    // sodium_init() returns 1 when the library is already running, so only a negative result is a
    // failure.
    if (sodium_init() < 0)
        throw std::runtime_error("libsodium could not start");
    // Both buffers need their full size beforehand, because libsodium writes through the raw
    // pointers.
    publicKey.resize(crypto_sign_PUBLICKEYBYTES);
    secretKey.resize(crypto_sign_SECRETKEYBYTES);
    crypto_sign_keypair(reinterpret_cast<unsigned char *>(publicKey.data()),
                        reinterpret_cast<unsigned char *>(secretKey.data()));
}

QString sampleAssetManifestDigest(char fill)
{
    // A SHA-256 digest is 32 bytes, hence 64 hex digits.
    return QString(64, QLatin1Char(fill));
}

RiwayaCatalogRelease testCatalogRelease(const QStringList &codes, const QString &dataReleaseVersion,
                                        const QString &assetManifestSha256, const QString &catalogVersion,
                                        const QString &minimumAppVersion)
{
    // The catalog version comes first here but fourth in the parameters; the initializer follows
    // the order of the fields. The fixed publication time keeps releases independent of the clock.
    RiwayaCatalogRelease release{SemanticVersion::parse(catalogVersion),
                                 SemanticVersion::parse(dataReleaseVersion),
                                 assetManifestSha256,
                                 SemanticVersion::parse(minimumAppVersion),
                                 *parseUtcTimestamp(QStringLiteral("2025-03-01T12:00:00Z")),
                                 {}};
    for (const QString &code : codes)
        release.addons.append({code, testNarrationPackage(code), testNarrationFont(code)});
    return release;
}

AddonTestServer::AddonTestServer()
{
    if (!m_root.isValid())
        throw std::runtime_error("no temporary directory");
    // The catalog folder is made before the server starts on the root above it.
    QDir().mkpath(catalogDirectory());
    m_server = std::make_unique<TestHttpsServer>(m_root.path());
}

QUrl AddonTestServer::catalogUri() const
{
    return m_server->url(kRiwayaCatalogPath);
}

QString AddonTestServer::catalogDirectory() const
{
    return m_root.path() + QStringLiteral("/v1/apps/nivora/riwayat");
}

PublishedRiwayaCatalog AddonTestServer::publish(const RiwayaCatalogRelease &release)
{
    return publishSignedWith(release, m_key.secretKey);
}

PublishedRiwayaCatalog AddonTestServer::publishSignedWith(const RiwayaCatalogRelease &release,
                                                          const QByteArray &secretKey)
{
    PublishedRiwayaCatalog published = publishRiwayaCatalog(release, secretKey);
    writeRiwayaCatalog(published, catalogDirectory());
    return published;
}

void AddonTestServer::serveSignedCatalogBytes(const QByteArray &catalogBytes) const
{
    QByteArray signature(crypto_sign_BYTES, Qt::Uninitialized);
    // The length pointer may be null because an Ed25519 signature has a fixed size.
    crypto_sign_detached(reinterpret_cast<unsigned char *>(signature.data()), nullptr,
                         reinterpret_cast<const unsigned char *>(catalogBytes.constData()),
                         static_cast<unsigned long long>(catalogBytes.size()),
                         reinterpret_cast<const unsigned char *>(m_key.secretKey.constData()));
    overwrite(QStringLiteral("latest.json"), catalogBytes);
    // The signature is served as base64 text and belongs to the bytes written just before, so the
    // two files have to change together.
    overwrite(QStringLiteral("latest.json.sig"), signature.toBase64() + '\n');
}

void AddonTestServer::overwrite(const QString &relativePath, const QByteArray &bytes) const
{
    writeFileBytes(catalogDirectory() + u'/' + relativePath, bytes);
}

int AddonTestServer::requestsFor(const QString &part) const
{
    int count = 0;
    for (const RecordedRequest &request : m_server->requests()) {
        // This is a substring match: "latest.json" also counts requests for "latest.json.sig".
        if (QString::fromUtf8(request.path).contains(part))
            ++count;
    }
    return count;
}

std::shared_ptr<UpdateTransport> testTransport()
{
    return std::make_shared<HttpUpdateTransport>(QList<QSslCertificate>{TestCertificates::instance().authority()});
}

QByteArray readFileBytes(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read " + path.toStdString());
    return file.readAll();
}

void writeFileBytes(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // A short write counts as a failure, so no test goes on with half a file.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write " + path.toStdString());
}

} // namespace nivora::test
