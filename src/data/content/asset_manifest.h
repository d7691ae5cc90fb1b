#pragma once

#include <memory>
#include <optional>

#include <QByteArray>
#include <QHash>
#include <QString>

#include "engine/json_access.h"

namespace nivora {

// The content package's manifest: the root of every checksum check.
class AssetManifest {
public:
    // Decodes and checks the manifest bytes; fails with a FormatError
    // "Unsupported or incomplete asset manifest." when a count is off.
    static AssetManifest fromBytes(const QByteArray &bytes);

    const std::shared_ptr<const Json> &object() const { return m_object; }
    // Lower-case hexadecimal SHA-256 of the manifest bytes as loaded.
    const QString &sha256() const { return m_sha256; }

    // Keyed by the path without "assets/" ("quran/common.json.gz").
    std::optional<QString> digestOf(const QString &manifestPath) const;
    std::optional<qint64> sizeOf(const QString &manifestPath) const;

    // The "ayah_count" of a narration's text entry; a FormatError
    // "Riwaya is missing from asset manifest: <code>" when there is none.
    qint64 expectedRiwayaAyahCount(const QString &code) const;

    // Exactly one text entry and one font entry of the narration with the
    // given family; else "Riwaya add-on does not match manifest: <code>".
    void validateAddonIdentity(const QString &code, const QString &fontFamily) const;

    // The path ("fonts/hafs.18.ttf") of the application font entry ("app_font")
    // that declares the family in its "font_families", if there is one.
    std::optional<QString> appFontPathOf(const QString &family) const;

    // An integer count of the top level ("ready_plan_count"), if present.
    std::optional<qint64> integerCount(std::string_view key) const;

private:
    std::shared_ptr<const Json> m_object;
    QString m_sha256;
    QHash<QString, QString> m_digests;
    QHash<QString, qint64> m_sizes;
};

// "assets/quran/x" → "quran/x"; other paths unchanged.
QString manifestPathOf(const QString &assetPath);

} // namespace nivora
