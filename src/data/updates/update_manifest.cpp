/*
 * Turns the bytes of an update manifest into a checked UpdateManifest and writes one back as JSON.
 * decode() checks the encoding and the JSON syntax, then hands the document to fromJson(), which
 * takes the schema version, the plain fields, the notes and the packages in that order and stops
 * at the first failure. The constructor is private and checks nothing, so the validity of an
 * object rests on fromJson(). The error code tells an unknown schema, a duplicate package and an
 * unsafe path apart from other bad fields.
 */
#include "data/updates/update_manifest.h"

#include <QSet>

#include "data/updates/manifest_fields.h"
#include "data/updates/strict_utf8.h"
#include "data/updates/unique_key_json.h"
#include "data/updates/update_manifest_exception.h"

namespace nivora {

using manifest_fields::invalidField;

namespace {

// The longest release version in text form. A release is stored in a
// directory named by that text, "-" and a 16-digit time in microseconds;
// common file systems (ext4, XFS, Btrfs, APFS, NTFS) allow 255 bytes for a
// name, so a longer version could never be installed.
constexpr qsizetype longestReleaseVersion = 255 - 17;

// How a rejected schema version is quoted: a text as it stands, a missing
// member as null, other scalars in JSON notation. Objects and arrays are only
// named, since printing an arbitrarily deep value would recurse without bound.
QString quotedSchemaValue(const Json &value)
{
    // Without this case dump() would put quotation marks around the text.
    if (value.is_string())
        return QString::fromStdString(value.get_ref<const std::string &>());
    if (value.is_structured())
        return QString::fromStdString(json::describeType(value));
    return QString::fromStdString(value.dump());
}

void checkSchemaVersion(const Json &object)
{
    const Json &value = manifest_fields::memberOrNull(object, "schema_version");
    // isInteger() is asked first because get() throws for a text or a null.
    if (!(json::isInteger(value) && value.get<std::int64_t>() == 1)) {
        throw UpdateManifestException(UpdateManifestErrorCode::unsupportedSchema,
                                      QStringLiteral("Unsupported update manifest schema: ")
                                          + quotedSchemaValue(value));
    }
}

SemanticVersion requireVersion(const Json &object, const char *key)
{
    return SemanticVersion::parse(manifest_fields::requireNonEmptyText(object, key));
}

ReleaseNotes readNotes(const Json &object)
{
    const Json &value = manifest_fields::memberOrNull(object, "notes");
    if (!value.is_object())
        invalidField(QStringLiteral("notes must be an object."));
    ReleaseNotes notes;
    for (const auto &[language, text] : value.items()) {
        if (!text.is_string())
            invalidField(QStringLiteral("Every localized release note must be non-empty."));
        const QString note = QString::fromStdString(text.get_ref<const std::string &>());
        // Trimming serves the test alone; the note is stored with its white space as written.
        if (note.trimmed().isEmpty())
            invalidField(QStringLiteral("Every localized release note must be non-empty."));
        notes.append({QString::fromStdString(language), note});
    }
    // Further languages are accepted, but they have to pass the test above too, so a blank "de"
    // note is refused even when these three are present.
    for (const char *required : {"ar", "fr", "en"}) {
        if (!value.contains(required))
            invalidField(QStringLiteral("Release notes must include ar, fr, and en."));
    }
    return notes;
}

QList<UpdatePackage> readPackages(const Json &object)
{
    const Json &value = manifest_fields::memberOrNull(object, "packages");
    if (!value.is_array() || value.empty())
        invalidField(QStringLiteral("packages must be a non-empty array."));
    QList<UpdatePackage> packages;
    packages.reserve(static_cast<qsizetype>(value.size()));
    for (const Json &element : value) {
        if (!element.is_object())
            invalidField(QStringLiteral("Every package must be an object."));
        packages.append(UpdatePackage::fromJson(element));
    }

    // Ids and paths must each be unique on their own: two packages with different ids but the same
    // path are refused. The comparison is exact, so "a.gz" and "A.gz" are two paths.
    QSet<QString> ids;
    QSet<QString> paths;
    for (const UpdatePackage &package : std::as_const(packages)) {
        if (ids.contains(package.id()) || paths.contains(package.path())) {
            throw UpdateManifestException(UpdateManifestErrorCode::duplicatePackage,
                                          QStringLiteral("Package ids and paths must be unique."));
        }
        ids.insert(package.id());
        paths.insert(package.path());
    }

    const bool anyRequired = std::any_of(packages.cbegin(), packages.cend(),
                                         [](const UpdatePackage &package) { return package.required(); });
    if (!anyRequired)
        invalidField(QStringLiteral("At least one package must be required."));
    return packages;
}

} // namespace

UpdateManifest::UpdateManifest(QString appId, SemanticVersion releaseVersion, UtcTimestamp publishedAt,
                               SemanticVersion minimumAppVersion, ReleaseNotes notes,
                               QList<UpdatePackage> packages)
    : m_appId(std::move(appId)),
      m_releaseVersion(std::move(releaseVersion)),
      m_publishedAt(publishedAt),
      m_minimumAppVersion(std::move(minimumAppVersion)),
      m_notes(std::move(notes)),
      m_packages(std::move(packages))
{
}

UpdateManifest UpdateManifest::decode(QByteArrayView bytes)
{
    const QString prefix = QStringLiteral("The update manifest is not valid UTF-8 JSON: ");
    // The encoding is settled before parsing, so malformed bytes get this message and not the
    // parser's own.
    if (!isStrictUtf8(bytes))
        invalidField(prefix + QStringLiteral("malformed UTF-8 sequence"));
    if (startsWithByteOrderMark(bytes))
        invalidField(prefix + QStringLiteral("byte-order mark before the document"));
    // Only the parsing belongs inside the try block. UpdateManifestException is a FormatError too,
    // so if fromJson() were called in there, its errors would be caught as well, lose their code
    // and gain this prefix.
    Json document;
    try {
        document = parseJsonWithUniqueKeys(bytes);
    } catch (const FormatError &error) {
        invalidField(prefix + QString::fromUtf8(error.what()));
    }
    if (!document.is_object())
        invalidField(QStringLiteral("The update manifest must be an object."));
    return fromJson(document);
}

UpdateManifest UpdateManifest::fromJson(const Json &object)
{
    if (!object.is_object())
        invalidField(QStringLiteral("The update manifest must be an object."));
    // Comes before the other fields, so that a document of another schema is reported as
    // unsupportedSchema even if its fields differ as well.
    checkSchemaVersion(object);

    QString appId = manifest_fields::requireNonEmptyText(object, "app_id");
    SemanticVersion releaseVersion = requireVersion(object, "release_version");
    // The limit is 238: a version of that length gives a directory name of 238 + 1 + 16 = 255
    // characters, and as the version pattern admits only ASCII, characters equal bytes. The build
    // part counts here, though it does not count in comparisons.
    if (releaseVersion.toString().size() > longestReleaseVersion) {
        invalidField(QStringLiteral("release_version may not be longer than %1 characters.")
                         .arg(longestReleaseVersion));
    }
    SemanticVersion minimumAppVersion = requireVersion(object, "minimum_app_version");
    const QString publishedAtText = manifest_fields::requireNonEmptyText(object, "published_at");
    // An empty result means that the text was not a valid timestamp; it has to be tested before
    // the value is dereferenced below.
    const std::optional<UtcTimestamp> publishedAt = parseUtcTimestamp(publishedAtText);
    if (!publishedAt)
        invalidField(QStringLiteral("published_at must be an RFC 3339 UTC timestamp."));

    ReleaseNotes notes = readNotes(object);
    QList<UpdatePackage> packages = readPackages(object);
    return UpdateManifest(std::move(appId), std::move(releaseVersion), *publishedAt, std::move(minimumAppVersion),
                          std::move(notes), std::move(packages));
}

Json UpdateManifest::toJson() const
{
    Json notes = Json::object();
    for (const auto &[language, text] : m_notes)
        notes[language.toStdString()] = text.toStdString();
    Json packages = Json::array();
    for (const UpdatePackage &package : m_packages)
        packages.push_back(package.toJson());

    Json object = Json::object();
    // checkSchemaVersion() accepts only the integer 1, so the two must change together.
    object["schema_version"] = 1;
    object["app_id"] = m_appId.toStdString();
    object["release_version"] = m_releaseVersion.toString().toStdString();
    object["published_at"] = formatUtcTimestamp(m_publishedAt).toStdString();
    object["minimum_app_version"] = m_minimumAppVersion.toString().toStdString();
    object["notes"] = std::move(notes);
    object["packages"] = std::move(packages);
    return object;
}

QString UpdateManifest::localizedNotes(const QString &languageCode) const
{
    // An exact match ends the loop at once; the "ar" note is only remembered on the way. Codes are
    // compared whole, so "fr-FR" does not match "fr" and gets the Arabic text.
    const QString *arabic = nullptr;
    for (const auto &[language, text] : m_notes) {
        if (language == languageCode)
            return text;
        if (language == u"ar" && !arabic)
            arabic = &text;
    }
    if (arabic)
        return *arabic;
    // readNotes() insists on an "ar" note, so this line matters only for a list without one; an
    // empty list gives an empty text.
    return m_notes.isEmpty() ? QString() : m_notes.first().second;
}

} // namespace nivora
