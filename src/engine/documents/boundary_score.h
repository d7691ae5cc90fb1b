/*
 * Carries the verdict on one possible cut together with the figures and reasons behind it, as
 * plain values that can be compared and written as JSON.
 */
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/corpus/semantic_data.h"
#include "engine/documents/ayah_ref.h"
#include "engine/enumerations.h"
#include "engine/json_access.h"

namespace nivora {

// How good a cut after verse `after` is, and why.
struct BoundaryScore {
    AyahRef after;
    double quality = 0.0;
    double coverage = 0.0;
    // Names are not kept unique here, but JSON output keeps one value per name.
    std::vector<std::pair<std::string, double>> penalties; // in insertion order
    std::vector<std::string> reasons;
    bool allowed = true;
    std::string tier = "clean";
    double semanticPenalty = 0.0;
    double topicPenalty = 0.0;
    double surahEndBonus = 0.0;
    std::vector<BoundaryLink> links;
    BoundaryDecisionStatus boundaryStatus = BoundaryDecisionStatus::acceptable;
    std::string decisionReason = "legacy_score";
    double confidence = 1.0;
    double lexicalSimilarity = 0.0;
    std::optional<std::int64_t> topicBlockId;

    // Depends on `boundaryStatus` alone; `allowed` and `tier` have no say, so changing them does
    // not change this answer.
    bool canDivideHere() const { return canDivideAt(boundaryStatus); }

    Json toJson() const;

    friend bool operator==(const BoundaryScore &, const BoundaryScore &) = default;
};

} // namespace nivora
