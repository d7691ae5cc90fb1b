#pragma once

#include <QtGlobal>

#include "engine/corpus/common_data.h"
#include "engine/corpus/riwaya_data.h"
#include "engine/json_access.h"

namespace nivora {

// Checks a narration text document before use: header, every row, and the
// endpoints (first 1:1 on page 1, last 114:6 or 114:7 on page 604, all 604
// pages present). Fails with the first problem found.
void validateRiwayaJson(const RiwayaCatalogEntry &entry, const Json &object, qint64 expectedAyahCount);

// Validates, then decodes with the catalog entry of the common data.
RiwayaData decodeRiwaya(const RiwayaCatalogEntry &entry, const Json &object, qint64 expectedAyahCount);

} // namespace nivora
