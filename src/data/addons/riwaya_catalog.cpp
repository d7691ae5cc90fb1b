/*
 * Turns the bytes of an add-on catalog into checked objects and those back into JSON. Decoding
 * goes from strict UTF-8 and JSON parsing to the manifest, its entries and their text and font
 * packages, and the first broken rule ends it with a RiwayaCatalogException. Ids, paths and font
 * families are worked out from the code, the kind and the catalog version, and the document must
 * state the same values. The code list and the naming helpers behind this also serve other code,
 * such as the add-on storage.
 */
#include "data/addons/riwaya_catalog.h"

#include <algorithm>
#include <limits>
#include <set>
#include <string>

#include <QRegularExpression>
#include <QSet>

#include "data/content/narration_fonts.h"
#include "data/updates/manifest_fields.h"
#include "data/updates/strict_utf8.h"
#include "data/updates/unique_key_json.h"

namespace nivora {

namespace {

// Being noreturn, it lets functions such as requiredString end in a call to it without returning a
// value.
[[noreturn]] void reject(const QString &message)
{
    throw RiwayaCatalogException(message);
}

// ASCII digits only: \d would also take other scripts' digits.
const QRegularExpression &publishedAtPattern()
{
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(
        QStringLiteral("[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}Z")));
    return pattern;
}

// Gives the part of a package id that comes from the code: a_b becomes a-b. The hyphen also fits
// the package id pattern of the storage, which refuses underscores.
QString slugCode(const QString &code)
{
    riwayaFontFileName(code); // an unknown code fails here: "Unknown riwaya"
    QString slug = code;
    slug.replace(u'_', u'-');
    return slug;
}

// Compares the member names as sets, so a missing and an unexpected member are refused alike and
// their order in the document is free. The message lists the names in ascending order, not in that
// of the call: code, text, font is reported as [code, font, text]. The argument must be an object,
// which the callers here have checked.
void requireExactKeys(const Json &object, std::initializer_list<const char *> keys, const QString &label)
{
    std::set<std::string> expected;
    for (const char *key : keys)
        expected.insert(key);
    std::set<std::string> actual;
    for (const auto &item : object.items())
        actual.insert(item.key());
    if (actual == expected)
        return;
    QStringList names;
    for (const std::string &key : expected) // std::set: ascending
        names << QString::fromStdString(key);
    reject(label + QStringLiteral(" fields must be exactly: [") + names.join(QStringLiteral(", "))
           + QStringLiteral("]."));
}

// Gives a shared null for an absent member, so callers need to test only the type, and a missing
// value is refused by the same check as a wrong one. Otherwise the reference points into the
// object and must not outlive it.
const Json &member(const Json &object, const char *key)
{
    static const Json null;
    const auto it = object.find(key);
    return it == object.end() ? null : *it;
}

QString requiredString(const Json &object, const char *key)
{
    const Json &value = member(object, key);
    if (value.is_string()) {
        const QString text = QString::fromStdString(value.get_ref<const std::string &>());
        // Surrounding white space is refused and not cut off, so the text that is kept is exactly
        // the one in the document.
        if (!text.isEmpty() && text == text.trimmed())
            return text;
    }
    reject(QString::fromLatin1(key) + QStringLiteral(" must be a non-empty trimmed string."));
}

SemanticVersion semanticVersion(const Json &object, const char *key)
{
    const QString text = requiredString(object, key);
    // The parser's FormatError becomes a catalog rejection that names the field, which leaves
    // callers of the decoder one kind of failure to handle.
    try {
        return SemanticVersion::parse(text);
    } catch (const FormatError &error) {
        reject(QString::fromLatin1(key) + QStringLiteral(" is not valid SemVer: ") + QString::fromUtf8(error.what()));
    }
}

// How a rejected schema version is quoted: a text as it stands, other
// scalars in JSON notation, objects and arrays only by their type.
QString quotedValue(const Json &value)
{
    if (value.is_string())
        return QString::fromStdString(value.get_ref<const std::string &>());
    if (value.is_structured())
        return QString::fromStdString(json::describeType(value));
    return QString::fromStdString(value.dump());
}

bool isJsonInteger(const Json &value)
{
    return value.is_number_integer() || value.is_number_unsigned();
}

// The JSON integer as a count, or nothing when it is not a positive integer.
// Counts beyond qint64 are reported as the largest value, which every limit
// rejects.
std::optional<qint64> positiveCount(const Json &value)
{
    // nlohmann::json keeps a parsed non-negative integer as unsigned, so decoded catalogs come
    // through here. The value 9223372036854775808, one beyond qint64, would turn negative in a
    // plain cast and slip under the size limit.
    if (value.is_number_unsigned()) {
        const auto count = value.get<std::uint64_t>();
        if (count == 0)
            return std::nullopt;
        return count > static_cast<std::uint64_t>(std::numeric_limits<qint64>::max())
                   ? std::numeric_limits<qint64>::max()
                   : static_cast<qint64>(count);
    }
    // Reached by negative numbers and by signed values set in code, such as the bytes member that
    // toJson writes.
    if (value.is_number_integer() && value.get<std::int64_t>() > 0)
        return value.get<std::int64_t>();
    return std::nullopt;
}

UtcTimestamp readPublishedAt(const Json &object)
{
    const QString text = requiredString(object, "published_at");
    const QString message =
        QStringLiteral("published_at must be a real UTC timestamp in YYYY-MM-DDTHH:MM:SSZ format.");
    // The pattern settles the shape first, so toInt is sure to see four ASCII digits. Years before
    // 2020 are refused.
    if (!publishedAtPattern().match(text).hasMatch() || text.left(4).toInt() < 2020)
        reject(message);
    const std::optional<UtcTimestamp> parsed = parseUtcTimestamp(text);
    // The round trip catches a text of the right shape that names no real moment: 30 February
    // either fails to parse or, had it rolled over, would format as another day.
    if (!parsed || formatRiwayaCatalogTimestamp(*parsed) != text)
        reject(message);
    return *parsed;
}

} // namespace

