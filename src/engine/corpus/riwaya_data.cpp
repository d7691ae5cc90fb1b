/*
 * Decodes compact verse rows and answers lookups from a verse reference to its position.
 * QuranAyah::fromCompact turns a row into a record, and the RiwayaData constructor indexes those
 * records once, so indexOf and contains cost one hash lookup each. The stored numbers are offsets
 * into the verse vector, which therefore must keep its order after construction.
 */
#include "engine/corpus/riwaya_data.h"

#include "engine/errors.h"

namespace nivora {

namespace {

// Rows are read by the thousand: name the cell only when it is malformed.
std::int64_t cellInt(const Json &row, std::size_t i)
{
    const Json &value = row[i];
    if (value.is_number_integer())
        return value.get<std::int64_t>();
    return json::toInt(value, "ayah row element " + std::to_string(i));
}

int toIntCell(const Json &row, std::size_t i)
{
    return static_cast<int>(cellInt(row, i));
}

} // namespace

QuranAyah QuranAyah::fromCompact(const Json &row)
{
    json::toArray(row, "ayah row");
    // Cells 0 to 9 are read below without further bounds checks; extra cells are ignored.
    if (row.size() < 10)
        throw JsonTypeError("Expected at least 10 elements in an ayah row");
    QuranAyah ayah;
    ayah.ref = {toIntCell(row, 0), toIntCell(row, 1)};
    ayah.index = toIntCell(row, 2);
    ayah.juz = cellInt(row, 3);
    ayah.boundaryAyah = toIntCell(row, 4);
    ayah.tokenCount = cellInt(row, 5);
    ayah.wordCount = cellInt(row, 6);
    ayah.letterCount = cellInt(row, 7);
    ayah.page = toIntCell(row, 8);
    ayah.text = json::toString(row[9], "ayah row element 9");
    return ayah;
}

RiwayaData::RiwayaData(std::vector<QuranAyah> ayahs, RiwayaCatalogEntry riwaya)
    : m_riwaya(std::move(riwaya)), m_ayahs(std::move(ayahs))
{
    // The parameter was moved from, so the member is read; if a reference repeats, its last
    // position wins.
    m_indexByRef.reserve(m_ayahs.size());
    for (std::size_t i = 0; i < m_ayahs.size(); ++i)
        m_indexByRef.insert_or_assign(m_ayahs[i].ref, static_cast<int>(i));
}

int RiwayaData::indexOf(const AyahRef &ref) const
{
    auto it = m_indexByRef.find(ref);
    if (it == m_indexByRef.end())
        throw ArgumentError("Ayah is not in this riwaya: " + ref.key());
    return it->second;
}

bool RiwayaData::contains(const AyahRef &ref) const
{
    return m_indexByRef.contains(ref);
}

} // namespace nivora
