#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/documents/ayah_ref.h"
#include "engine/documents/boundary_score.h"
#include "engine/documents/riwaya_info.h"
#include "engine/enumerations.h"
#include "engine/json_access.h"
#include "engine/utc_time.h"

namespace nivora {

// One section of one level of a plan.
struct NivoraSegment {
    std::string level;
    int index = 0;                       // from 1 within its level
    AyahRef start;
    AyahRef end;
    std::int64_t quantityCount = 0;      // counted from countStart to end
    double targetQuantityCount = 0.0;
    double deviation = 0.0;
    double searchTolerance = 0.0;
    BoundaryScore endBoundaryScore;
    std::optional<std::string> parentLevel;
    std::optional<std::int64_t> parentIndex;
    bool unsupportedInV1 = false;
    std::optional<AyahRef> displayStart; // none means start
    std::optional<AyahRef> countStart;   // none means start
    std::int64_t excludedPrefixQuantityCount = 0;
    std::optional<std::string> selectionReason;

    AyahRef effectiveDisplayStart() const { return displayStart.value_or(start); }
    AyahRef effectiveCountStart() const { return countStart.value_or(start); }

    Json toJson() const;

    friend bool operator==(const NivoraSegment &, const NivoraSegment &) = default;
};

struct RangeEndpointAdjustment {
    AyahRef requested;
    AyahRef effective;
    RangeEndpointDirection direction = RangeEndpointDirection::unchanged;
    std::string reason;
    std::string boundaryStatus;

    bool changed() const { return effective != requested; }
    Json toJson() const;

    friend bool operator==(const RangeEndpointAdjustment &, const RangeEndpointAdjustment &) = default;
};

struct RangeAdjustmentResult {
    QuranRange requestedRange;
    QuranRange effectiveRange;
    RangeAdjustmentMode mode = RangeAdjustmentMode::exact;
    RangeMinimumStatus minimumStatus = RangeMinimumStatus::acceptable;
    RangeEndpointAdjustment start;
    RangeEndpointAdjustment end;

    bool changed() const { return effectiveRange != requestedRange; }
    Json toJson() const;

    friend bool operator==(const RangeAdjustmentResult &, const RangeAdjustmentResult &) = default;
};

// Level name with its sections, in section order.
using PlanLevel = std::pair<std::string, std::vector<NivoraSegment>>;

// A generated division: every level's sections, outermost level first.
struct NivoraPlan {
    static constexpr int kSchemaVersion = 10;

    int schemaVersion = kSchemaVersion;
    UtcTime generatedAt{};
    RiwayaInfo riwaya;
    std::string db = "asset:quran-v1";
    Json settings = Json::object(); // the engine settings used, kept raw
    std::vector<PlanLevel> levels;
    QuantityMetric quantityMetric = QuantityMetric::tokens;
    std::optional<QuranRange> requestedRange;
    std::optional<QuranRange> effectiveRange;
    std::optional<RangeAdjustmentResult> rangeAdjustment;
    std::optional<std::string> countingPolicy;
    std::optional<QuranRange> excludedPrefix;
    std::int64_t excludedPrefixQuantityCount = 0;

    // The sections of `levelName`, or nullptr when the plan has no such level.
    const std::vector<NivoraSegment> *level(std::string_view levelName) const;

    Json toJson() const;

    friend bool operator==(const NivoraPlan &, const NivoraPlan &) = default;
};

} // namespace nivora
