#pragma once

#include <string>
#include <string_view>

#include "engine/division/cancellation.h"
#include "engine/json_access.h"
#include "engine/documents/plan.h"
#include "engine/worker/plan_generation_request.h"

namespace nivora {

// A generated plan in both forms: its document (as it is saved) and the
// decoded plan.
struct GeneratedPlan {
    Json document;
    NivoraPlan plan;
};

// Plan generation: builds the corpus straight from the request's shared
// payload documents and divides it. It only reads the request, so it may run
// on any thread. With a cancellation it stops between divisions with
// CancelledError once a stop was requested. Failures propagate as the
// engine's exceptions (ArgumentError, StateError, FormatError, ...).
GeneratedPlan generatePlan(const PlanGenerationRequest &request, const Cancellation *cancellation = nullptr);

// The text entry of plan generation, for nivora-plan and the tests: a
// generation request document as JSON text in, the generated plan document
// as JSON text out.
std::string generatePlanWorker(std::string_view requestText);

} // namespace nivora
