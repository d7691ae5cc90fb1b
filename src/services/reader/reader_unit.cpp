/*
 * Checks a range of verse positions once and keeps it as a view into the shared narration, so the
 * accessors need no checks.
 */
#include "services/reader/reader_unit.h"

#include <string>

#include "engine/errors.h"

namespace nivora {

ReaderUnit::ReaderUnit(QString label, std::shared_ptr<const RiwayaData> riwaya, int first, int last)
    : m_label(std::move(label)), m_riwaya(std::move(riwaya)), m_first(first)
{
    if (!m_riwaya)
        throw ArgumentError("A reader unit needs a narration.", "riwaya");
    const auto &all = m_riwaya->ayahs();
    // The signs are settled first, so the cast of last cannot wrap a negative number.
    if (first < 0 || last < first || static_cast<std::size_t>(last) >= all.size())
        throw ArgumentError("A reader unit needs at least one ayah: " + std::to_string(first) + ".."
                                + std::to_string(last),
                            "last");
    // Both ends count: 7..9 gives subspan(7, 3), and lastPosition() returns 7 + 3 - 1 = 9.
    m_ayahs = std::span<const QuranAyah>(all).subspan(static_cast<std::size_t>(first),
                                                      static_cast<std::size_t>(last - first + 1));
}

} // namespace nivora
