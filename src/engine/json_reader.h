#pragma once

// A fast reader of JSON text into Json documents. Start-up reads several
// megabytes of content documents, where nlohmann/json's own parser spends
// most of its time in its character-at-a-time lexer.

#include <optional>
#include <string_view>

#include "engine/json_access.h"

namespace nivora::json {

// The document nlohmann/json's parser makes of `text` (the same values, the
// same number kinds, the same member order), or nullopt for every text the
// reader declines: malformed text, repeated member names, integers beyond
// 64 bits, numbers that are not finite doubles, a byte order mark, a NUL
// byte after the value, nesting deeper than json_lexing::kMaxNestingDepth
// levels. Callers then ask the library's parser, so that what it accepts,
// how it reads the rare cases and its error messages stay the library's;
// json::parse first refuses text nested too deeply for that parser.
std::optional<Json> readDocument(std::string_view text);

} // namespace nivora::json