QString riwayaAddonKindWireLabel(RiwayaAddonKind kind)
{
    return kind == RiwayaAddonKind::text ? QStringLiteral("text") : QStringLiteral("font");
}

const QStringList &downloadableRiwayaCodes()
{
    // The lambda runs once, on the first call; after that all callers share the same list, the
    // complete narrations without kHafsCode.
    static const QStringList codes = [] {
        QStringList list = completeNarrationCodes();
        list.removeAll(kHafsCode);
        return list;
    }();
    return codes;
}

bool isDownloadableRiwayaCode(const QString &code)
{
    return downloadableRiwayaCodes().contains(code);
}

// The code a_b gives riwaya-a-b here and font-a-b below. Both throw for an unknown code through
// slugCode, whereas riwayaTextFileName takes any text.
QString riwayaTextPackageId(const QString &code)
{
    return QStringLiteral("riwaya-") + slugCode(code);
}

QString riwayaFontPackageId(const QString &code)
{
    return QStringLiteral("font-") + slugCode(code);
}

QString riwayaTextFileName(const QString &code)
{
    return QStringLiteral("riwaya_") + code + QStringLiteral(".json.gz");
}

// The code keeps its underscores here, unlike in the id: version 1.2.0, code a_b and the text kind
// give releases/1.2.0/packages/a_b/riwaya_a_b.json.gz. The version is that of the catalog, not
// that of the data release.
QString riwayaPackagePath(const SemanticVersion &catalogVersion, const QString &code, RiwayaAddonKind kind)
{
    const QString fileName = kind == RiwayaAddonKind::text ? riwayaTextFileName(code) : riwayaFontFileName(code);
    return QStringLiteral("releases/") + catalogVersion.toString() + QStringLiteral("/packages/") + code + u'/'
           + fileName;
}

QString formatRiwayaCatalogTimestamp(UtcTimestamp timestamp)
{
    QString text = formatUtcTimestamp(timestamp);
    // The five characters .000Z are cut and the Z is put back, so 10:00:00.000Z becomes 10:00:00Z.
    // Any other fraction stays in the text, and readPublishedAt would refuse it.
    if (text.endsWith(QLatin1String(".000Z")))
        text = text.chopped(5) + u'Z';
    return text;
}

