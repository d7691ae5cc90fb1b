#pragma once

#include <optional>

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>

#include "data/addons/riwaya_addon_storage.h"

namespace nivora::test {

inline QString warsh()
{
    return QStringLiteral("warsh");
}

// An add-on of the narration whose bytes all carry the marker. The storage
// does not judge contents, so these need not be a real catalog or font.
StoredRiwayaAddon sampleAddon(const QByteArray &marker, const QString &code = warsh());
void expectSameAddon(const StoredRiwayaAddon &actual, const StoredRiwayaAddon &expected);

// The storage's operations, run to completion (release "1.0.0" unless named).
void install(RiwayaAddonStorage &storage, const QString &code, const StoredRiwayaAddon &addon,
             const QString &version = QStringLiteral("1.0.0"));
QList<StoredRiwayaAddonCandidate> candidatesOf(RiwayaAddonStorage &storage, const QString &code,
                                               const QString &version = QStringLiteral("1.0.0"));
std::optional<StoredRiwayaAddon> addonOf(RiwayaAddonStorage &storage, const QString &code,
                                         const QString &version = QStringLiteral("1.0.0"));
QSet<QString> codesOf(RiwayaAddonStorage &storage, const QString &version = QStringLiteral("1.0.0"));
void rollBack(RiwayaAddonStorage &storage, const QString &code);
void restore(RiwayaAddonStorage &storage, const QString &code, RiwayaAddonCandidateSource source);

QByteArray readBytes(const QString &path);
void writeBytes(const QString &path, const QByteArray &bytes);

} // namespace nivora::test
