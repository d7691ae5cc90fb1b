#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "engine/corpus/semantic_data.h"
#include "engine/documents/riwaya_info.h"
#include "engine/json_access.h"

namespace nivora {

// One narration of the catalog in the common data.
struct RiwayaCatalogEntry {
    std::int64_t id = 0;
    std::string code;
    std::string nameAr;
    std::string qiraaCode;
    std::string qiraaNameAr;
    bool hasFullText = false;
    std::int64_t adadTypeId = 0;
    std::string adadCode;
    std::string adadNameAr;

    // Every member is required.
    static RiwayaCatalogEntry fromJson(const Json &object);
    Json toJson() const;
    RiwayaInfo toEngineInfo() const;

    friend bool operator==(const RiwayaCatalogEntry &, const RiwayaCatalogEntry &) = default;
};

struct SurahInfo {
    int surahNumber = 0;
    std::string nameAr;
    std::string nameEn;
    std::string revelationPlaceAr;
    std::string revelationPlaceEn;

    // "transliteration" must be present as a string and is not kept.
    static SurahInfo fromJson(const Json &object);
};

// A mushaf page row. Only checked, never kept: the page of each verse comes
// from the narration text.
struct MushafPageInfo {
    static void fromCompact(const Json &row);
};

// What all narrations share: catalog, surahs, common boundary keys and the
// semantic boundary data, plus the document as it was read so that it can be
// handed on unchanged.
class QuranCommonData {
public:
    // Fails with "The bundled Quran asset is incomplete." unless there are
    // 20 catalog entries, 604 pages and 114 surahs.
    static QuranCommonData fromJson(std::shared_ptr<const Json> object);
    static QuranCommonData fromJson(const Json &object);

    const std::vector<RiwayaCatalogEntry> &catalog() const { return m_catalog; }
    const std::vector<SurahInfo> &surahs() const { return m_surahs; }
    const std::unordered_set<std::string> &commonBoundaryKeys() const { return m_commonBoundaryKeys; }
    const SemanticData &semantic() const { return *m_semantic; }
    const std::shared_ptr<const Json> &raw() const { return m_raw; }

    // The first catalog entry with `code`; a StateError when there is none.
    const RiwayaCatalogEntry &riwaya(std::string_view code) const;

private:
    std::vector<RiwayaCatalogEntry> m_catalog;
    std::vector<SurahInfo> m_surahs;
    std::unordered_set<std::string> m_commonBoundaryKeys;
    std::shared_ptr<const SemanticData> m_semantic;
    std::shared_ptr<const Json> m_raw;
};

inline constexpr std::size_t kCatalogEntryCount = 20;
inline constexpr std::size_t kSurahCount = 114;
inline constexpr std::size_t kMushafPageCount = 604;

} // namespace nivora
