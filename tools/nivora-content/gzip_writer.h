#pragma once

// gzip (RFC 1952) written the same way every time: no file name, modification
// time 0, best compression, operating-system byte 255 ("unknown"). With the
// same zlib the same input always gives the same bytes.

#include <string>
#include <string_view>

namespace nivora::content {

std::string gzipDeterministic(std::string_view data);
// Decompresses one gzip member; a damaged stream is a FormatError.
std::string gunzip(std::string_view compressed);

} // namespace nivora::content
