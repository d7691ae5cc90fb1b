#pragma once

#include <filesystem>
#include <string>

namespace nivora::test {

// The repository's root folder, for fixtures and the content package.
std::filesystem::path sourceDir();
// The pinned sources the content package is built from.
std::filesystem::path contentSourcesDir();
// Reads a whole file; fails the calling test with an exception when it cannot.
std::string readFile(const std::filesystem::path &path);

} // namespace nivora::test
