#pragma once

#include <QString>
#include <QStringList>

#include "engine/documents/riwaya_info.h"

namespace nivora {

// The narrations with a complete text, in catalog order: Hafs ships with the
// application, the others come as add-ons.
const QStringList &completeNarrationCodes();

// The base font family of a narration's text; any unknown code gets the
// Hafs family "UthmanicHafs".
QString quranFontFamily(const QString &code);

// The add-on font file of a narration: its family followed by ".ttf". An
// unknown code is an ArgumentError ("Unknown riwaya", argument "code").
QString riwayaFontFileName(const QString &code);

inline const QString kMarkerFontFamily = QStringLiteral("UthmanTN");

} // namespace nivora
