/*
 * Turns a release description with its text and font files into a signed JSON catalog and stores
 * it on disk. publishRiwayaCatalog builds the JSON, parses it into a manifest, checks the packages
 * against the parsed entries and signs the serialised bytes last. writeRiwayaCatalog takes that
 * result and puts the packages in place before the catalog that names them. The asset manifest
 * entries come from a separate call that belongs earlier, because a release already carries the
 * digest of the manifest they go into.
 */
#include "services/addons/riwaya_catalog_publisher.h"

#include <sodium.h>

#include <array>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSet>

#include "data/bytes/sha256.h"
#include "data/content/narration_fonts.h"
#include "data/updates/storage_file_system.h"
#include "engine/errors.h"
#include "services/addons/riwaya_addon_package_verifier.h"

namespace nivora {

namespace {

// The key form is told from its length alone: 32 bytes are expanded from a seed, 64 bytes are
// copied as they are, and other lengths are refused before anything is signed.
QByteArray sign(QByteArrayView message, QByteArrayView secretKey)
{
    // Calling sodium_init again is harmless: it returns 1 when the library is already set up, so a
    // negative value alone means failure.
    if (sodium_init() < 0)
        throw StateError("The Ed25519 library could not be initialised.");
    std::array<unsigned char, crypto_sign_SECRETKEYBYTES> key{};
    if (secretKey.size() == crypto_sign_SEEDBYTES) {
        // libsodium insists on writing the public key too; it is dropped here, since the 64-byte
        // secret key is all that signing needs.
        std::array<unsigned char, crypto_sign_PUBLICKEYBYTES> publicKey{};
        crypto_sign_seed_keypair(publicKey.data(), key.data(),
                                 reinterpret_cast<const unsigned char *>(secretKey.data()));
    } else if (secretKey.size() == crypto_sign_SECRETKEYBYTES) {
        std::copy(secretKey.begin(), secretKey.end(), key.begin());
    } else {
        throw ArgumentError("Expected a 32-byte seed or a 64-byte secret key", "secretKey");
    }
    std::array<unsigned char, crypto_sign_BYTES> signature{};
    // An empty message may come with a null data pointer, so the call is given the address of a
    // real byte together with length 0.
    static const unsigned char empty = 0;
    const auto *bytes = message.isEmpty() ? &empty : reinterpret_cast<const unsigned char *>(message.data());
    crypto_sign_detached(signature.data(), nullptr, bytes, static_cast<unsigned long long>(message.size()),
                         key.data());
    // The local copy of the key is wiped with sodium_memzero because a plain fill of a dying array
    // may be optimised away.
    sodium_memzero(key.data(), key.size());
    // The 64 signature bytes become 88 Base64 characters, 89 bytes with the line feed.
    return QByteArray(reinterpret_cast<const char *>(signature.data()), qsizetype(signature.size())).toBase64() + '\n';
}

Json packageObject(const SemanticVersion &catalogVersion, const QString &code, RiwayaAddonKind kind,
                   const QByteArray &bytes)
{
    const bool font = kind == RiwayaAddonKind::font;
    Json object = Json::object();
    object["id"] = (font ? riwayaFontPackageId(code) : riwayaTextPackageId(code)).toStdString();
    object["path"] = riwayaPackagePath(catalogVersion, code, kind).toStdString();
    // Size and digest describe the package as it is delivered, so for a text they cover the gzip
    // data and not the unpacked JSON.
    object["bytes"] = bytes.size();
    object["sha256"] = sha256Hex(bytes).toStdString();
    object["compression"] = font ? "none" : "gzip";
    if (font)
        object["font_family"] = quranFontFamily(code).toStdString();
    return object;
}

[[noreturn]] void cannotWrite(const QString &path)
{
    throw FileOperationError("Could not write " + path.toStdString());
}

void writeFileAtomically(const QString &path, const QByteArray &bytes)
{
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        cannotWrite(path);
    // QSaveFile writes to a temporary file and renames it on commit. If opening, writing or
    // committing fails, the exception destroys the object uncommitted and a file already at the
    // path keeps its old content.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        cannotWrite(path);
}

} // namespace

QList<Json> riwayaAddonAssetManifestEntries(const RiwayaAddonSource &addon)
{
    // The optional is tested together with the code, which is what makes reading *verses further
    // down valid.
    const std::optional<qint64> verses = expectedRiwayaVerseCount(addon.code);
    if (!isDownloadableRiwayaCode(addon.code) || !verses)
        throw ArgumentError("Not a downloadable narration: " + addon.code.toStdString(), "code");
    Json text = Json::object();
    text["path"] = (QStringLiteral("quran/") + riwayaTextFileName(addon.code)).toStdString();
    text["sha256"] = sha256Hex(addon.textBytes).toStdString();
    text["bytes"] = addon.textBytes.size();
    text["role"] = "riwaya";
    text["riwaya_code"] = addon.code.toStdString();
    // The count is the one expected for the code; the text is not unpacked to count its verses.
    text["ayah_count"] = *verses;
    Json font = Json::object();
    font["path"] = (QStringLiteral("fonts/") + riwayaFontFileName(addon.code)).toStdString();
    font["sha256"] = sha256Hex(addon.fontBytes).toStdString();
    font["bytes"] = addon.fontBytes.size();
    font["role"] = "font";
    font["riwaya_code"] = addon.code.toStdString();
    font["font_family"] = quranFontFamily(addon.code).toStdString();
    return {text, font};
}

PublishedRiwayaCatalog publishRiwayaCatalog(const RiwayaCatalogRelease &release, QByteArrayView secretKey)
{
    // Anchoring makes the whole string match, so 64 hex digits inside a longer string are refused.
    // Both letter cases pass here, and the digest is lowered when it goes into the document.
    static const QRegularExpression digestPattern(QRegularExpression::anchoredPattern(QStringLiteral("[a-fA-F0-9]{64}")));
    if (!digestPattern.match(release.assetManifestSha256).hasMatch())
        throw ArgumentError("Expected a SHA-256 digest", "assetManifestSha256");
    if (release.addons.isEmpty())
        throw ArgumentError("At least one add-on is required", "addons");

    Json entries = Json::array();
    // Holds the codes met so far, so that a second add-on with the same code fails before its
    // packages are described.
    QSet<QString> codes;
    for (const RiwayaAddonSource &addon : release.addons) {
        if (!isDownloadableRiwayaCode(addon.code))
            throw ArgumentError("Not a downloadable narration: " + addon.code.toStdString(), "code");
        if (codes.contains(addon.code))
            throw ArgumentError("Repeated narration: " + addon.code.toStdString(), "code");
        codes.insert(addon.code);
        Json entry = Json::object();
        entry["code"] = addon.code.toStdString();
        entry["text"] = packageObject(release.catalogVersion, addon.code, RiwayaAddonKind::text, addon.textBytes);
        entry["font"] = packageObject(release.catalogVersion, addon.code, RiwayaAddonKind::font, addon.fontBytes);
        entries.push_back(std::move(entry));
    }

    Json document = Json::object();
    document["document_type"] = RiwayaCatalogManifest::documentType;
    document["schema_version"] = 1;
    document["app_id"] = "nivora";
    document["catalog_version"] = release.catalogVersion.toString().toStdString();
    document["data_release_version"] = release.dataReleaseVersion.toString().toStdString();
    document["asset_manifest_sha256"] = release.assetManifestSha256.toLower().toStdString();
    document["minimum_app_version"] = release.minimumAppVersion.toString().toStdString();
    // Rounded down to whole seconds: a time ending in 05.900 is written as 05.
    document["published_at"] =
        formatRiwayaCatalogTimestamp(std::chrono::floor<std::chrono::seconds>(release.publishedAt)).toStdString();
    document["riwayat"] = std::move(entries);

    // The catalog's own reader is the judge of what was built.
    RiwayaCatalogManifest manifest = RiwayaCatalogManifest::fromJson(document);
    const RiwayaAddonPackageVerifier verifier;
    // The published bytes are serialised from the parsed manifest, not from the document built
    // above, so the signed text is what the reader understood.
    PublishedRiwayaCatalog published{manifest, QByteArray::fromStdString(manifest.toJson().dump(2) + "\n"), {}, {}};
    // Add-ons and manifest entries are paired by index, which relies on the entries having been
    // added in the order of release.addons. Paths are taken from the parsed entry, so the files
    // land where the catalog says they are.
    for (qsizetype i = 0; i < release.addons.size(); ++i) {
        const RiwayaAddonSource &addon = release.addons.at(i);
        const RiwayaAddonCatalogEntry &entry = manifest.riwayat().at(i);
        verifier.verify(addon.code, entry.text(), addon.textBytes);
        verifier.verify(addon.code, entry.font(), addon.fontBytes);
        published.packageFiles.append({entry.text().path(), addon.textBytes});
        published.packageFiles.append({entry.font().path(), addon.fontBytes});
    }
    // Signing comes after all verification, and catalogBytes must not change afterwards, not even
    // in white space, or the signature no longer matches.
    published.signatureBytes = sign(published.catalogBytes, secretKey);
    return published;
}

void writeRiwayaCatalog(const PublishedRiwayaCatalog &catalog, const QString &catalogDirectory)
{
    for (const auto &[path, bytes] : catalog.packageFiles) {
        const QString file = catalogDirectory + u'/' + path;
        // An existing file with equal bytes is skipped, so a run that stopped halfway can be
        // repeated with the same catalog.
        if (QFileInfo::exists(file)) {
            QFile existing(file);
            if (!existing.open(QIODevice::ReadOnly))
                throw FileOperationError("Could not read " + file.toStdString());
            if (existing.readAll() != bytes)
                throw StateError("A published package would change: " + file.toStdString());
            continue;
        }
        writeFileAtomically(file, bytes);
    }
    // Reached only when all packages are in place. An error in the loop above leaves the previous
    // latest.json untouched, still naming its own packages.
    const QString catalogFile = catalogDirectory + QStringLiteral("/latest.json");
    writeFileAtomically(catalogFile, catalog.catalogBytes);
    writeFileAtomically(catalogFile + QStringLiteral(".sig"), catalog.signatureBytes);
}

} // namespace nivora
