#pragma once

// A small, strict reader for the data literals of TypeScript list files:
//
//   export const Name: Type = [ ... ] as const
//
// The literal may hold numbers (integers, optionally negative), double-quoted
// strings, true, false and nested arrays, with trailing commas and // or /* */
// comments. Anything else is refused, so a change in the upstream file fails
// the build instead of being read wrongly.

#include <string_view>

#include "engine/json_access.h"

namespace nivora::content {

// The array literal assigned to the exported constant `name`, as JSON. Fails
// with a FormatError naming the constant and the offset when it is missing,
// appears twice, or holds anything the reader does not accept.
Json readTsConstArray(std::string_view source, std::string_view name);

} // namespace nivora::content
