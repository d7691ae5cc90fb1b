/*
 * Turns the settings fixed at build time into either a usable configuration or a sentence saying
 * why there is none. The steps run in order, presence of host and key, both URLs, the key, then
 * the optional certificates, and the first failure ends them, so a returned configuration has
 * passed them all. No state is kept and no request is made here.
 */
#include "services/updates/update_configuration.h"

#include <nivora_update_build_config.h>

namespace nivora {

namespace {

const QString manifestPath = QStringLiteral("/v1/apps/nivora/latest.json");
const QString riwayaCatalogPath = QStringLiteral("/v1/apps/nivora/riwayat/latest.json");

// https://<host><path>, provided that the host adds nothing but a host and a
// port: no user information, path, query or fragment.
std::optional<QUrl> serverUrl(const QString &host, const QString &path)
{
    // The host is joined in as plain text, so the checks look at what the parser made of it.
    // "example.org/x" gives the path "/x/v1/apps/nivora/latest.json", which differs from `path`
    // and is refused; "example.org:8443" passes, since the port is not compared.
    const QUrl url(QStringLiteral("https://") + host + path, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty() || url.path() != path || url.hasQuery()
        || url.hasFragment())
        return std::nullopt;
    return url;
}

} // namespace

UpdateBuildSettings UpdateBuildSettings::compiled()
{
    return UpdateBuildSettings{
        QString::fromUtf8(build_config::updateHost),
        QString::fromUtf8(build_config::updatePublicKeyBase64),
        QByteArray(build_config::updateExtraCaCertificatesPem),
        QString::fromUtf8(build_config::bundledDataVersion),
    };
}

std::variant<UpdateConfiguration, QString> resolveUpdateConfiguration(const UpdateBuildSettings &settings)
{
    const QString host = settings.host.trimmed();
    const QString key = settings.publicKeyBase64.trimmed();
    // Tested before the single cases, so that a build with neither setting gets one message naming
    // both.
    if (host.isEmpty() && key.isEmpty())
        return QStringLiteral("This build has no update server: NIVORA_UPDATE_HOST and NIVORA_UPDATE_PUBLIC_KEY are empty.");
    if (host.isEmpty())
        return QStringLiteral("This build has no update server: NIVORA_UPDATE_HOST is empty.");
    if (key.isEmpty())
        return QStringLiteral("This build has no update key: NIVORA_UPDATE_PUBLIC_KEY is empty.");

    const std::optional<QUrl> manifestUri = serverUrl(host, manifestPath);
    const std::optional<QUrl> catalogUri = serverUrl(host, riwayaCatalogPath);
    if (!manifestUri || !catalogUri)
        return QStringLiteral("The configured update host is not a host name with an optional port: ") + host;

    // Without the abort option Qt skips characters outside the alphabet, and a mistyped key could
    // still decode. 32 bytes make 44 Base64 characters, padding included.
    const auto decoded = QByteArray::fromBase64Encoding(key.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.size() != 32)
        return QStringLiteral("The configured update public key is not Base64 of 32 bytes.");

    QList<QSslCertificate> extraCaCertificates;
    // Blank text means no extra certificates. Other text must yield at least one, because fromData
    // reports unreadable input only by an empty list.
    if (!settings.extraCaCertificatesPem.trimmed().isEmpty()) {
        extraCaCertificates = QSslCertificate::fromData(settings.extraCaCertificatesPem, QSsl::Pem);
        if (extraCaCertificates.isEmpty())
            return QStringLiteral("The configured extra CA certificate holds no PEM certificate.");
    }
    return UpdateConfiguration{*manifestUri, *catalogUri, decoded.decoded, extraCaCertificates};
}

SemanticVersion bundledNivoraDataVersion(const UpdateBuildSettings &settings)
{
    // Unlike host and key, this text reaches the parser untrimmed.
    return SemanticVersion::parse(settings.bundledDataVersion);
}

} // namespace nivora
