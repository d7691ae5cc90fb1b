#include "engine/worker/plan_worker.h"

#include <limits>

#include "engine/corpus/asset_quran_repository.h"
#include "engine/division/nivora_engine.h"
#include "engine/documents/engine_settings.h"
#include "engine/documents/plan_codec.h"
#include "engine/documents/plan_settings.h"

namespace nivora {

namespace {

// Level factors are truncated to integers; a value beyond the range of a
// level factor is pinned to that range instead of wrapping around, so that
// it fails as too small or too large rather than turning into another factor.
int levelFactor(const Json &value)
{
    const std::int64_t factor = json::toInt(value, "levels element");
    if (factor < std::numeric_limits<int>::min())
        return std::numeric_limits<int>::min();
    if (factor > std::numeric_limits<int>::max())
        return std::numeric_limits<int>::max();
    return static_cast<int>(factor);
}

} // namespace

std::string generatePlanWorker(std::string_view requestText)
{
    Json request = json::parseObject(requestText, "plan generation request");

    Json *assets = request.contains("assets") ? &request["assets"] : nullptr;
    AssetQuranRepository repository = AssetQuranRepository::fromPayload(assets ? std::move(*assets) : Json());

    const PlanSettings settings = PlanSettings::fromJson(json::requireObject(request, "settings"));
    std::vector<int> levels;
    for (const Json &value : json::requireArray(request, "levels"))
        levels.push_back(levelFactor(value));
    EngineSettings engineSettings = settings.toEngineSettings(std::move(levels));

    const NivoraEngine engine(std::move(repository), std::move(engineSettings));
    const std::string code = json::requireString(request, "riwaya_code");
    const QuranRange range = QuranRange::fromJson(json::requireObject(request, "range"));
    return NivoraPlanCodec::encode(engine.generateHierarchy(range, code));
}

} // namespace nivora
