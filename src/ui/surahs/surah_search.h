#pragma once

#include <QString>

#include "engine/corpus/common_data.h"

namespace nivora {

// The search text as matched: digits in ASCII, trimmed, lower case.
QString normalizedSurahQuery(const QString &text);

// Whether a surah matches a normalised query: an empty query matches every
// surah; otherwise the Arabic name or the lower-case English name contains
// it, or it is exactly the surah's number in ASCII digits.
bool surahMatches(const SurahInfo &surah, const QString &normalizedQuery);

} // namespace nivora
