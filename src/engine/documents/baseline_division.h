#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/documents/ayah_ref.h"
#include "engine/json_access.h"

namespace nivora {

// The traditional division of the default narration: for each level, the
// verses at which its sections end, in order.
class BaselineDivision {
public:
    using Level = std::pair<std::string, std::vector<AyahRef>>;

    static BaselineDivision decode(std::string_view text);
    // Fails with "Baseline has no levels: asset:baseline_hafs" when "levels"
    // is missing or null.
    static BaselineDivision fromJson(const Json &object);

    const std::vector<Level> &levels() const { return m_levels; }
    // The section ends of `name`, or nullptr when there is no such level.
    const std::vector<AyahRef> *level(std::string_view name) const;

private:
    std::vector<Level> m_levels;
};

} // namespace nivora
