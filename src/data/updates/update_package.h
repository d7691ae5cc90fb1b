#pragma once

#include <optional>

#include <QString>

#include "engine/json_access.h"

namespace nivora {

enum class PackageCompression {
    gzip, // RFC 1952
    none,
};

// The wire name: "gzip" or "none".
QString packageCompressionWireName(PackageCompression compression);

// One file of a content release, as the signed update manifest lists it.
class UpdatePackage {
public:
    // Reads and checks one package object; fails with UpdateManifestException.
    static UpdatePackage fromJson(const Json &object);
    // "id", "role", "path", "bytes", "sha256", "compression", "required" and,
    // when present, "riwaya_code".
    Json toJson() const;

    // The content package id by which the content service asks for the file.
    const QString &id() const noexcept { return m_id; }
    // "common", "plan" or "riwaya".
    const QString &role() const noexcept { return m_role; }
    // Safe relative path, resolved against the manifest's URL.
    const QString &path() const noexcept { return m_path; }
    // Exact length of the file as served (compressed length for gzip).
    qint64 bytes() const noexcept { return m_bytes; }
    // Lower-case hex SHA-256 of the file as served.
    const QString &sha256() const noexcept { return m_sha256; }
    PackageCompression compression() const noexcept { return m_compression; }
    bool required() const noexcept { return m_required; }
    const std::optional<QString> &riwayaCode() const noexcept { return m_riwayaCode; }

private:
    UpdatePackage() = default;

    QString m_id;
    QString m_role;
    QString m_path;
    qint64 m_bytes = 0;
    QString m_sha256;
    PackageCompression m_compression = PackageCompression::none;
    bool m_required = false;
    std::optional<QString> m_riwayaCode;
};

} // namespace nivora
