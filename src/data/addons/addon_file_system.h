#pragma once

#include <QStringList>

#include "data/updates/storage_file_system.h"

namespace nivora {

// The file operations of the add-on storage: those of the update storage and
// the listing of a directory.
class AddonFileSystem : public StorageFileSystem {
public:
    // The names of the directories directly inside `path` (not recursive).
    virtual QStringList listDirectories(const QString &path) = 0;
};

// The local file system; every failure is a FileOperationError naming the
// path.
class LocalAddonFileSystem final : public AddonFileSystem {
public:
    bool exists(const QString &path) override { return m_files.exists(path); }
    void createDirectories(const QString &path) override { m_files.createDirectories(path); }
    QByteArray readFile(const QString &path, qint64 maxBytes) override { return m_files.readFile(path, maxBytes); }
    void writeFile(const QString &path, const QByteArray &bytes) override { m_files.writeFile(path, bytes); }
    void rename(const QString &from, const QString &to) override { m_files.rename(from, to); }
    void removeFile(const QString &path) override { m_files.removeFile(path); }
    void removeRecursively(const QString &path) override { m_files.removeRecursively(path); }
    QStringList listDirectories(const QString &path) override;

private:
    LocalStorageFileSystem m_files;
};

} // namespace nivora
