#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "engine/json_access.h"

namespace nivora::test {

// The generation payload ({"common": ..., "riwaya": ...}) of a content
// package folder such as assets/quran: its "common.json.gz" and the
// narration text "riwaya_<code>.json.gz", decompressed and parsed. Standard
// C++ and zlib only, so the command-line tools can use it. Fails with a
// std::runtime_error naming the file it cannot read.
Json contentPayload(const std::filesystem::path &quranDirectory, const std::string &riwayaCode);

// The folder of the content package in the source tree.
std::filesystem::path bundledQuranDirectory();

// Decompresses gzip data; a std::runtime_error when it is not gzip.
std::string gunzip(std::string_view compressed);

} // namespace nivora::test
