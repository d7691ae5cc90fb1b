/*
 * Builds the folder tree that a static server hands out, in steps that keep half-written content
 * away from its readers. Single files go through writeFileAtomically(), a signed document is two
 * such writes, and a whole folder is gathered by NewFolder in a staging folder beside its target
 * until commit() renames it. Failures surface as StateError, and a NewFolder destroyed without a
 * successful commit() takes its staging folder with it.
 */
#include "site_directory.h"

#include <unistd.h>

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

#include "engine/errors.h"

namespace nivora::publishing {

const QString SiteDirectory::updateManifestPath = QStringLiteral("v1/apps/nivora/latest.json");
const QString SiteDirectory::updateReleasesPath = QStringLiteral("v1/apps/nivora/releases");

namespace {

void makeFolder(const QString &path)
{
    if (!QDir().mkpath(path))
        throw StateError("Cannot create the folder " + path.toStdString());
}

} // namespace

void writeFileAtomically(const QString &path, const QByteArray &bytes)
{
    // The temporary file is created beside the target, so the parent must exist first; this also
    // lets callers pass nested paths.
    makeFolder(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    // Only commit() replaces the target, so a failed open or short write leaves the earlier file
    // as it was.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw StateError("Cannot write " + path.toStdString() + ": " + file.errorString().toStdString());
}

SiteDirectory::SiteDirectory(QString root) : m_root(QDir::cleanPath(std::move(root))) {}

QString SiteDirectory::filePath(const QString &sitePath) const
{
    return m_root + u'/' + sitePath;
}

void SiteDirectory::writeSignedDocument(const QString &sitePath, const QByteArray &document,
                                        const SigningKey &key) const
{
    const QByteArray signature = key.sign(document);
    if (!verifyDetached(document, signature, key.publicKey()))
        throw StateError("The signature of " + sitePath.toStdString() + " does not verify.");
    // The signature goes first: a client that fetches the pair in between
    // sees a mismatch and simply tries again later.
    writeFileAtomically(filePath(sitePath + QStringLiteral(".sig")), signature.toBase64() + '\n');
    writeFileAtomically(filePath(sitePath), document);
}

SiteDirectory::NewFolder::NewFolder(const SiteDirectory &site, const QString &sitePath)
    : m_target(site.filePath(sitePath))
{
    if (QFileInfo::exists(m_target))
        throw StateError("Already published, left unchanged: " + m_target.toStdString());
    const QFileInfo target(m_target);
    // Staging shares the target's parent, which keeps the final rename within one folder. The
    // process id separates concurrent runs: "releases/1.2" in process 4711 stages in
    // "releases/.staging-1.2-4711".
    m_staging = target.absolutePath() + QStringLiteral("/.staging-") + target.fileName() + u'-'
                + QString::number(::getpid());
    // Process ids recur, so a leftover folder of the same name could otherwise mix old files into
    // this one.
    QDir(m_staging).removeRecursively();
    makeFolder(m_staging);
}

SiteDirectory::NewFolder::~NewFolder()
{
    if (!m_committed)
        QDir(m_staging).removeRecursively();
}

void SiteDirectory::NewFolder::writeFile(const QString &relativePath, const QByteArray &bytes)
{
    writeFileAtomically(m_staging + u'/' + relativePath, bytes);
}

void SiteDirectory::NewFolder::commit()
{
    // The target may have appeared since the constructor looked, while the files were being
    // written.
    if (QFileInfo::exists(m_target))
        throw StateError("Already published, left unchanged: " + m_target.toStdString());
    if (!QDir().rename(m_staging, m_target))
        throw StateError("Cannot move the new folder into place: " + m_target.toStdString());
    // Set only after the rename succeeded; until then the destructor still removes the staging
    // folder.
    m_committed = true;
}

} // namespace nivora::publishing
