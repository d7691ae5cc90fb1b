#pragma once

#include <optional>
#include <span>
#include <string_view>

#include <QString>

#include "domain/reader_modes.h"

namespace nivora {

// The level name under which plans and the baseline carry a granularity
// ("page", "juz", "hizb", "half_hizb", "quarter_hizb", "eighth_hizb", "ruku",
// "maqra", "surah").
std::string_view granularityLevelName(ReaderGranularity granularity);

// The string key of a granularity's label ("page", "halfHizb", ...).
QString granularityLabelKey(ReaderGranularity granularity);

// The granularities the reader offers in a mode, in enumeration order.
std::span<const ReaderGranularity> granularitiesForMode(ReaderDisplayMode mode);

// The granularity a mode starts with when the user switches to it.
ReaderGranularity defaultGranularityForMode(ReaderDisplayMode mode);

// traditional and the three division modes: their limits are given in the
// Hafs text with the Kufi count.
bool modeRequiresHafs(ReaderDisplayMode mode);

// The reader division behind a division mode ("taj_rukus_558",
// "tattawi_maqari_480", "bukhara_historical_540"), or none.
std::optional<QString> divisionIdForMode(ReaderDisplayMode mode);

} // namespace nivora
