#pragma once

#include <memory>

#include "engine/corpus/common_data.h"
#include "engine/corpus/riwaya_data.h"
#include "engine/documents/baseline_division.h"
#include "engine/documents/plan.h"

namespace nivora::test {

// The content package of the repository (assets/quran), decoded once per
// test program: the real Hafs text, common data, baseline and default plan.
struct RealContent {
    std::shared_ptr<const QuranCommonData> common;
    std::shared_ptr<const RiwayaData> hafs;
    std::shared_ptr<const BaselineDivision> baseline;
    std::shared_ptr<const NivoraPlan> defaultPlan;
};

const RealContent &realContent();

// A narration made of the given verses of the real Hafs text (its first
// `count` verses, positions renumbered), for small cases.
std::shared_ptr<const RiwayaData> hafsPrefix(int count);

} // namespace nivora::test
