/*
 * Reads and writes one package entry of an update manifest. fromJson() first fetches the members,
 * then checks them in a fixed order and throws at the first failure, so an UpdatePackage is
 * returned only when the whole entry has passed. The rules for ids, paths and digests come from
 * manifest_fields. toJson() writes the stored values under the same member names and leaves out an
 * absent riwaya_code instead of writing null.
 */
#include "data/updates/update_package.h"

#include <limits>

#include <QRegularExpression>

#include "data/updates/manifest_fields.h"
#include "data/updates/update_manifest_exception.h"

namespace nivora {

using manifest_fields::invalidField;

namespace {

// "bytes" as a positive count, or nothing when it is not a positive integer.
std::optional<qint64> positiveByteCount(const Json &value)
{
    // The JSON parser stores non-negative integers as unsigned, while toJson() fills "bytes" from
    // a signed qint64, so both branches are needed to read both sources. A fraction such as 1.5
    // matches neither.
    if (value.is_number_unsigned()) {
        const auto count = value.get<std::uint64_t>();
        if (count == 0 || count > static_cast<std::uint64_t>(std::numeric_limits<qint64>::max()))
            return std::nullopt;
        return static_cast<qint64>(count);
    }
    if (value.is_number_integer() && value.get<std::int64_t>() > 0)
        return value.get<std::int64_t>();
    return std::nullopt;
}

std::optional<QString> optionalRiwayaCode(const Json &object)
{
    // A missing member and an explicit null both mean no code; a blank text or a value of another
    // type is an error.
    const Json &value = manifest_fields::memberOrNull(object, "riwaya_code");
    if (value.is_null())
        return std::nullopt;
    if (value.is_string()) {
        QString code = QString::fromStdString(value.get_ref<const std::string &>());
        if (!code.trimmed().isEmpty())
            return code;
    }
    invalidField(QStringLiteral("riwaya_code must be a non-empty string when present."));
}

} // namespace

QString packageCompressionWireName(PackageCompression compression)
{
    // Everything except gzip reads as "none", so a further enumerator would need its own case
    // here.
    return compression == PackageCompression::gzip ? QStringLiteral("gzip") : QStringLiteral("none");
}

UpdatePackage UpdatePackage::fromJson(const Json &object)
{
    if (!object.is_object())
        invalidField(QStringLiteral("Every package must be an object."));

    // The required texts are fetched before their content is judged: an entry with a malformed id
    // and no sha256 fails on the sha256. The digest is lower-cased on reading, so both spellings
    // of the hex digits are treated alike and toJson() writes the lower-case one.
    UpdatePackage package;
    package.m_id = manifest_fields::requireNonEmptyText(object, "id");
    package.m_role = manifest_fields::requireNonEmptyText(object, "role");
    package.m_path = manifest_fields::requireNonEmptyText(object, "path");
    package.m_sha256 = manifest_fields::requireNonEmptyText(object, "sha256").toLower();
    const Json &bytes = manifest_fields::memberOrNull(object, "bytes");
    const Json &required = manifest_fields::memberOrNull(object, "required");
    const QString compression = manifest_fields::requireNonEmptyText(object, "compression");
    package.m_riwayaCode = optionalRiwayaCode(object);

    // Checked first, since later messages quote the id to name the package.
    const QString &id = package.m_id;
    if (!manifest_fields::isPackageId(id))
        invalidField(QStringLiteral("Invalid package id: ") + id);
    if (package.m_role != u"common" && package.m_role != u"plan" && package.m_role != u"riwaya")
        invalidField(QStringLiteral("Unsupported package role: ") + package.m_role);
    if (!manifest_fields::isSafeRelativePath(package.m_path)) {
        throw UpdateManifestException(UpdateManifestErrorCode::unsafePath,
                                      QStringLiteral("Unsafe package path: ") + package.m_path);
    }
    const std::optional<qint64> byteCount = positiveByteCount(bytes);
    if (!byteCount)
        invalidField(QStringLiteral("Package bytes must be a positive integer: ") + id);
    package.m_bytes = *byteCount;
    if (!manifest_fields::isSha256Hex(package.m_sha256))
        invalidField(QStringLiteral("Invalid SHA-256 digest: ") + id);
    if (!required.is_boolean())
        invalidField(QStringLiteral("Package required must be a boolean: ") + id);
    package.m_required = required.get<bool>();

    if (compression == u"gzip")
        package.m_compression = PackageCompression::gzip;
    else if (compression == u"none")
        package.m_compression = PackageCompression::none;
    else
        invalidField(QStringLiteral("Unsupported package compression: ") + compression);
    // The rule runs one way: a ".gz" path with compression "none" passes. The case counts, so
    // ".GZ" does not satisfy it.
    if (package.m_compression == PackageCompression::gzip && !package.m_path.endsWith(u".gz", Qt::CaseSensitive))
        invalidField(QStringLiteral("A gzip package must use the .gz suffix: ") + id);

    // Only this role needs a code, and only here must the code meet the package id rules; a
    // "common" or "plan" package may carry any text that is not blank.
    if (package.m_role == u"riwaya"
        && !(package.m_riwayaCode && manifest_fields::isPackageId(*package.m_riwayaCode))) {
        invalidField(QStringLiteral("A riwaya package requires riwaya_code: ") + id);
    }
    return package;
}

Json UpdatePackage::toJson() const
{
    Json object = Json::object();
    object["id"] = m_id.toStdString();
    object["role"] = m_role.toStdString();
    object["path"] = m_path.toStdString();
    object["bytes"] = m_bytes;
    object["sha256"] = m_sha256.toStdString();
    object["compression"] = packageCompressionWireName(m_compression).toStdString();
    object["required"] = m_required;
    if (m_riwayaCode)
        object["riwaya_code"] = m_riwayaCode->toStdString();
    return object;
}

} // namespace nivora
