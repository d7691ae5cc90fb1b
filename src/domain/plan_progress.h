#pragma once

#include <cstddef>
#include <set>

#include "engine/json_access.h"

namespace nivora {

// Which leaf sections of a plan are done, and the one to read next. A
// default-constructed value is the empty progress.
struct PlanProgress {
    int currentIndex = 0;
    std::set<int> completedIndexes{};

    // Completed indexes over `total`; 0.0 when total is 0.
    double ratio(std::size_t total) const;

    Json toJson() const;
    // Both members are optional; repeated indexes collapse.
    static PlanProgress fromJson(const Json &object);

    friend bool operator==(const PlanProgress &, const PlanProgress &) = default;
};

} // namespace nivora
