/*
 * Lists the folders inside a directory, sorted by name, hidden ones included, and throws when the
 * directory is missing.
 */
#include "data/addons/addon_file_system.h"

#include <QDir>

namespace nivora {

QStringList LocalAddonFileSystem::listDirectories(const QString &path)
{
    QDir directory(path);
    if (!directory.exists())
        throw FileOperationError("Could not list " + path.toStdString() + ": no such directory");
    return directory.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
}

} // namespace nivora