// --- RiwayaAddonPackage ------------------------------------------------------

RiwayaAddonPackage RiwayaAddonPackage::fromJson(const Json &object, const SemanticVersion &catalogVersion,
                                                const QString &code, RiwayaAddonKind kind)
{
    const bool font = kind == RiwayaAddonKind::font;
    const QString label = riwayaAddonKindWireLabel(kind) + QStringLiteral(" package");
    // A font must name its family, and a text package that names one is refused for its extra
    // member.
    if (font)
        requireExactKeys(object, {"id", "path", "bytes", "sha256", "compression", "font_family"}, label);
    else
        requireExactKeys(object, {"id", "path", "bytes", "sha256", "compression"}, label);

    RiwayaAddonPackage package;
    package.m_kind = kind;
    package.m_id = requiredString(object, "id");
    package.m_path = requiredString(object, "path");
    // Only fetched here. Its type and range are tested after the id has been verified, because the
    // messages for them quote the id.
    const Json &bytes = member(object, "bytes");
    package.m_sha256 = requiredString(object, "sha256");
    const QString compression = requiredString(object, "compression");
    if (font)
        package.m_fontFamily = requiredString(object, "font_family");

    const QString &id = package.m_id;
    const QString expectedId = font ? riwayaFontPackageId(code) : riwayaTextPackageId(code);
    if (id != expectedId)
        reject(QStringLiteral("Unexpected package id for %1: %2").arg(code, id));

    // 0, a negative number, 5.0 and the text "5" all end up without a count and are refused alike.
    const std::optional<qint64> count = isJsonInteger(bytes) ? positiveCount(bytes) : std::nullopt;
    if (!count)
        reject(QStringLiteral("Package %1 must have a positive byte count.").arg(id));
    if (*count > (font ? maximumFontBytes : maximumTextBytes))
        reject(QStringLiteral("Package %1 exceeds the %2 size limit.").arg(id, riwayaAddonKindWireLabel(kind)));
    package.m_bytes = *count;

    // Tests the form of the digest only; the package bytes are not at hand while the catalog is
    // read.
    if (!manifest_fields::isSha256Hex(package.m_sha256))
        reject(QStringLiteral("Package %1 has an invalid SHA-256 digest.").arg(id));

    if (compression != (font ? u"none" : u"gzip"))
        reject(QStringLiteral("Package %1 has an invalid compression mode.").arg(id));
    package.m_compression = font ? PackageCompression::none : PackageCompression::gzip;

    // The test of font also guards the dereference, since m_fontFamily is filled for fonts alone.
    if (font && *package.m_fontFamily != quranFontFamily(code))
        reject(QStringLiteral("Package %1 has an unexpected font family.").arg(id));

    // The path must equal the computed one, so a path into another release or narration is
    // refused. The second test holds the computed path itself to the general rule for relative
    // paths, including the version text inside it.
    if (package.m_path != riwayaPackagePath(catalogVersion, code, kind)
        || !manifest_fields::isSafeRelativePath(package.m_path))
        reject(QStringLiteral("Unexpected or unsafe package path: ") + package.m_path);
    return package;
}

// Writes the member set that fromJson demands for the same kind. Kind and code are not written;
// when reading back they come from the surrounding entry.
Json RiwayaAddonPackage::toJson() const
{
    Json object = Json::object();
    object["id"] = m_id.toStdString();
    object["path"] = m_path.toStdString();
    object["bytes"] = m_bytes;
    object["sha256"] = m_sha256.toStdString();
    object["compression"] = packageCompressionWireName(m_compression).toStdString();
    if (m_kind == RiwayaAddonKind::font && m_fontFamily)
        object["font_family"] = m_fontFamily->toStdString();
    return object;
}

// --- RiwayaAddonCatalogEntry ---------------------------------------------------

RiwayaAddonCatalogEntry::RiwayaAddonCatalogEntry(QString code, RiwayaAddonPackage text, RiwayaAddonPackage font)
    : m_code(std::move(code)), m_text(std::move(text)), m_font(std::move(font))
{
}

