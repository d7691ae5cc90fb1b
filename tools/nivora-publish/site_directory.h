#pragma once

#include <QByteArray>
#include <QString>

#include "signing_key.h"

namespace nivora::publishing {

// A folder laid out as the update server serves it, ready for any static
// HTTPS server: every path below it is a URL path on the update host.
class SiteDirectory {
public:
    // The signed update manifest and the folder of its releases.
    static const QString updateManifestPath; // "v1/apps/nivora/latest.json"
    static const QString updateReleasesPath; // "v1/apps/nivora/releases"

    explicit SiteDirectory(QString root);

    const QString &root() const { return m_root; }
    QString filePath(const QString &sitePath) const;

    // Writes a document and its detached signature (Base64, "<path>.sig"),
    // each through a temporary file and a rename. The signature is checked
    // with the public key before anything is written.
    void writeSignedDocument(const QString &sitePath, const QByteArray &document, const SigningKey &key) const;

    // Fills a new folder through a staging folder that is renamed into place
    // once complete. Refuses a folder that exists already: what was
    // published stays as it was.
    class NewFolder {
    public:
        NewFolder(const SiteDirectory &site, const QString &sitePath);
        ~NewFolder();
        NewFolder(const NewFolder &) = delete;
        NewFolder &operator=(const NewFolder &) = delete;

        void writeFile(const QString &relativePath, const QByteArray &bytes);
        void commit();

    private:
        QString m_staging;
        QString m_target;
        bool m_committed = false;
    };

private:
    QString m_root;
};

// Writes the whole file through a temporary file beside it, flushed to the
// disk, then renamed over the target.
void writeFileAtomically(const QString &path, const QByteArray &bytes);

} // namespace nivora::publishing
