#pragma once

// The parts of the content package that the division engine computes: the
// eighths of a hizb of the baseline, the default plan and the ready plans.
// They are produced through the engine's worker entry, exactly as the
// application generates plans, from the generation payload of the package
// being built.

#include <string>
#include <vector>

#include "engine/json_access.h"

namespace nivora::content {

// A ready plan of the package.
struct ReadyPlanDefinition {
    std::string id;
    std::string nameAr;
    std::string nameEn;
    std::string type;  // "khatma" or "prayer"
    int days = 0;
    int sessionsPerDay = 0;

    std::string asset() const { return "quran/ready_plan_" + id + ".json.gz"; }
    int expectedSegments() const { return days * sessionsPerDay; }
};

const std::vector<ReadyPlanDefinition> &readyPlanDefinitions();

// Fixed "generated_at" of the shipped plans, so that they rebuild to the same
// bytes.
inline constexpr const char *kShippedPlanTime = "2026-01-01T00:00:00.000Z";

struct EngineOutputs {
    bool available = false;           // false when the engine's worker entry is not built
    std::vector<int> eighthEndIndexes; // 480 verse indexes, in order
    int eighthsFromPreferred = 0;     // halvings found with the default settings
    int eighthsFromAcceptable = 0;    // ... with acceptable ends allowed
    int eighthsFromFallback = 0;      // ... with the policy fallback
    int eighthsFromOpenPolicy = 0;    // ... with every end allowed (the quarter's own end is forbidden)
    Json defaultPlan;                 // plan documents with the fixed time
    std::vector<Json> readyPlans;     // in the order of readyPlanDefinitions()
};

// `payload` is the generation payload {"common": ..., "riwaya": ...};
// `quarterEndIndexes` the 240 verse indexes at which the quarters end.
EngineOutputs buildEngineOutputs(const Json &payload, const std::vector<int> &quarterEndIndexes);

} // namespace nivora::content
