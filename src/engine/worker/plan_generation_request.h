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

// One plan generation job. The executor hands it to its worker thread as it
// is (the payload documents are shared and never change); as a document it
// is the text entry's input (generatePlanWorker, nivora-plan).
struct PlanGenerationRequest {
    // The members of the request document, in the order they are written.
    static constexpr const char *kAssetsMember = "assets";
    static constexpr const char *kRiwayaCodeMember = "riwaya_code";
    static constexpr const char *kLevelsMember = "levels";
    static constexpr const char *kSettingsMember = "settings";
    static constexpr const char *kRangeMember = "range";

    GenerationPayload assets;
    std::string riwayaCode;
    std::vector<int> levels;
    PlanSettings settings;
    QuranRange range;

    // Reads a request document, taking its payload over without copying it.
    // Level factors are truncated to integers. The payload's documents are
    // read only when the plan is generated.
    static PlanGenerationRequest fromJson(Json document);
    // The request document: "assets", "riwaya_code", "levels", "settings",
    // "range", in that order.
    Json toJson() const;
    // The same document as JSON text, written straight from the shared
    // payload documents (equal to toJson().dump()).
    std::string toJsonText() const;

private:
    // Every member but the payload, in order.
    Json membersAfterAssets() const;
};

} // namespace nivora
