#pragma once

#include <QByteArray>
#include <QString>

#include <QCoroTask>

namespace nivora {

// The read-only files that ship with the application, addressed by asset
// path ("assets/quran/manifest.json").
class AssetBundle {
public:
    virtual ~AssetBundle() = default;
    // The file's bytes; a missing or unreadable file is a FormatError
    // "Unable to load asset: <path>".
    virtual QCoro::Task<QByteArray> read(QString assetPath) = 0;
};

// Files under a root folder: ":/" for the resources compiled into the
// application, or any directory (tests, development builds).
class FolderAssetBundle : public AssetBundle {
public:
    explicit FolderAssetBundle(QString root);
    QCoro::Task<QByteArray> read(QString assetPath) override;

    QByteArray readNow(const QString &assetPath) const;

private:
    QString m_root;
};

} // namespace nivora
