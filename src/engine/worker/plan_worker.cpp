/*
 * Generates a division plan from a request, given either as an object or as JSON text. The text
 * entry only parses and serialises around generatePlan, which turns the settings into an engine,
 * runs it once and returns the plan in both forms.
 */
#include "engine/worker/plan_worker.h"

#include <limits>

#include "engine/corpus/asset_quran_repository.h"
#include "engine/division/nivora_engine.h"
#include "engine/documents/engine_settings.h"
#include "engine/documents/plan_codec.h"
#include "engine/documents/plan_settings.h"

namespace nivora {

GeneratedPlan generatePlan(const PlanGenerationRequest &request, const Cancellation *cancellation)
{
    // The levels and the settings are checked before the payload is read.
    EngineSettings engineSettings = request.settings.toEngineSettings(request.levels);
    engineSettings.checkRanges();
    AssetQuranRepository repository = AssetQuranRepository::fromPayload(request.assets);
    // Both are moved into the engine, so the range check has to come before this line.
    const NivoraEngine engine(std::move(repository), std::move(engineSettings));
    GeneratedPlan generated;
    generated.plan = engine.generateHierarchy(request.range, request.riwayaCode, cancellation);
    generated.document = generated.plan.toJson();
    return generated;
}

std::string generatePlanWorker(std::string_view requestText)
{
    const PlanGenerationRequest request
        = PlanGenerationRequest::fromJson(json::parseObject(requestText, "plan generation request"));
    return generatePlan(request).document.dump();
}

} // namespace nivora
