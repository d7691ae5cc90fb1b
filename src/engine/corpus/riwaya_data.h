#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/corpus/common_data.h"
#include "engine/documents/ayah_ref.h"
#include "engine/json_access.h"

namespace nivora {

// One verse of a narration text, decoded from its compact row.
struct QuranAyah {
    AyahRef ref;
    int index = 0;
    std::int64_t juz = 0;       // row element 3: carried, not interpreted by the engine
    int boundaryAyah = 0;       // row element 4: the number in the common boundary keys
    std::int64_t tokenCount = 0;
    std::int64_t wordCount = 0;
    std::int64_t letterCount = 0;
    int page = 0;
    std::string text;

    // Reads the first ten elements of a compact row; numbers are truncated.
    static QuranAyah fromCompact(const Json &row);
};

// The verses of one narration in reading order, with a lookup by verse key.
class RiwayaData {
public:
    RiwayaData(std::vector<QuranAyah> ayahs, RiwayaCatalogEntry riwaya);

    const RiwayaCatalogEntry &riwaya() const { return m_riwaya; }
    const std::vector<QuranAyah> &ayahs() const { return m_ayahs; }

    // The position of `ref`; an ArgumentError "Ayah is not in this riwaya: <key>"
    // when the narration has no such verse.
    int indexOf(const AyahRef &ref) const;
    bool contains(const AyahRef &ref) const;

private:
    RiwayaCatalogEntry m_riwaya;
    std::vector<QuranAyah> m_ayahs;
    std::unordered_map<AyahRef, int> m_indexByRef;
};

} // namespace nivora
