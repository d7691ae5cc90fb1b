/*
 * Turns the boundary decision recorded for a verse end into the colour of its marker. A
 * narration's verse is first mapped to its boundary ayah, the decision for that ayah is looked up,
 * and its status, confidence and the theme's brightness pick the colour. Wherever no decision
 * applies, the preferred colour results.
 */
#include "ui/reader/ayah_marker_appearance.h"

#include <array>

namespace nivora {

namespace {

constexpr std::array<AyahMarkerLegendEntry, 4> kLegend{{
    {BoundaryDecisionStatus::preferred, "boundaryPreferred", "preferred"},
    {BoundaryDecisionStatus::acceptable, "boundaryAcceptable", "acceptable"},
    {BoundaryDecisionStatus::topicForbidden, "boundaryAvoid", "topic-forbidden"},
    {BoundaryDecisionStatus::hardForbidden, "boundaryForbidden", "hard-forbidden"},
}};

} // namespace

AyahMarkerAppearance ayahMarkerAppearanceForStatus(BoundaryDecisionStatus status, Brightness brightness,
                                                   double confidence)
{
    const bool dark = brightness == Brightness::dark;
    switch (status) {
    case BoundaryDecisionStatus::preferred:
        return {QColor(dark ? 0xFF55D98Au : 0xFF147A3Du)};
    case BoundaryDecisionStatus::acceptable:
        // Blue, not a second green: told from the preferred stop at marker size.
        return {QColor(dark ? 0xFF8AB8F5u : 0xFF1E64B4u)};
    case BoundaryDecisionStatus::topicForbidden:
        // Mixes orange with red by the confidence; a caller that gives none gets 0.75.
        return {mixColors(QColor(dark ? 0xFFFFB24Au : 0xFFE98216u), QColor(dark ? 0xFFFF6268u : 0xFFC62828u),
                          confidence)};
    case BoundaryDecisionStatus::hardForbidden:
        return {QColor(dark ? 0xFFFF1744u : 0xFF850018u)};
    }
    // Reached by a status that matches no case above; it looks like a preferred stop.
    return {QColor(dark ? 0xFF55D98Au : 0xFF147A3Du)};
}

AyahMarkerAppearance ayahMarkerAppearanceForAyah(const SemanticData &semantic, const AyahRef &ayah,
                                                 Brightness brightness)
{
    if (const BoundaryDecisionRecord *decision = semantic.boundaryDecisionFor(ayah))
        return ayahMarkerAppearanceForStatus(decision->boundaryStatus, brightness, decision->confidence);
    return ayahMarkerAppearanceForStatus(BoundaryDecisionStatus::preferred, brightness);
}

AyahMarkerAppearance ayahMarkerAppearanceForVerseEnd(const SemanticData &semantic, const QuranAyah &ayah,
                                                     Brightness brightness)
{
    if (ayah.boundaryAyah <= 0)
        return ayahMarkerAppearanceForStatus(BoundaryDecisionStatus::preferred, brightness);
    // The surah stays and only the ayah number changes: verse 2:5 with boundary ayah 6 takes the
    // colour of 2:6.
    return ayahMarkerAppearanceForAyah(semantic, AyahRef{ayah.ref.surah, ayah.boundaryAyah}, brightness);
}

std::span<const AyahMarkerLegendEntry> ayahMarkerLegendEntries()
{
    // The span points into a static array, so callers may keep it.
    return kLegend;
}

QString ayahMarkerText(const QString &number)
{
    // The no-break spaces keep the number and both brackets on one line.
    return QStringLiteral("\uFD3F\u202F") + number + QStringLiteral("\u202F\uFD3E");
}

} // namespace nivora
