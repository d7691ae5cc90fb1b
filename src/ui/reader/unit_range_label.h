#pragma once

#include <vector>

#include <QStringList>
#include <QWidget>

#include "engine/corpus/common_data.h"
#include "engine/documents/ayah_ref.h"
#include "ui/reader/quran_page_style.h"

namespace nivora {

// The footer of a reader page: where the unit starts and ends, as
// "<surah> <s:a> — [<surah>] <s:a>"; the second surah name only when the unit
// ends in another surah. References read left to right; the whole reads in
// the interface's direction and is announced as one label.
class UnitRangeLabel : public QWidget {
    Q_OBJECT

public:
    UnitRangeLabel(const AyahRef &start, const AyahRef &end, const std::vector<SurahInfo> &surahs,
                   const QuranPageStyle &style, QWidget *parent = nullptr);

    // The visible pieces in reading order.
    const QStringList &pieces() const { return m_pieces; }

private:
    QStringList m_pieces;
};

// The surah's name in the interface language: Arabic in Arabic, else English.
QString surahDisplayName(const std::vector<SurahInfo> &surahs, int surah, bool arabic);

} // namespace nivora
