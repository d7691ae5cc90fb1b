#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/documents/ayah_ref.h"
#include "engine/documents/plan_settings.h"
#include "engine/json_access.h"
#include "engine/worker/generation_payload.h"

namespace nivora {

// Builds a payload from a payload object {"common": ..., "riwaya": ...},
// taking the two members over without copying them; a missing member stays
// empty.
GenerationPayload generationPayloadFromJson(Json payload);
// The payload object; an empty document is written as null.
Json generationPayloadToJson(const GenerationPayload &payload);

// One plan generation job, as the executor sends it to the worker.
struct PlanGenerationRequest {
    GenerationPayload assets;
    std::string riwayaCode;
    std::vector<int> levels;
    PlanSettings settings;
    QuranRange range;

    // The request document: "assets", "riwaya_code", "levels", "settings",
    // "range", in that order.
    Json toJson() const;
    // The same document as JSON text, written straight from the shared
    // payload documents (equal to toJson().dump()).
    std::string toJsonText() const;
};

} // namespace nivora
