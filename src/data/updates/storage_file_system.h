#pragma once

#include <QByteArray>
#include <QString>

#include "engine/errors.h"

namespace nivora {

// A file operation that the operating system refused (disk full,
// permissions, a missing file).
class FileOperationError : public NivoraError {
public:
    using NivoraError::NivoraError;
};

// A file that is there but cannot be one the storage keeps: it is no
// regular file (a folder, a FIFO, a device), or larger than its kind allows.
// What it holds is unusable, like a malformed document's.
class UnusableFileError : public FormatError {
public:
    using FormatError::FormatError;
};

// The file operations a storage needs. Storages take them through this
// interface so that tests can make any single step fail.
class StorageFileSystem {
public:
    virtual ~StorageFileSystem() = default;

    virtual bool exists(const QString &path) = 0;
    // Creates the directory with its missing parents.
    virtual void createDirectories(const QString &path) = 0;
    // Reads a regular file of at most `maxBytes` bytes; anything else, or a
    // larger file, fails with UnusableFileError without waiting and without
    // reading it.
    virtual QByteArray readFile(const QString &path, qint64 maxBytes) = 0;
    // Replaces the file's content; returns only once the bytes are on the disk.
    virtual void writeFile(const QString &path, const QByteArray &bytes) = 0;
    // One atomic rename of a file or a directory; an existing target file is
    // replaced.
    virtual void rename(const QString &from, const QString &to) = 0;
    virtual void removeFile(const QString &path) = 0;
    virtual void removeRecursively(const QString &path) = 0;
};

// The local file system. Every failure is a FileOperationError naming the path.
class LocalStorageFileSystem final : public StorageFileSystem {
public:
    bool exists(const QString &path) override;
    void createDirectories(const QString &path) override;
    QByteArray readFile(const QString &path, qint64 maxBytes) override;
    void writeFile(const QString &path, const QByteArray &bytes) override;
    void rename(const QString &from, const QString &to) override;
    void removeFile(const QString &path) override;
    void removeRecursively(const QString &path) override;
};

} // namespace nivora
