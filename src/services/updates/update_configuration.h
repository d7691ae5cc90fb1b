#pragma once

#include <variant>

#include <QByteArray>
#include <QList>
#include <QSslCertificate>
#include <QString>
#include <QUrl>

#include "data/updates/semantic_version.h"

namespace nivora {

// The update settings that a build fixes (cmake/NivoraUpdateConfig.cmake).
struct UpdateBuildSettings {
    QString host;                      // "updates.example.org" or "host:port"; empty: no updates
    QString publicKeyBase64;           // the publisher's Ed25519 public key
    QByteArray extraCaCertificatesPem; // trusted beside the system store; empty in production
    QString bundledDataVersion;        // "1.0.0"

    // The settings compiled into this build.
    static UpdateBuildSettings compiled();
};

// Where the update server is and whom to trust, for the update and add-on
// services.
struct UpdateConfiguration {
    QUrl manifestUri;      // https://<host>/v1/apps/nivora/latest.json
    QUrl riwayaCatalogUri; // https://<host>/v1/apps/nivora/riwayat/latest.json
    QByteArray publicKey;  // 32 bytes
    QList<QSslCertificate> extraCaCertificates;
};

// The configuration, or the reason why this build runs without updates (for
// the log): no host or key, a host that does not make a plain https URL, a
// key that is not Base64 of 32 bytes, or extra certificates that do not
// parse.
std::variant<UpdateConfiguration, QString> resolveUpdateConfiguration(const UpdateBuildSettings &settings);

// The version of the content data that ships with the build. Fails with
// UpdateManifestException when the setting is not a semantic version.
SemanticVersion bundledNivoraDataVersion(const UpdateBuildSettings &settings = UpdateBuildSettings::compiled());

} // namespace nivora
