#pragma once

// A copy of the real content package's "quran" folder in a temporary
// directory, for publishing tests that change it.

#include <stdexcept>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "data/bytes/gzip.h"
#include "data/bytes/sha256.h"
#include "engine/json_access.h"
#include "support/test_paths.h"

namespace nivora::test {

class ContentFolder {
public:
    ContentFolder()
    {
        if (!m_dir.isValid())
            throw std::runtime_error("no temporary directory");
        QDir().mkpath(quranPath());
        const QDir real(QString::fromStdString((sourceDir() / "assets" / "quran").string()));
        for (const QString &name : real.entryList(QDir::Files))
            write(name, readAll(real.filePath(name)));
    }

    // The assets folder: what --content takes.
    QString path() const { return m_dir.path(); }
    QString quranPath() const { return m_dir.filePath(QStringLiteral("quran")); }

    QByteArray read(const QString &name) const { return readAll(quranPath() + u'/' + name); }

    void write(const QString &name, const QByteArray &bytes) const
    {
        QFile file(quranPath() + u'/' + name);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
            throw std::runtime_error("cannot write " + name.toStdString());
    }

    Json readJson(const QString &name) const
    {
        const QByteArray bytes = read(name);
        const QByteArray text = name.endsWith(u".gz") ? gunzip(bytes) : bytes;
        return Json::parse(text.toStdString());
    }

    // Replaces a content file and the digest and size that the content
    // manifest gives it, as a rebuild of the content would.
    void replace(const QString &name, const Json &document) const
    {
        const QByteArray text = QByteArray::fromStdString(document.dump());
        const QByteArray bytes = name.endsWith(u".gz") ? gzipDeterministic(text) : text;
        write(name, bytes);
        Json manifest = readJson(QStringLiteral("manifest.json"));
        for (Json &entry : manifest["files"]) {
            if (entry["path"] == "quran/" + name.toStdString()) {
                entry["sha256"] = sha256Hex(bytes).toStdString();
                entry["bytes"] = bytes.size();
            }
        }
        write(QStringLiteral("manifest.json"), QByteArray::fromStdString(manifest.dump(2)));
    }

    // Marks the content manifest with a version, so that releases differ.
    void setContentVersion(const QString &version) const
    {
        Json manifest = readJson(QStringLiteral("manifest.json"));
        manifest["content_version"] = version.toStdString();
        write(QStringLiteral("manifest.json"), QByteArray::fromStdString(manifest.dump(2)));
    }

    static QByteArray readAll(const QString &path)
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            throw std::runtime_error("cannot read " + path.toStdString());
        return file.readAll();
    }

private:
    QTemporaryDir m_dir;
};

} // namespace nivora::test
