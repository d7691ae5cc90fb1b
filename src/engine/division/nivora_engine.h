#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/corpus/asset_quran_repository.h"
#include "engine/corpus/engine_context.h"
#include "engine/division/cancellation.h"
#include "engine/documents/ayah_ref.h"
#include "engine/documents/engine_settings.h"
#include "engine/documents/plan.h"

namespace nivora {

// The division engine: from a corpus, engine settings with level factors, a
// narration code and a requested range, a complete multi-level plan.
class NivoraEngine {
public:
    NivoraEngine(AssetQuranRepository assets, EngineSettings settings);

    const AssetQuranRepository &assets() const { return m_assets; }
    const EngineSettings &settings() const { return m_settings; }

    // Deterministic except for the plan's generation time. Fails, before any
    // work, with the failures of EngineSettings::checkRanges (the levels and
    // the ranges of the settings), then with the failures of range resolution
    // and range division. With a cancellation, checks it between divisions
    // and fails with CancelledError once a stop was requested.
    NivoraPlan generateHierarchy(const QuranRange &range, std::string_view riwayaCode,
                                 const Cancellation *cancellation = nullptr) const;

private:
    AssetQuranRepository m_assets;
    EngineSettings m_settings;
};

// The same generation in a context already loaded, with its own settings:
// what the engine does after loading its context, with the same failures
// after the loading. The context keeps what it worked out.
NivoraPlan generateHierarchyIn(EngineContext &context, const QuranRange &range,
                               const Cancellation *cancellation = nullptr);

// "juz", "hizb", "eighth_hizb" / "quarter_hizb" for the traditional factor
// lists, otherwise "level_1", "level_2", ...
std::vector<std::string> levelNames(const std::vector<int> &levels);

// Prime factors in ascending order with repetition; [1] for 1. An
// ArgumentError "Must be positive" (level factor) below 1.
std::vector<std::int64_t> primeFactors(std::int64_t value);

} // namespace nivora
