#include "data/content/asset_bundle.h"

#include <QDir>
#include <QFile>

#include "engine/errors.h"

namespace nivora {

FolderAssetBundle::FolderAssetBundle(QString root) : m_root(std::move(root)) {}

QCoro::Task<QByteArray> FolderAssetBundle::read(QString assetPath)
{
    co_return readNow(assetPath);
}

QByteArray FolderAssetBundle::readNow(const QString &assetPath) const
{
    // Asset paths are fixed by the application, but never let one climb out
    // of the root.
    const QString clean = QDir::cleanPath(assetPath);
    if (clean.startsWith(QLatin1String("..")) || QDir::isAbsolutePath(clean))
        throw FormatError("Unable to load asset: " + assetPath.toStdString());
    QFile file(m_root + QLatin1Char('/') + clean);
    if (!file.open(QIODevice::ReadOnly))
        throw FormatError("Unable to load asset: " + assetPath.toStdString());
    return file.readAll();
}

} // namespace nivora
