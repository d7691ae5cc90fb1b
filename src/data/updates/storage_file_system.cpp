/*
 * Carries out storage file operations on the local disk and turns each reported failure into an
 * exception that names the path. Writing syncs the file itself, while renaming syncs the
 * directories involved. Staging new content therefore takes both steps in order: writeFile on a
 * temporary name, then rename onto the final one. No state is kept between calls.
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

#include "data/bytes/file_descriptors.h"
#include "data/bytes/regular_file.h"

namespace nivora {

namespace {

[[noreturn]] void fail(const QString &action, const QString &path, const QString &reason)
{
    // The three-argument arg() substitutes in one pass, so a path that itself contains "%1" stays
    // intact.
    throw FileOperationError(QStringLiteral("Could not %1 %2: %3").arg(action, path, reason).toStdString());
}

// Must run before any other call that could overwrite errno.
QString systemReason()
{
    return systemErrorText(errno);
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

QByteArray LocalStorageFileSystem::readFile(const QString &path, qint64 maxBytes)
{
    try {
        return readRegularFile(path, maxBytes);
    } catch (const FileReadError &error) {
        // These two reasons concern the file itself and not the access to it, so callers can tell
        // unusable content from a refused read.
        if (error.reason() == FileReadError::notRegularFile || error.reason() == FileReadError::tooLarge)
            throw UnusableFileError(error.what());
        throw FileOperationError(error.what());
    }
}

void LocalStorageFileSystem::writeFile(const QString &path, const QByteArray &bytes)
{
    // Written with the system's calls so that a failure reports the system's
    // own reason (a full disk), in English.
    const int descriptor = openDescriptor(path, O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK);
    // With O_NONBLOCK, a FIFO that has no reader fails here at once instead of blocking.
    if (descriptor < 0)
        fail(QStringLiteral("write"), path, systemReason());
    auto failClosing = [&] {
        // Taken before close(), which may replace errno.
        const QString reason = systemReason();
        ::close(descriptor);
        fail(QStringLiteral("write"), path, reason);
    };
    if (!writeAll(descriptor, bytes.constData(), static_cast<std::size_t>(bytes.size())))
        failClosing();
    if (::fsync(descriptor) != 0)
        failClosing();
    // Does not use failClosing: the descriptor may already be released, and a second close could
    // hit one reused by another thread.
    if (::close(descriptor) != 0)
        fail(QStringLiteral("write"), path, systemReason());
}

void LocalStorageFileSystem::rename(const QString &from, const QString &to)
{
    // QFile::rename would fall back to copying, which is not atomic.
    if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0)
        fail(QStringLiteral("rename"), from, systemReason());
    syncDirectoryOf(to);
    // A move between directories also changes the source directory, so the old name's removal
    // needs its own sync.
    if (QFileInfo(from).absolutePath() != QFileInfo(to).absolutePath())
        syncDirectoryOf(from);
}

void LocalStorageFileSystem::removeFile(const QString &path)
{
    // A file that is already gone counts as deleted, so a repeated removal succeeds.
    if (::unlink(QFile::encodeName(path).constData()) != 0 && errno != ENOENT)
        fail(QStringLiteral("delete"), path, systemReason());
}

void LocalStorageFileSystem::removeRecursively(const QString &path)
{
    if (!QDir(path).removeRecursively())
        fail(QStringLiteral("delete"), path, QStringLiteral("removeRecursively failed"));
}

} // namespace nivora
