#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "data/content/reader_division.h"
#include "domain/reader_modes.h"
#include "engine/corpus/common_data.h"
#include "engine/corpus/riwaya_data.h"
#include "engine/documents/baseline_division.h"
#include "engine/documents/plan.h"
#include "services/reader/reader_unit.h"

namespace nivora {

// Turns a narration's verse list and one source of limits into the reader's
// units, in text order. Pure functions of their arguments; they fail as a
// whole (content that contradicts itself) and never return part of a list.
// An empty list means "nothing to show", not a failure.
class ReaderUnitBuilder {
public:
    ReaderUnitBuilder() = delete;

    // One unit per mushaf page, labelled with the page number.
    static std::vector<ReaderUnit> pages(const std::shared_ptr<const RiwayaData> &riwaya);

    // One unit per surah, labelled with its Arabic name from `common`.
    static std::vector<ReaderUnit> surahs(const std::shared_ptr<const RiwayaData> &riwaya,
                                          const QuranCommonData &common);

    // The ranges of a complete division, `groupSize` consecutive ranges to a
    // unit. A division with only a documented count gives no units.
    static std::vector<ReaderUnit> fromDivision(const std::shared_ptr<const RiwayaData> &riwaya,
                                                const ReaderDivision &division, int groupSize = 1);

    // The seven groups of surahs of the companions' division (1-4, 5-9,
    // 10-16, 17-25, 26-36, 37-49, 50-114); empty when the text lacks one of
    // the closing surahs.
    static std::vector<ReaderUnit> companionsDivision(const std::shared_ptr<const RiwayaData> &riwaya);

    // The units of one level of the baseline, each ending at its end
    // reference; verses after the last end belong to no unit.
    static std::vector<ReaderUnit> fromBaseline(const std::shared_ptr<const RiwayaData> &riwaya,
                                                const BaselineDivision &baseline, ReaderGranularity granularity);

    // The sections of one level of a plan: the level at `levelIndex` when
    // given, else the level named by `granularity`. Half and quarter hizbs
    // are made of eighths when the plan has only those.
    static std::vector<ReaderUnit> fromPlan(const std::shared_ptr<const RiwayaData> &riwaya, const NivoraPlan &plan,
                                            std::optional<ReaderGranularity> granularity = std::nullopt,
                                            std::optional<int> levelIndex = std::nullopt);
};

} // namespace nivora
