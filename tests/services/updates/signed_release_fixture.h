#pragma once

// Small content files that pass the package checks, and signed releases of
// them laid out as the update server serves them. Keys are made per fixture
// at run time.

#include <optional>

#include <QByteArray>
#include <QList>
#include <QString>

#include "data/updates/update_package.h"
#include "engine/json_access.h"

namespace nivora::test {

// Content documents, each the smallest that its package check accepts.
Json sampleCommonData(int catalogEntries = 20);
Json sampleRiwaya(const QString &code = QStringLiteral("hafs"));
Json samplePlan(int lastSurah = 114, int lastAyah = 6);
Json sampleReadyPlanCatalog();
Json sampleAssetManifest(const QString &marker);
Json sampleReaderDivisions();

QByteArray encode(const Json &document);

// Writes the file, creating its folders; throws when it cannot.
void writeFileCreatingFolders(const QString &path, const QByteArray &bytes);

// One file of a release, with the manifest fields that describe it. `path`
// is relative to the manifest's directory.
struct ReleaseFile {
    QString id;
    QString role;
    QString path;
    QByteArray served; // the bytes exactly as served (compressed for gzip)
    bool gzip = false;
    bool required = true;
    std::optional<QString> riwayaCode;

    // A file whose content is `document`, gzip-compressed when `gzip`.
    static ReleaseFile of(QString id, QString role, QString path, const Json &document, bool gzip);

    Json packageJson() const;
    UpdatePackage package() const;
};

// The files of a typical release: the asset manifest, common data, the Hafs
// text, the ready-plan catalog, one ready plan (all required), and an
// optional baseline. Their content carries `marker` so that releases differ.
QList<ReleaseFile> sampleReleaseFiles(const QString &version);

// The manifest document of a release.
Json manifestDocument(const QString &releaseVersion, const QList<ReleaseFile> &files,
                      const QString &minimumAppVersion = QStringLiteral("1.0.0"));

// Writes releases into a directory that a TestHttpsServer serves:
// v1/apps/nivora/latest.json, latest.json.sig and the package files below
// v1/apps/nivora/.
class SignedReleaseWriter {
public:
    static const QString manifestPath;  // "/v1/apps/nivora/latest.json"
    static const QString signaturePath; // "/v1/apps/nivora/latest.json.sig"

    explicit SignedReleaseWriter(QString serverRoot);

    QByteArray publicKey() const { return m_publicKey; }
    QByteArray sign(const QByteArray &message) const;

    // Writes the package files and the signed manifest.
    void publish(const Json &manifest, const QList<ReleaseFile> &files);
    void publish(const QString &version, const QList<ReleaseFile> &files) { publish(manifestDocument(version, files), files); }
    // The manifest bytes and their signature, as given.
    void writeManifest(const QByteArray &bytes, const QByteArray &signature);
    void writeFile(const QString &relativePath, const QByteArray &bytes);

private:
    QString m_root;
    QByteArray m_publicKey;
    QByteArray m_secretKey;
};

} // namespace nivora::test
