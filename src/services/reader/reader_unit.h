#pragma once

#include <memory>
#include <span>

#include <QString>

#include "engine/corpus/riwaya_data.h"
#include "engine/documents/ayah_ref.h"

namespace nivora {

// What the reader shows at one time: a mushaf page, a surah, a section of a
// division or of a plan. The verses are a contiguous run of the narration's
// verse list, shared with the narration (the unit keeps it alive), never
// empty. Immutable and cheap to copy.
class ReaderUnit {
public:
    // The verses at positions first .. last (inclusive) of `riwaya`. Fails
    // with an ArgumentError when the positions do not name a non-empty run.
    ReaderUnit(QString label, std::shared_ptr<const RiwayaData> riwaya, int first, int last);

    // The page number, the surah's Arabic name or the ordinal number from 1,
    // with Western digits.
    const QString &label() const { return m_label; }
    const AyahRef &start() const { return m_ayahs.front().ref; }
    const AyahRef &end() const { return m_ayahs.back().ref; }
    std::span<const QuranAyah> ayahs() const { return m_ayahs; }
    // The mushaf page of the first verse.
    int startPage() const { return m_ayahs.front().page; }

    // Positions of the first and last verse in the narration's verse list.
    int firstPosition() const { return m_first; }
    int lastPosition() const { return m_first + static_cast<int>(m_ayahs.size()) - 1; }
    const std::shared_ptr<const RiwayaData> &riwaya() const { return m_riwaya; }

    friend bool operator==(const ReaderUnit &a, const ReaderUnit &b)
    {
        return a.m_label == b.m_label && a.m_riwaya == b.m_riwaya && a.m_first == b.m_first
               && a.m_ayahs.size() == b.m_ayahs.size();
    }

private:
    QString m_label;
    std::shared_ptr<const RiwayaData> m_riwaya;
    int m_first = 0;
    std::span<const QuranAyah> m_ayahs;
};

} // namespace nivora
