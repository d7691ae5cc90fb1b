/*
 * Maps the stop decision for an ayah's end to a marker colour, with a separate shade for dark and
 * light pages. A lookup by ayah finds the recorded decision and passes its status and confidence
 * to the lookup by status, which the legend can also call directly.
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
        return {QColor(dark ? 0xFFA8D46Du : 0xFF5E8F28u)};
    case BoundaryDecisionStatus::topicForbidden:
        // The confidence shifts the colour between an orange and a red, each picked for the
        // brightness.
        return {mixColors(QColor(dark ? 0xFFFFB24Au : 0xFFE98216u), QColor(dark ? 0xFFFF6268u : 0xFFC62828u),
                          confidence)};
    case BoundaryDecisionStatus::hardForbidden:
        return {QColor(dark ? 0xFFFF1744u : 0xFF850018u)};
    }
    // Reached only by a status value outside the four cases; it gets the same green as preferred.
    return {QColor(dark ? 0xFF55D98Au : 0xFF147A3Du)};
}

AyahMarkerAppearance ayahMarkerAppearanceForAyah(const SemanticData &semantic, const AyahRef &ayah,
                                                 Brightness brightness)
{
    if (const BoundaryDecisionRecord *decision = semantic.boundaryDecisionFor(ayah))
        return ayahMarkerAppearanceForStatus(decision->boundaryStatus, brightness, decision->confidence);
    // The default confidence goes along here but has no effect, since preferred has a fixed
    // colour.
    return ayahMarkerAppearanceForStatus(BoundaryDecisionStatus::preferred, brightness);
}

std::span<const AyahMarkerLegendEntry> ayahMarkerLegendEntries()
{
    // The span points into a constant with static lifetime, so callers may keep it.
    return kLegend;
}

QString ayahMarkerText(const QString &number)
{
    // The narrow no-break spaces keep brackets and number together when a line wraps.
    return QStringLiteral("\uFD3F\u202F") + number + QStringLiteral("\u202F\uFD3E");
}

} // namespace nivora
