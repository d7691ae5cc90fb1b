#pragma once

#include <memory>
#include <string>

#include "engine/json_access.h"

namespace nivora {

// The corpus of a generation request: the common data and one narration
// text, exactly as the content side read and accepted them. The documents
// are shared, never copied; they are only turned into text when a request is
// written for the worker.
struct GenerationPayload {
    std::shared_ptr<const Json> common;
    std::shared_ptr<const Json> riwaya;

    // {"common": ..., "riwaya": ...} as compact JSON text.
    std::string dump() const
    {
        return "{\"common\":" + common->dump() + ",\"riwaya\":" + riwaya->dump() + "}";
    }
};

} // namespace nivora