RiwayaAddonCatalogEntry RiwayaAddonCatalogEntry::fromJson(const Json &object, const SemanticVersion &catalogVersion)
{
    requireExactKeys(object, {"code", "text", "font"}, QStringLiteral("riwaya entry"));
    QString code = requiredString(object, "code");
    // Tested before the packages are read, because their ids and file names are computed from the
    // code and an unknown one would fail there with a different error.
    if (!isDownloadableRiwayaCode(code))
        reject(QStringLiteral("Unsupported downloadable riwaya code: ") + code);
    const Json &text = member(object, "text");
    const Json &font = member(object, "font");
    if (!text.is_object() || !font.is_object())
        reject(QStringLiteral("Riwaya %1 must contain text and font objects.").arg(code));
    RiwayaAddonPackage textPackage = RiwayaAddonPackage::fromJson(text, catalogVersion, code, RiwayaAddonKind::text);
    RiwayaAddonPackage fontPackage = RiwayaAddonPackage::fromJson(font, catalogVersion, code, RiwayaAddonKind::font);
    // The code is moved from only now, after both packages have been checked against it.
    return RiwayaAddonCatalogEntry(std::move(code), std::move(textPackage), std::move(fontPackage));
}

Json RiwayaAddonCatalogEntry::toJson() const
{
    Json object = Json::object();
    object["code"] = m_code.toStdString();
    object["text"] = m_text.toJson();
    object["font"] = m_font.toJson();
    return object;
}

// --- RiwayaCatalogManifest -----------------------------------------------------

RiwayaCatalogManifest::RiwayaCatalogManifest(SemanticVersion catalogVersion, SemanticVersion dataReleaseVersion,
                                             QString assetManifestSha256, SemanticVersion minimumAppVersion,
                                             UtcTimestamp publishedAt, QList<RiwayaAddonCatalogEntry> riwayat)
    : m_catalogVersion(std::move(catalogVersion)),
      m_dataReleaseVersion(std::move(dataReleaseVersion)),
      m_assetManifestSha256(std::move(assetManifestSha256)),
      m_minimumAppVersion(std::move(minimumAppVersion)),
      m_publishedAt(publishedAt),
      m_riwayat(std::move(riwayat))
{
}

RiwayaCatalogManifest RiwayaCatalogManifest::decode(QByteArrayView bytes)
{
    const QString prefix = QStringLiteral("The riwaya catalog is not valid UTF-8 JSON: ");
    if (!isStrictUtf8(bytes))
        reject(prefix + QStringLiteral("malformed UTF-8 sequence"));
    // A byte-order mark is well-formed UTF-8 and passes the check above, so it needs a test of its
    // own.
    if (startsWithByteOrderMark(bytes))
        reject(prefix + QStringLiteral("byte-order mark before the document"));
    Json document;
    try {
        // A member given twice fails here, so no later check has to wonder which of two values it
        // sees.
        document = parseJsonWithUniqueKeys(bytes);
    } catch (const FormatError &error) {
        reject(prefix + QString::fromUtf8(error.what()));
    }
    if (!document.is_object())
        reject(QStringLiteral("The riwaya catalog must be a JSON object."));
    return fromJson(document);
}

