/*
 * Validates and decodes a narration's text document. decodeRiwaya first runs validateRiwayaJson,
 * which goes through the header, the rows and then the endpoints with page coverage, and only
 * afterwards builds QuranAyah objects. The order matters, because later steps index the array and
 * its cells without testing again what earlier steps established.
 */
#include "data/content/riwaya_text.h"

#include <algorithm>
#include <vector>

#include "engine/errors.h"

namespace nivora {

namespace {

bool headerIsComplete(const std::string &code, const Json &object, qint64 expectedAyahCount)
{
    if (!object.is_object() || !json::numberEquals(object, "schema_version", 1))
        return false;
    const Json *pageCount = json::find(object, "page_count");
    if (!pageCount || !pageCount->is_number() || json::toInt(*pageCount, "page_count") != 604)
        return false;
    const Json *riwaya = json::find(object, "riwaya");
    if (!riwaya || !riwaya->is_object())
        return false;
    const Json *riwayaCode = json::find(*riwaya, "code");
    if (!riwayaCode || *riwayaCode != code)
        return false;
    // The declared count and the real array length must both match: with 6236 expected, a document
    // that declares 6236 but holds 6235 rows is refused.
    const Json *ayahs = json::find(object, "ayahs");
    return ayahs && ayahs->is_array() && json::numberEquals(object, "ayah_count", static_cast<double>(expectedAyahCount))
        && static_cast<qint64>(ayahs->size()) == expectedAyahCount;
}

} // namespace

void validateRiwayaJson(const RiwayaCatalogEntry &entry, const Json &object, qint64 expectedAyahCount)
{
    const std::string &code = entry.code;
    if (!headerIsComplete(code, object, expectedAyahCount))
        throw FormatError("Riwaya asset is incomplete: " + code);

    // A const lookup with [] needs the key to exist, which headerIsComplete has just ensured.
    const Json &rows = object["ayahs"];
    // Slot 0 stays unused so that pages 1 to 604 index the vector directly.
    std::vector<bool> pagesSeen(605, false);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const Json &row = rows[i];
        // The size test comes before the cells are indexed, and each type test before its get.
        // Cell 2 must equal the row's zero-based position, so a dropped, repeated or swapped row
        // is caught at the first index that disagrees.
        const bool wellFormed = row.is_array() && row.size() >= 10 && json::isInteger(row[0]) && json::isInteger(row[1])
            && json::isInteger(row[2]) && row[2].get<qint64>() == static_cast<qint64>(i) && json::isInteger(row[8])
            && row[9].is_string() && !row[9].get_ref<const std::string &>().empty();
        if (!wellFormed)
            throw FormatError("Riwaya asset has an invalid ayah at " + std::to_string(i) + ": " + code);
        const qint64 surah = row[0].get<qint64>();
        const qint64 ayah = row[1].get<qint64>();
        const qint64 page = row[8].get<qint64>();
        // The page bounds must hold before the write to pagesSeen, whose [] does not check: page
        // 605 would land past the end.
        if (surah < 1 || surah > 114 || ayah < 1 || page < 1 || page > 604)
            throw FormatError("Riwaya asset has an out-of-range ayah at " + std::to_string(i) + ": " + code);
        pagesSeen[static_cast<std::size_t>(page)] = true;
    }

    const auto endpointsAreComplete = [&] {
        // With an expected count of 0 an empty array passes the header check, and front() and
        // back() are undefined on it.
        if (rows.empty())
            return false;
        const Json &first = rows.front();
        const Json &last = rows.back();
        if (first[0] != 1 || first[1] != 1 || first[8] != 1)
            return false;
        if (last[0] != 114 || (last[1] != 6 && last[1] != 7) || last[8] != 604)
            return false;
        // Counts from slot 1, so 604 means that every page has at least one row; a single gap
        // gives 603.
        return std::count(pagesSeen.begin() + 1, pagesSeen.end(), true) == 604;
    };
    if (!endpointsAreComplete())
        throw FormatError("Riwaya asset endpoints are incomplete: " + code);
}

RiwayaData decodeRiwaya(const RiwayaCatalogEntry &entry, const Json &object, qint64 expectedAyahCount)
{
    validateRiwayaJson(entry, object, expectedAyahCount);
    std::vector<QuranAyah> ayahs;
    ayahs.reserve(object["ayahs"].size());
    for (const Json &row : object["ayahs"])
        ayahs.push_back(QuranAyah::fromCompact(row));
    return RiwayaData(std::move(ayahs), entry);
}

} // namespace nivora
