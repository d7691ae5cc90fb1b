#pragma once

#include <optional>

#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>

#include "data/updates/semantic_version.h"
#include "data/updates/update_package.h"
#include "data/updates/utc_timestamp.h"
#include "engine/errors.h"
#include "engine/json_access.h"

namespace nivora {

// The two packages of a narration add-on. Wire labels "text" and "font".
enum class RiwayaAddonKind { text, font };

QString riwayaAddonKindWireLabel(RiwayaAddonKind kind);

// The narrations that come as add-ons, in catalog order. "hafs" ships with
// the application and is never one of them.
const QStringList &downloadableRiwayaCodes();
bool isDownloadableRiwayaCode(const QString &code);

// "riwaya-douri-abu-amr", "font-douri-abu-amr": "riwaya-" or "font-" and the
// code with "_" written as "-". A code without a font family is an
// ArgumentError ("Unknown riwaya", argument "code").
QString riwayaTextPackageId(const QString &code);
QString riwayaFontPackageId(const QString &code);
// "riwaya_douri_abu_amr.json.gz". The font file name is riwayaFontFileName()
// of the content side ("UthmanicDouri.ttf").
QString riwayaTextFileName(const QString &code);
// "releases/<catalog version>/packages/<code>/<file name>", relative to the
// catalog's URL.
QString riwayaPackagePath(const SemanticVersion &catalogVersion, const QString &code, RiwayaAddonKind kind);

// A malformed narration catalog. what() is the English message.
class RiwayaCatalogException : public FormatError {
public:
    explicit RiwayaCatalogException(const QString &message) : FormatError(message.toStdString()) {}
    QString message() const { return QString::fromUtf8(what()); }
};

// One package (text or font) of an add-on, as the signed catalog lists it.
class RiwayaAddonPackage {
public:
    // Largest package file the catalog may announce, by kind.
    static constexpr qint64 maximumTextBytes = 8'388'608;
    static constexpr qint64 maximumFontBytes = 16'777'216;

    // Every check of a package object; fails with RiwayaCatalogException.
    static RiwayaAddonPackage fromJson(const Json &object, const SemanticVersion &catalogVersion,
                                       const QString &code, RiwayaAddonKind kind);
    // "id", "path", "bytes", "sha256", "compression" and, for a font,
    // "font_family".
    Json toJson() const;

    const QString &id() const noexcept { return m_id; }
    RiwayaAddonKind kind() const noexcept { return m_kind; }
    const QString &path() const noexcept { return m_path; }
    qint64 bytes() const noexcept { return m_bytes; }
    const QString &sha256() const noexcept { return m_sha256; }
    PackageCompression compression() const noexcept { return m_compression; }
    // Font packages only.
    const std::optional<QString> &fontFamily() const noexcept { return m_fontFamily; }

private:
    RiwayaAddonPackage() = default;

    QString m_id;
    RiwayaAddonKind m_kind = RiwayaAddonKind::text;
    QString m_path;
    qint64 m_bytes = 0;
    QString m_sha256;
    PackageCompression m_compression = PackageCompression::none;
    std::optional<QString> m_fontFamily;
};

// One narration of the catalog: its code and its two packages.
class RiwayaAddonCatalogEntry {
public:
    static RiwayaAddonCatalogEntry fromJson(const Json &object, const SemanticVersion &catalogVersion);
    Json toJson() const;

    const QString &code() const noexcept { return m_code; }
    const RiwayaAddonPackage &text() const noexcept { return m_text; }
    const RiwayaAddonPackage &font() const noexcept { return m_font; }

private:
    RiwayaAddonCatalogEntry(QString code, RiwayaAddonPackage text, RiwayaAddonPackage font);

    QString m_code;
    RiwayaAddonPackage m_text;
    RiwayaAddonPackage m_font;
};

// The signed document that lists the narration add-ons made for one content
// data release. Stricter than the update manifest: every object has exactly
// its expected keys, and ids and paths follow from the narration code.
class RiwayaCatalogManifest {
public:
    static constexpr const char *documentType = "nivora-riwaya-catalog";

    // Strict UTF-8, then JSON, then fromJson(). Fails with
    // RiwayaCatalogException.
    static RiwayaCatalogManifest decode(QByteArrayView bytes);
    // Every check in its fixed order; the first failure is raised.
    static RiwayaCatalogManifest fromJson(const Json &object);
    // The document in its fixed key order, "document_type" first.
    Json toJson() const;

    int schemaVersion() const noexcept { return 1; }
    const QString &appId() const noexcept { return m_appId; }
    const SemanticVersion &catalogVersion() const noexcept { return m_catalogVersion; }
    const SemanticVersion &dataReleaseVersion() const noexcept { return m_dataReleaseVersion; }
    const QString &assetManifestSha256() const noexcept { return m_assetManifestSha256; }
    const SemanticVersion &minimumAppVersion() const noexcept { return m_minimumAppVersion; }
    UtcTimestamp publishedAt() const noexcept { return m_publishedAt; }
    const QList<RiwayaAddonCatalogEntry> &riwayat() const noexcept { return m_riwayat; }

    // The first entry with that code, or nullptr.
    const RiwayaAddonCatalogEntry *entryFor(const QString &code) const;

private:
    RiwayaCatalogManifest(SemanticVersion catalogVersion, SemanticVersion dataReleaseVersion,
                          QString assetManifestSha256, SemanticVersion minimumAppVersion, UtcTimestamp publishedAt,
                          QList<RiwayaAddonCatalogEntry> riwayat);

    QString m_appId = QStringLiteral("nivora");
    SemanticVersion m_catalogVersion;
    SemanticVersion m_dataReleaseVersion;
    QString m_assetManifestSha256;
    SemanticVersion m_minimumAppVersion;
    UtcTimestamp m_publishedAt;
    QList<RiwayaAddonCatalogEntry> m_riwayat;
};

// "2025-03-01T12:00:00Z": the catalog's form of a time, whole seconds in UTC.
// Fractions of a second are written as the general UTC form does.
QString formatRiwayaCatalogTimestamp(UtcTimestamp timestamp);

} // namespace nivora