RiwayaCatalogManifest RiwayaCatalogManifest::fromJson(const Json &object)
{
    if (!object.is_object())
        reject(QStringLiteral("The riwaya catalog must be a JSON object."));
    requireExactKeys(object,
                     {"document_type", "schema_version", "app_id", "catalog_version", "data_release_version",
                      "asset_manifest_sha256", "minimum_app_version", "published_at", "riwayat"},
                     QStringLiteral("riwaya catalog"));

    const Json &type = member(object, "document_type");
    if (!type.is_string() || type.get_ref<const std::string &>() != documentType)
        reject(QStringLiteral("Unexpected riwaya catalog document_type."));

    const Json &schema = member(object, "schema_version");
    // Compared as a number, so 1 and 1.0 both pass, while 2, 1.5, true and the text "1" do not.
    if (!schema.is_number() || schema.get<double>() != 1.0)
        reject(QStringLiteral("Unsupported riwaya catalog schema: ") + quotedValue(schema));

    const QString appId = requiredString(object, "app_id");
    if (appId != u"nivora")
        reject(QStringLiteral("Unexpected app_id: ") + appId);

    // The catalog version has to be known before the entries are read, since their package paths
    // are computed from it.
    SemanticVersion catalogVersion = semanticVersion(object, "catalog_version");
    SemanticVersion dataReleaseVersion = semanticVersion(object, "data_release_version");
    SemanticVersion minimumAppVersion = semanticVersion(object, "minimum_app_version");

    QString digest = requiredString(object, "asset_manifest_sha256");
    if (!manifest_fields::isSha256Hex(digest))
        reject(QStringLiteral("asset_manifest_sha256 must be a SHA-256 digest."));

    const UtcTimestamp published = readPublishedAt(object);

    const Json &entries = member(object, "riwayat");
    if (!entries.is_array() || entries.empty())
        reject(QStringLiteral("riwayat must be a non-empty array."));
    QList<RiwayaAddonCatalogEntry> riwayat;
    QSet<QString> codes;
    QSet<QString> ids;
    QSet<QString> paths;
    for (const Json &element : entries) {
        if (!element.is_object())
            reject(QStringLiteral("Every riwaya entry must be an object."));
        RiwayaAddonCatalogEntry entry = RiwayaAddonCatalogEntry::fromJson(element, catalogVersion);
        // A repeated code would also repeat its ids and trip the check below; asking for the code
        // first gives the clearer message. The id check still has its own use: codes such as a_b
        // and a-b would share one slug.
        if (codes.contains(entry.code()))
            reject(QStringLiteral("Duplicate riwaya code: ") + entry.code());
        codes.insert(entry.code());
        // These pointers lead into entry, so the loop has to end before entry is moved into the
        // list.
        for (const RiwayaAddonPackage *package : {&entry.text(), &entry.font()}) {
            if (ids.contains(package->id()) || paths.contains(package->path()))
                reject(QStringLiteral("Package ids and paths must be unique."));
            ids.insert(package->id());
            paths.insert(package->path());
        }
        riwayat.append(std::move(entry));
    }

    return RiwayaCatalogManifest(std::move(catalogVersion), std::move(dataReleaseVersion), std::move(digest),
                                 std::move(minimumAppVersion), published, std::move(riwayat));
}

// Writes the same nine members that fromJson requires, so a new member has to be added in both
// places. The spacing of a decoded document is not kept, which is why a signature has to be
// checked against the original bytes and not against this output.
Json RiwayaCatalogManifest::toJson() const
{
    Json entries = Json::array();
    for (const RiwayaAddonCatalogEntry &entry : m_riwayat)
        entries.push_back(entry.toJson());

    Json object = Json::object();
    object["document_type"] = documentType;
    object["schema_version"] = 1;
    object["app_id"] = m_appId.toStdString();
    object["catalog_version"] = m_catalogVersion.toString().toStdString();
    object["data_release_version"] = m_dataReleaseVersion.toString().toStdString();
    object["asset_manifest_sha256"] = m_assetManifestSha256.toStdString();
    object["minimum_app_version"] = m_minimumAppVersion.toString().toStdString();
    // Uses the short form without a fraction, the only one readPublishedAt accepts.
    object["published_at"] = formatRiwayaCatalogTimestamp(m_publishedAt).toStdString();
    object["riwayat"] = std::move(entries);
    return object;
}

// Returns null for a code the catalog does not offer. The pointer leads into the manifest's own
// list, so it must not be used after the manifest is gone. In a decoded manifest codes are unique,
// so the first match is the only one.
const RiwayaAddonCatalogEntry *RiwayaCatalogManifest::entryFor(const QString &code) const
{
    for (const RiwayaAddonCatalogEntry &entry : m_riwayat) {
        if (entry.code() == code)
            return &entry;
    }
    return nullptr;
}

} // namespace nivora
