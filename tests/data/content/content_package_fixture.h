#pragma once

#include <map>

#include <QByteArray>
#include <QString>

#include "data/content/riwaya_addon.h"
#include "engine/json_access.h"

namespace nivora::test {

// A small but complete content package written into a folder: every count
// the readers insist on holds (20 narrations, 114 surahs, 604 pages, all 604
// pages present in the Hafs text), with far fewer verses than the real one.
// Change the documents, then write(); the manifest's digests follow.
class ContentPackageFixture {
public:
    explicit ContentPackageFixture(QString root);

    Json common;
    Json hafs;
    Json readerDivisions;
    Json readyPlans;
    Json readyPlan;     // the one template's plan document
    Json defaultPlan;
    Json baseline;
    Json manifestCounts; // top-level members written into the manifest

    // Extra manifest file entries (add-on narrations).
    std::vector<Json> extraManifestEntries;

    // Writes every file and a manifest that proves them.
    void write();
    // Replaces one file's bytes after write() without touching the manifest.
    void overwrite(const QString &manifestPath, const QByteArray &bytes) const;
    QByteArray read(const QString &manifestPath) const;

    // A Warsh add-on made from the fixture's text with a real font, and the
    // manifest entries that describe it (added to extraManifestEntries).
    QuranRiwayaAddon addWarshAddon();

    const QString &root() const { return m_root; }
    int hafsAyahCount() const;

private:
    void writeFile(const QString &manifestPath, const QByteArray &bytes, Json entry = Json::object());

    QString m_root;
    std::vector<Json> m_entries;
};

// A narration text document for the fixture: one row per page with the
// first row 1:1 and the last 114:6.
Json makeNarrationText(const std::string &code, const Json &catalogEntry, int rows = 604);
Json makePlanDocument(int segments, const std::string &levelName = "day");

} // namespace nivora::test
