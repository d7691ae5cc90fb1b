/*
 * Carries out file operations on the local disk and reports refusals as FileOperationError through
 * fail(). writeFile() and rename() also sync what they changed, though for the directories this is
 * best effort. writeFile() truncates its target in place, so content that must survive an
 * interruption has to stay under its name while the new bytes are written under another, which
 * rename() then moves over it.
 */
#include "data/updates/storage_file_system.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace nivora {

namespace {

[[noreturn]] void fail(const QString &action, const QString &path, const QString &reason)
{
    throw FileOperationError(QStringLiteral("Could not %1 %2: %3").arg(action, path, reason).toStdString());
}

QString systemReason()
{
    // errno holds only the latest failure, so this has to run before another call can overwrite
    // it.
    return QString::fromLocal8Bit(std::strerror(errno));
}

// A rename is durable only once the directory that holds the new name is
// synced. Some file systems cannot sync a directory; that is not an error.
void syncDirectoryOf(const QString &path)
{
    const QByteArray directory = QFile::encodeName(QFileInfo(path).absolutePath());
    const int descriptor = ::open(directory.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0)
        return;
    ::fsync(descriptor);
    ::close(descriptor);
}

} // namespace

bool LocalStorageFileSystem::exists(const QString &path)
{
    return QFileInfo::exists(path);
}

void LocalStorageFileSystem::createDirectories(const QString &path)
{
    if (!QDir().mkpath(path))
        fail(QStringLiteral("create the directory"), path, QStringLiteral("mkpath failed"));
}

QByteArray LocalStorageFileSystem::readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        fail(QStringLiteral("read"), path, file.errorString());
    QByteArray bytes = file.readAll();
    // readAll() returns whatever it got even when reading breaks off, so only the error state
    // tells a partial result from a whole file.
    if (file.error() != QFileDevice::NoError)
        fail(QStringLiteral("read"), path, file.errorString());
    return bytes;
}

void LocalStorageFileSystem::writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        fail(QStringLiteral("write"), path, file.errorString());
    // QFile buffers, so flush() must hand the bytes to the system before fsync() can force them to
    // the disk.
    if (file.write(bytes) != bytes.size() || !file.flush())
        fail(QStringLiteral("write"), path, file.errorString());
    if (::fsync(file.handle()) != 0)
        fail(QStringLiteral("write"), path, systemReason());
    file.close();
    if (file.error() != QFileDevice::NoError)
        fail(QStringLiteral("write"), path, file.errorString());
}

void LocalStorageFileSystem::rename(const QString &from, const QString &to)
{
    // QFile::rename would fall back to copying, which is not atomic.
    if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0)
        fail(QStringLiteral("rename"), from, systemReason());
    syncDirectoryOf(to);
    // A move between directories changes two of them; within one directory the first sync covers
    // both names.
    if (QFileInfo(from).absolutePath() != QFileInfo(to).absolutePath())
        syncDirectoryOf(from);
}

void LocalStorageFileSystem::removeFile(const QString &path)
{
    QFile file(path);
    // A file that is already gone counts as deleted; only one that still exists is a failure.
    if (!file.remove() && file.exists())
        fail(QStringLiteral("delete"), path, file.errorString());
}

void LocalStorageFileSystem::removeRecursively(const QString &path)
{
    if (!QDir(path).removeRecursively())
        fail(QStringLiteral("delete"), path, QStringLiteral("removeRecursively failed"));
}

} // namespace nivora
