/*
 * Decodes the JSON manifest once, checks its top-level counts and builds two tables from its file
 * list: path to digest and path to size. The parsed document is kept beside them, and the
 * narration, font and count queries walk it afresh on each call. They rely on fromBytes having
 * proved that the file list is an array. List entries that are not objects are skipped throughout.
 */
#include "data/content/asset_manifest.h"

#include "data/bytes/sha256.h"
#include "data/content/narration_fonts.h"
#include "engine/errors.h"

namespace nivora {

namespace {

// A missing key or a value of another type counts as unequal, not as an error.
bool textEquals(const Json &entry, std::string_view key, const QString &expected)
{
    const Json *value = json::find(entry, key);
    return value && value->is_string() && QString::fromStdString(value->get<std::string>()) == expected;
}

} // namespace

QString manifestPathOf(const QString &assetPath)
{
    return assetPath.startsWith(QLatin1String("assets/")) ? assetPath.mid(7) : assetPath;
}

AssetManifest AssetManifest::fromBytes(const QByteArray &bytes)
{
    auto object = std::make_shared<Json>(json::parseObject(std::string_view(bytes.constData(), bytes.size()),
                                                           "asset manifest"));
    if (!json::numberEquals(*object, "schema_version", 1) || !json::numberEquals(*object, "catalog_count", 20)
        || !json::numberEquals(*object, "complete_riwaya_count", 8) || !json::numberEquals(*object, "page_count", 604))
        throw FormatError("Unsupported or incomplete asset manifest.");

    AssetManifest manifest;
    const Json &files = json::requireArray(*object, "files");
    for (const Json &entry : files) {
        if (!entry.is_object())
            continue;
        // Path and digest are required of every object entry. A path listed twice keeps the later
        // digest, since insert replaces.
        const QString path = QString::fromStdString(json::requireString(entry, "path"));
        manifest.m_digests.insert(path, QString::fromStdString(json::requireString(entry, "sha256")));
    }
    for (const Json &entry : files) {
        if (!entry.is_object())
            continue;
        // The size is optional, unlike the digest. The path is read unchecked below because the
        // first pass has already required it.
        const Json *size = json::find(entry, "bytes");
        if (size && size->is_number())
            manifest.m_sizes.insert(QString::fromStdString(entry["path"].get<std::string>()),
                                    json::toInt(*size, "bytes"));
    }
    // Hashes the bytes as they came, not the parsed document, so two manifests that differ only in
    // spacing get different values.
    manifest.m_sha256 = sha256Hex(bytes);
    manifest.m_object = std::move(object);
    return manifest;
}

std::optional<QString> AssetManifest::digestOf(const QString &manifestPath) const
{
    auto it = m_digests.constFind(manifestPath);
    return it == m_digests.cend() ? std::nullopt : std::optional(*it);
}

std::optional<qint64> AssetManifest::sizeOf(const QString &manifestPath) const
{
    auto it = m_sizes.constFind(manifestPath);
    return it == m_sizes.cend() ? std::nullopt : std::optional(*it);
}

// A matching entry without a numeric count is passed over and the search goes on; if no other
// matches, the result is the same error as for no entry.
qint64 AssetManifest::expectedRiwayaAyahCount(const QString &code) const
{
    for (const Json &entry : (*m_object)["files"]) {
        if (!entry.is_object() || !textEquals(entry, "role", QStringLiteral("riwaya"))
            || !textEquals(entry, "riwaya_code", code))
            continue;
        const Json *count = json::find(entry, "ayah_count");
        if (count && count->is_number())
            return json::toInt(*count, "ayah_count");
    }
    throw FormatError("Riwaya is missing from asset manifest: " + code.toStdString());
}

// Counts the matches instead of stopping at the first, so a duplicate is refused just as a missing
// entry is: two text entries give 2, which is not 1.
void AssetManifest::validateAddonIdentity(const QString &code, const QString &fontFamily) const
{
    const QString textPath = QStringLiteral("quran/riwaya_") + code + QStringLiteral(".json.gz");
    const QString fontPath = QStringLiteral("fonts/") + riwayaFontFileName(code);
    int textEntries = 0;
    int fontEntries = 0;
    for (const Json &entry : (*m_object)["files"]) {
        if (!entry.is_object() || !textEquals(entry, "riwaya_code", code))
            continue;
        if (textEquals(entry, "path", textPath) && textEquals(entry, "role", QStringLiteral("riwaya")))
            ++textEntries;
        if (textEquals(entry, "path", fontPath) && textEquals(entry, "role", QStringLiteral("font"))
            && textEquals(entry, "font_family", fontFamily))
            ++fontEntries;
    }
    if (textEntries != 1 || fontEntries != 1)
        throw FormatError("Riwaya add-on does not match manifest: " + code.toStdString());
}

std::optional<QString> AssetManifest::appFontPathOf(const QString &family) const
{
    for (const Json &entry : (*m_object)["files"]) {
        if (!entry.is_object() || !textEquals(entry, "role", QStringLiteral("app_font")))
            continue;
        const Json *families = json::find(entry, "font_families");
        if (!families || !families->is_array())
            continue;
        for (const Json &declared : *families)
            if (declared.is_string() && QString::fromStdString(declared.get<std::string>()) == family)
                return QString::fromStdString(json::requireString(entry, "path"));
    }
    return std::nullopt;
}

// A count that is missing or not stored as an integer gives nothing, which compares unequal to any
// number, so a caller's equality check fails.
std::optional<qint64> AssetManifest::integerCount(std::string_view key) const
{
    const Json *value = json::find(*m_object, key);
    if (!value || !value->is_number_integer())
        return std::nullopt;
    return value->get<qint64>();
}

} // namespace nivora
