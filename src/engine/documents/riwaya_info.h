#pragma once

#include <cstdint>
#include <string>

#include "engine/json_access.h"

namespace nivora {

// The narration that ships with the application; the bundled plans and the
// reader modes tied to one narration are made for it.
inline constexpr char kHafsCode[] = "hafs";

// The narration descriptor carried by plan documents and given to the engine.
struct RiwayaInfo {
    std::int64_t id = 0;
    std::string code;
    std::string nameAr;
    bool hasFullText = false;
    std::int64_t adadTypeId = 1;
    std::string adadCode;
    std::string adadNameAr;

    Json toJson() const;
    // Reads a plan's "riwaya" object: "id" and "code" are required, the rest
    // take defaults derived from the code and the counting system id.
    static RiwayaInfo fromJson(const Json &object);

    friend bool operator==(const RiwayaInfo &, const RiwayaInfo &) = default;
};

} // namespace nivora
