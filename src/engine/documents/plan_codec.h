#pragma once

#include <string>
#include <string_view>

#include "engine/documents/plan.h"
#include "engine/json_access.h"

namespace nivora {

// The one reader and writer of plan documents. Reads schema versions 8 to 10
// with the defaults older plans need; writes version 10.
class NivoraPlanCodec {
public:
    static std::string encode(const NivoraPlan &plan);
    // The text must hold a JSON object.
    static NivoraPlan decode(std::string_view text);
    static NivoraPlan fromJson(const Json &object);
};

} // namespace nivora
