/*
 * Reads and writes whole files as raw bytes and computes their SHA-256 digests with libsodium.
 * Failures are reported as std::runtime_error or filesystem exceptions, so callers need not test
 * return values.
 */
#include "package_files.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

#include <sodium.h>

namespace nivora::content {

std::string sha256Hex(std::string_view bytes)
{
    // sodium_init returns 1 when the library is already initialised, so only a negative result is
    // a failure and repeated calls are fine.
    if (sodium_init() < 0)
        throw std::runtime_error("libsodium could not be initialised");
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(digest, reinterpret_cast<const unsigned char *>(bytes.data()), bytes.size());
    static constexpr char kHex[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(2 * sizeof digest);
    for (unsigned char byte : digest) {
        hex += kHex[byte >> 4];
        hex += kHex[byte & 0x0F];
    }
    return hex;
}

std::string readFileBytes(const std::filesystem::path &path)
{
    // Binary mode prevents line-ending translation, which would change the digest of the bytes.
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("Cannot read " + path.string());
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

void writeFileBytes(const std::filesystem::path &path, std::string_view bytes)
{
    if (path.has_parent_path())
        std::filesystem::create_directories(path.parent_path());
    std::filesystem::path temporary = path;
    temporary += ".partial";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out)
            throw std::runtime_error("Cannot write " + temporary.string());
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        out.flush();
        if (!out)
            throw std::runtime_error("Cannot write " + temporary.string());
    }
    // The block above has closed the stream by now, and its errors have been checked after the
    // flush. A failed write therefore leaves an existing file at `path` untouched, though the
    // .partial file may remain.
    std::filesystem::rename(temporary, path);
}

} // namespace nivora::content
