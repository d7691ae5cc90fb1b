/*
 * Finds the fixtures' folders below the root given by NIVORA_SOURCE_DIR, and reads files whole in
 * binary mode, so that their bytes reach a test without newline conversion.
 */
#include "support/test_paths.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace nivora::test {

std::filesystem::path sourceDir()
{
    return NIVORA_SOURCE_DIR;
}

std::filesystem::path contentSourcesDir()
{
    return sourceDir() / "content-sources";
}

std::string readFile(const std::filesystem::path &path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path.string());
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

} // namespace nivora::test
