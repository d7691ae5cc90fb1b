#pragma once

#include <functional>
#include <string>
#include <unordered_set>
#include <vector>

#include "engine/corpus/asset_quran_repository.h"
#include "engine/corpus/common_data.h"
#include "engine/corpus/engine_context.h"
#include "engine/corpus/riwaya_data.h"
#include "engine/documents/engine_settings.h"
#include "engine/documents/plan_settings.h"
#include "engine/enumerations.h"
#include "support/sample_corpus.h"

namespace nivora::test {

// The two minimum statuses of a boundary, as the settings tables name them.
inline constexpr auto kAcceptable = RangeMinimumStatus::acceptable;
inline constexpr auto kPreferred = RangeMinimumStatus::preferred;

using SettingsChange = std::function<void(PlanSettings &)>;

// Engine settings from the default plan settings with some fields changed:
// engineSettings([](PlanSettings &s) { s.excludeFatiha = false; }).
inline EngineSettings engineSettings(const SettingsChange &change = {}, std::vector<int> levels = {1})
{
    PlanSettings settings;
    if (change)
        change(settings);
    return settings.toEngineSettings(std::move(levels));
}

// A handmade corpus as the engine's context sees it, read from the corpus's
// documents without the common data around them (which only the
// repository checks). The context refers to the semantic data and keys kept
// alongside.
struct LoadedCorpus {
    LoadedCorpus(const SmallCorpus &corpus, const EngineSettings &settings)
        : semantic(SemanticData::fromJson(corpus.semanticObject())),
          keys(readKeys(corpus.commonBoundaryKeys())),
          context(riwayaOf(corpus), unitsOf(corpus, settings.quantityMetric), semantic, keys, settings)
    {
    }

    static std::unordered_set<std::string> readKeys(const Json &array)
    {
        std::unordered_set<std::string> keys;
        for (const Json &key : array)
            keys.insert(key.get<std::string>());
        return keys;
    }

    static RiwayaInfo riwayaOf(const SmallCorpus &corpus)
    {
        return RiwayaCatalogEntry::fromJson(corpus.riwayaDocument()["riwaya"]).toEngineInfo();
    }

    static std::vector<AyahUnit> unitsOf(const SmallCorpus &corpus, QuantityMetric metric)
    {
        std::vector<AyahUnit> units;
        const Json document = corpus.riwayaDocument();
        for (const Json &row : document["ayahs"]) {
            const QuranAyah ayah = QuranAyah::fromCompact(row);
            const std::int64_t quantity = metric == QuantityMetric::tokens  ? ayah.tokenCount
                                          : metric == QuantityMetric::words ? ayah.wordCount
                                                                            : ayah.letterCount;
            units.push_back({ayah.ref, ayah.index, ayah.boundaryAyah, quantity, ayah.text});
        }
        return units;
    }

    SemanticData semantic;
    std::unordered_set<std::string> keys;
    EngineContext context;
};

// n verses of quantity q each.
inline std::vector<std::int64_t> verses(int n, std::int64_t q = 1)
{
    return std::vector<std::int64_t>(static_cast<std::size_t>(n), q);
}

} // namespace nivora::test
