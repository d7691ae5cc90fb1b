/*
 * Decodes the document shared by all narrations into typed records and refuses it as a whole when
 * a member has the wrong type or a counted section has the wrong size. QuranCommonData::fromJson
 * drives the work, passing each row to the decoder of its record type and keeping the source
 * document beside the result. Failures leave by exception, so no partly filled object reaches a
 * caller.
 */
#include "engine/corpus/common_data.h"

#include "engine/errors.h"

namespace nivora {

RiwayaCatalogEntry RiwayaCatalogEntry::fromJson(const Json &object)
{
    json::toObject(object, "catalog entry");
    RiwayaCatalogEntry entry;
    entry.id = json::requireInt(object, "id");
    entry.code = json::requireString(object, "code");
    entry.nameAr = json::requireString(object, "name_ar");
    entry.qiraaCode = json::requireString(object, "qiraa_code");
    entry.qiraaNameAr = json::requireString(object, "qiraa_name_ar");
    entry.hasFullText = json::requireBool(object, "has_full_text");
    entry.adadTypeId = json::requireInt(object, "adad_type_id");
    entry.adadCode = json::requireString(object, "adad_code");
    entry.adadNameAr = json::requireString(object, "adad_name_ar");
    return entry;
}

// Writes the same nine keys that fromJson requires, so an entry survives a round trip; a new field
// has to be added to both.
Json RiwayaCatalogEntry::toJson() const
{
    Json object = Json::object();
    object["id"] = id;
    object["code"] = code;
    object["name_ar"] = nameAr;
    object["qiraa_code"] = qiraaCode;
    object["qiraa_name_ar"] = qiraaNameAr;
    object["has_full_text"] = hasFullText;
    object["adad_type_id"] = adadTypeId;
    object["adad_code"] = adadCode;
    object["adad_name_ar"] = adadNameAr;
    return object;
}

RiwayaInfo RiwayaCatalogEntry::toEngineInfo() const
{
    // Filled by position, so this order must follow RiwayaInfo's members; the two qiraa fields are
    // left out.
    return {id, code, nameAr, hasFullText, adadTypeId, adadCode, adadNameAr};
}

SurahInfo SurahInfo::fromJson(const Json &object)
{
    json::toObject(object, "surah record");
    SurahInfo surah;
    surah.surahNumber = static_cast<int>(json::requireInt(object, "surah_number"));
    surah.nameAr = json::requireString(object, "name_ar");
    surah.nameEn = json::requireString(object, "name_en");
    json::requireString(object, "transliteration");
    surah.revelationPlaceAr = json::requireString(object, "revelation_place_ar");
    surah.revelationPlaceEn = json::requireString(object, "revelation_place_en");
    return surah;
}

void MushafPageInfo::fromCompact(const Json &row)
{
    json::toArray(row, "page row");
    // Longer rows pass, and elements past the sixth are not checked.
    if (row.size() < 6)
        throw JsonTypeError("Expected at least 6 elements in a page row");
    for (std::size_t i = 0; i < 6; ++i)
        json::toInt(row[i], "page row element " + std::to_string(i));
}

QuranCommonData QuranCommonData::fromJson(const Json &object)
{
    // Copies the whole document, because the result keeps shared ownership of what it decoded.
    return fromJson(std::make_shared<const Json>(object));
}

QuranCommonData QuranCommonData::fromJson(std::shared_ptr<const Json> raw)
{
    // The pointer must not be null: it is dereferenced before any check.
    const Json &object = json::toObject(*raw, "common data");
    QuranCommonData data;

    const Json &catalog = json::requireArray(object, "catalog");
    data.m_catalog.reserve(catalog.size());
    for (const Json &entry : catalog)
        data.m_catalog.push_back(RiwayaCatalogEntry::fromJson(entry));

    const Json &surahs = json::requireArray(object, "surahs");
    data.m_surahs.reserve(surahs.size());
    for (const Json &surah : surahs)
        data.m_surahs.push_back(SurahInfo::fromJson(surah));

    const Json &pages = json::requireArray(object, "pages");
    for (const Json &page : pages)
        MushafPageInfo::fromCompact(page);

    // Runs after the rows are decoded, so a malformed row is reported by its own error before a
    // wrong count is. Pages are counted in the document because no decoded page is kept.
    if (data.m_catalog.size() != kCatalogEntryCount || pages.size() != kMushafPageCount
        || data.m_surahs.size() != kSurahCount)
        throw FormatError("The bundled Quran asset is incomplete.");

    const Json &keys = json::requireArray(object, "common_boundary_keys");
    data.m_commonBoundaryKeys.reserve(keys.size());
    // A repeated key collapses in the set and is not an error.
    for (const Json &key : keys)
        data.m_commonBoundaryKeys.insert(json::toString(key, "common_boundary_keys element"));

    data.m_semantic = std::make_shared<const SemanticData>(
        SemanticData::fromJson(json::requireObject(object, "semantic")));
    // Moves the pointer, not the document, which still holds what the records drop, such as
    // transliterations and page rows.
    data.m_raw = std::move(raw);
    return data;
}

const RiwayaCatalogEntry &QuranCommonData::riwaya(std::string_view code) const
{
    for (const RiwayaCatalogEntry &entry : m_catalog) {
        if (entry.code == code)
            return entry;
    }
    throw StateError("Riwaya is not in the catalog: " + std::string(code));
}

} // namespace nivora
