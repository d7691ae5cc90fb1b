#pragma once

#include <utility>

#include <QByteArrayView>
#include <QList>
#include <QString>

#include "data/updates/semantic_version.h"
#include "data/updates/update_package.h"
#include "data/updates/utc_timestamp.h"
#include "engine/json_access.h"

namespace nivora {

// Release notes: language code -> text, in document order.
using ReleaseNotes = QList<std::pair<QString, QString>>;

// The signed document that announces the newest content release.
class UpdateManifest {
public:
    // Strict UTF-8, then JSON, then fromJson(). Fails with
    // UpdateManifestException.
    static UpdateManifest decode(QByteArrayView bytes);
    // Every check of the document in its fixed order; the first failure is
    // raised as UpdateManifestException.
    static UpdateManifest fromJson(const Json &object);
    // The document in its fixed key order; fromJson() accepts it.
    Json toJson() const;

    // The note for the language, else the "ar" note, else the first note.
    QString localizedNotes(const QString &languageCode) const;

    int schemaVersion() const noexcept { return 1; }
    const QString &appId() const noexcept { return m_appId; }
    const SemanticVersion &releaseVersion() const noexcept { return m_releaseVersion; }
    UtcTimestamp publishedAt() const noexcept { return m_publishedAt; }
    const SemanticVersion &minimumAppVersion() const noexcept { return m_minimumAppVersion; }
    const ReleaseNotes &notes() const noexcept { return m_notes; }
    const QList<UpdatePackage> &packages() const noexcept { return m_packages; }

private:
    UpdateManifest(QString appId, SemanticVersion releaseVersion, UtcTimestamp publishedAt,
                   SemanticVersion minimumAppVersion, ReleaseNotes notes, QList<UpdatePackage> packages);

    QString m_appId;
    SemanticVersion m_releaseVersion;
    UtcTimestamp m_publishedAt;
    SemanticVersion m_minimumAppVersion;
    ReleaseNotes m_notes;
    QList<UpdatePackage> m_packages;
};

} // namespace nivora
