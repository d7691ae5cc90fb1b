#pragma once

#include <span>

#include <QColor>
#include <QString>

#include "engine/corpus/riwaya_data.h"
#include "engine/corpus/semantic_data.h"
#include "engine/documents/ayah_ref.h"
#include "engine/enumerations.h"
#include "ui/reader/quran_page_colors.h"

namespace nivora {

// How an ayah's end marker is drawn: its colour tells how suitable the end
// of the ayah is as a place to stop.
struct AyahMarkerAppearance {
    QColor color;
};

inline constexpr double kDefaultMarkerConfidence = 0.75;

// Only topicForbidden uses the confidence: the more confident the decision,
// the redder the marker.
AyahMarkerAppearance ayahMarkerAppearanceForStatus(BoundaryDecisionStatus status, Brightness brightness,
                                                   double confidence = kDefaultMarkerConfidence);

// The appearance of the decision recorded for the end of `ayah`; an ayah
// without a decision is a preferred stop.
AyahMarkerAppearance ayahMarkerAppearanceForAyah(const SemanticData &semantic, const AyahRef &ayah,
                                                 Brightness brightness);

// The appearance of the decision for the end of a narration's verse. The
// decisions are recorded against Hafs's verse ends: a verse of another count
// reads the decision of the Hafs end after the same word (its boundary
// ayah), and an end that Hafs does not have is a preferred stop.
AyahMarkerAppearance ayahMarkerAppearanceForVerseEnd(const SemanticData &semantic, const QuranAyah &ayah,
                                                     Brightness brightness);

struct AyahMarkerLegendEntry {
    BoundaryDecisionStatus status;
    const char *labelKey;  // string key of the label
    const char *keySuffix; // object name: "ayah-marker-legend-" + suffix
};

// preferred, acceptable, topicForbidden, hardForbidden.
std::span<const AyahMarkerLegendEntry> ayahMarkerLegendEntries();

// "﴿" NNBSP number NNBSP "﴾": the marker text around an ayah number that is
// already in the user's digits.
QString ayahMarkerText(const QString &number);

} // namespace nivora
