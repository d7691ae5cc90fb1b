/*
 * Normalises the typed text once, so that each surah can then be tested with plain string
 * comparisons.
 */
#include "ui/surahs/surah_search.h"

#include "l10n/app_numerals.h"

namespace nivora {

QString normalizedSurahQuery(const QString &text)
{
    return AppNumerals::normalize(text).trimmed().toLower();
}

bool surahMatches(const SurahInfo &surah, const QString &query)
{
    if (query.isEmpty())
        return true;
    // Names match on a part, the number only as a whole: "1" finds surah 1, not 11.
    return QString::fromStdString(surah.nameAr).contains(query)
           || QString::fromStdString(surah.nameEn).toLower().contains(query)
           || query == QString::number(surah.surahNumber);
}

} // namespace nivora
