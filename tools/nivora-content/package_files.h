#pragma once

// Files and digests of the content package.

#include <filesystem>
#include <string>
#include <string_view>

namespace nivora::content {

// Lower-case hexadecimal SHA-256 of `bytes`.
std::string sha256Hex(std::string_view bytes);

std::string readFileBytes(const std::filesystem::path &path);
// Writes `bytes` to `path`, creating its folder, through a temporary file that
// is renamed into place.
void writeFileBytes(const std::filesystem::path &path, std::string_view bytes);

} // namespace nivora::content
