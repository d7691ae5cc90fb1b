/*
 * Loads gzip-compressed JSON from a content directory and joins two documents into one payload
 * object. Each file is read whole into memory, inflated, checked for nesting depth and only then
 * parsed. Failures on that path surface as std::runtime_error.
 */
#include "support/content_payload.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

#include <zlib.h>

namespace nivora::test {

namespace {

std::string readBinary(const std::filesystem::path &path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("Cannot read " + path.string());
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

Json readGzippedJson(const std::filesystem::path &path)
{
    const std::string text = gunzip(readBinary(path));
    // Runs before the parse, so text nested too deeply is rejected without reaching the parser.
    if (json::nestsTooDeeply(text))
        throw std::runtime_error("Not a JSON document: " + path.string() + ": " + json::nestedTooDeeplyReason());
    try {
        return Json::parse(text);
    } catch (const nlohmann::json::exception &) {
        throw std::runtime_error("Not a JSON document: " + path.string());
    }
}

} // namespace

std::string gunzip(std::string_view compressed)
{
    z_stream stream{};
    // Adding 16 makes zlib accept only a gzip wrapper, so 16 + 15 = 31 also refuses plain zlib
    // data.
    if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK)
        throw std::runtime_error("Cannot start gzip decompression");
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(compressed.data()));
    stream.avail_in = static_cast<uInt>(compressed.size());
    std::string output;
    char buffer[1 << 16];
    int status = Z_OK;
    while (status == Z_OK) {
        stream.next_out = reinterpret_cast<Bytef *>(buffer);
        stream.avail_out = sizeof buffer;
        status = inflate(&stream, Z_NO_FLUSH);
        // Truncated or empty input ends here too: with nothing left to read, inflate reports
        // Z_BUF_ERROR.
        if (status != Z_OK && status != Z_STREAM_END)
            break;
        // avail_out is the unused space, so 65536 - 65000 appends 536 bytes.
        output.append(buffer, sizeof buffer - stream.avail_out);
    }
    inflateEnd(&stream);
    if (status != Z_STREAM_END)
        throw std::runtime_error("Not gzip data");
    return output;
}

Json contentPayload(const std::filesystem::path &quranDirectory, const std::string &riwayaCode)
{
    Json payload = Json::object();
    payload["common"] = readGzippedJson(quranDirectory / "common.json.gz");
    // A code of "x" selects riwaya_x.json.gz.
    payload["riwaya"] = readGzippedJson(quranDirectory / ("riwaya_" + riwayaCode + ".json.gz"));
    return payload;
}

std::filesystem::path bundledQuranDirectory()
{
    return std::filesystem::path(NIVORA_SOURCE_DIR) / "assets" / "quran";
}

} // namespace nivora::test
