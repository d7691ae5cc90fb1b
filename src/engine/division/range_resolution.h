#pragma once

#include "engine/corpus/engine_context.h"
#include "engine/documents/ayah_ref.h"
#include "engine/documents/plan.h"

namespace nivora {

// Fits the requested range to verses at which a reading section may begin
// and end, according to the settings' range adjustment mode and minimum
// status, and records how each endpoint moved.
//
// Failures: "Ayah is not available in this riwaya/adad: <key>" and
// "Invalid Quran range: <start>..<end>" (ArgumentError); "Range adjustment
// mode contract|nearest cannot produce a valid range for <start>..<end>"
// (StateError).
RangeAdjustmentResult resolveRange(EngineContext &context, const QuranRange &requested);

// Whether a full-Quran division leaves the first surah out of the counting.
bool shouldExcludeFatiha(const EngineContext &context, const QuranRange &effectiveRange);

} // namespace nivora
