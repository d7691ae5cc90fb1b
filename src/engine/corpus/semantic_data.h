#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/documents/ayah_ref.h"
#include "engine/enumerations.h"
#include "engine/json_access.h"

namespace nivora {

// One curated semantic link across the end of verse `after`.
struct BoundaryLink {
    AyahRef after;
    AyahRef next;
    std::string relationKind;
    std::string tier;
    std::string source;
    std::string reasonCode;
    std::optional<std::string> label;
    std::optional<std::string> summary;
    bool blocksBoundary = false;
    double semanticPenalty = 0.0;
    double topicPenalty = 0.0;

    // The plan document's link object, reals rounded to six decimals.
    Json toJson() const;

    friend bool operator==(const BoundaryLink &, const BoundaryLink &) = default;
};

// The curated decision for the end of verse `after`.
struct BoundaryDecisionRecord {
    AyahRef after;
    AyahRef next;
    BoundaryDecisionStatus boundaryStatus = BoundaryDecisionStatus::acceptable;
    std::optional<std::int64_t> topicBlockId;
    std::string decisionReason;
    double confidence = 0.0;
    double lexicalSimilarity = 0.0;
    std::string sharedTerms;
    std::optional<std::string> strongestRelationTier;
    std::optional<std::string> strongestRelationKind;

    Json toJson() const;

    friend bool operator==(const BoundaryDecisionRecord &, const BoundaryDecisionRecord &) = default;
};

// The semantic boundary data of the corpus, keyed by verse key.
class SemanticData {
public:
    // Reads the "semantic" object: "links", "decisions" and the count tables
    // "sentence", "construction", "relation", "coverage" (all required).
    static SemanticData fromJson(const Json &object);

    const BoundaryDecisionRecord *boundaryDecisionFor(const AyahRef &ref) const;
    // The links recorded after `ref` in row order; empty when there are none.
    const std::vector<BoundaryLink> &boundaryLinksFor(const AyahRef &ref) const;
    std::int64_t coverageCount(const AyahRef &ref) const;

    const std::unordered_map<std::string, BoundaryDecisionRecord> &decisions() const { return m_decisions; }
    const std::unordered_map<std::string, std::vector<BoundaryLink>> &links() const { return m_links; }
    const std::unordered_map<std::string, std::int64_t> &coverage() const { return m_coverage; }

private:
    std::unordered_map<std::string, std::int64_t> m_coverage;
    std::unordered_map<std::string, std::vector<BoundaryLink>> m_links;
    std::unordered_map<std::string, BoundaryDecisionRecord> m_decisions;
};

} // namespace nivora
