#pragma once

#include <cstddef>

#include "domain/saved_plan.h"

namespace nivora {

// The number of sections a plan card counts progress in; none for a plan
// whose document cannot be read.
inline std::size_t leafSectionCount(const SavedPlan &plan)
{
    try {
        return plan.leafSectionCount();
    } catch (...) {
        return 0;
    }
}

} // namespace nivora
