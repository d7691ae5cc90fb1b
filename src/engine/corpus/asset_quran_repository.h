#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/corpus/common_data.h"
#include "engine/corpus/riwaya_data.h"
#include "engine/documents/ayah_ref.h"
#include "engine/documents/riwaya_info.h"
#include "engine/enumerations.h"
#include "engine/worker/generation_payload.h"
#include "engine/json_access.h"

namespace nivora {

// The engine's working record of one verse for one quantity metric.
struct AyahUnit {
    AyahRef ref;
    int index = 0;
    int boundaryAyah = 0;
    std::int64_t quantity = 0;
    std::string text;

    // "<surah>:<boundaryAyah>", looked up in the common boundary keys.
    std::string boundaryKey() const;
};

// The corpus of one generation job: the common data and one narration text,
// read from the generation payload ({"common": ..., "riwaya": ...}).
class AssetQuranRepository {
public:
    AssetQuranRepository(QuranCommonData common, RiwayaData riwaya);

    static AssetQuranRepository fromPayload(const Json &payload);
    // Takes the payload over: the common data keeps its raw document
    // without a copy.
    static AssetQuranRepository fromPayload(Json &&payload);
    // Reads the payload's shared documents in place: the common data keeps
    // its document, shared with the caller. A missing document fails as a
    // missing member.
    static AssetQuranRepository fromPayload(const GenerationPayload &payload);

    const QuranCommonData &common() const { return m_common; }
    const RiwayaData &riwayaData() const { return m_riwaya; }

    // The loaded narration's descriptor; an ArgumentError
    // "Riwaya is not loaded: <code>" for any other code.
    RiwayaInfo getRiwaya(std::string_view code) const;
    // One unit per verse in reading order, with the quantity of `metric`.
    std::vector<AyahUnit> loadAyahs(std::string_view code, QuantityMetric metric) const;

private:
    QuranCommonData m_common;
    RiwayaData m_riwaya;
};

} // namespace nivora
