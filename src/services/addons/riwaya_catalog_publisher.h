#pragma once

#include <utility>

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include "data/addons/riwaya_catalog.h"
#include "data/updates/semantic_version.h"
#include "data/updates/utc_timestamp.h"
#include "engine/json_access.h"

namespace nivora {

// The files of one narration add-on as the publisher has them.
struct RiwayaAddonSource {
    QString code;
    QByteArray textBytes; // gzip-compressed narration text
    QByteArray fontBytes; // TrueType/OpenType font
};

// What a narration catalog announces: the content data its add-ons belong to
// and the add-ons themselves, in catalog order.
struct RiwayaCatalogRelease {
    SemanticVersion catalogVersion;
    SemanticVersion dataReleaseVersion;
    // SHA-256 of the content package's asset manifest, hexadecimal.
    QString assetManifestSha256;
    SemanticVersion minimumAppVersion;
    // Written in whole seconds.
    UtcTimestamp publishedAt;
    QList<RiwayaAddonSource> addons;
};

// A signed catalog with the package files it names.
struct PublishedRiwayaCatalog {
    RiwayaCatalogManifest manifest;
    QByteArray catalogBytes;
    // Base64 of the detached Ed25519 signature over catalogBytes, with a
    // final line feed.
    QByteArray signatureBytes;
    // Path relative to the catalog's directory ("releases/…") → file bytes.
    QList<std::pair<QString, QByteArray>> packageFiles;
};

// The two entries of the content package's asset manifest that describe an
// add-on's files ("quran/riwaya_<code>.json.gz" with role "riwaya" and its
// verse count, "fonts/<family>.ttf" with role "font" and its family). The
// content service accepts an add-on only when the manifest lists exactly
// these bytes, so the manifest is built from the same files as the catalog,
// and the catalog then names that manifest's digest.
QList<Json> riwayaAddonAssetManifestEntries(const RiwayaAddonSource &addon);

// Builds and signs the catalog. Every add-on is first held to the rules the
// application will apply (narration text and font structure), so a catalog
// that clients would refuse is never produced. `secretKey` is an Ed25519
// key: the 32-byte seed or libsodium's 64-byte secret key. Fails with
// ArgumentError for a bad key, an unknown or repeated code or a digest that
// is not SHA-256, and with the verifier's UpdateException for a package that
// breaks its rules.
PublishedRiwayaCatalog publishRiwayaCatalog(const RiwayaCatalogRelease &release, QByteArrayView secretKey);

// Writes the catalog as a server serves it, into the directory that holds
// "latest.json": "releases/<version>/packages/<code>/…" first, then
// "latest.json" and "latest.json.sig". A package file that exists with other
// bytes is never replaced (clients holding the older catalog still fetch
// it): StateError. Every file is flushed and renamed into place.
void writeRiwayaCatalog(const PublishedRiwayaCatalog &catalog, const QString &catalogDirectory);

} // namespace nivora
