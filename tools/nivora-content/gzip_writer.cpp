/*
 * Compresses a byte string into one gzip member and reads such a member back, both in memory and
 * through a 64 KiB buffer. The writer assembles the header and trailer by hand around zlib's raw
 * deflate data, which fixes each header byte, while the reader leaves the parsing of both to zlib.
 */
#include "gzip_writer.h"

#include <zlib.h>

#include "engine/errors.h"

namespace nivora::content {

namespace {

// Lowest byte first, as gzip requires: 0x12345678 is written as 78 56 34 12. Only the low 32 bits
// are used, as uLong may be wider.
void appendLittleEndian32(std::string &out, uLong value)
{
    for (int i = 0; i < 4; ++i)
        out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

} // namespace

std::string gzipDeterministic(std::string_view data)
{
    // Header: magic, deflate, no flags, mtime 0, XFL 2 (best compression),
    // OS 255. The raw deflate stream and the trailer follow.
    std::string out = {'\x1f', '\x8b', '\x08', '\x00', '\x00', '\x00', '\x00', '\x00', '\x02', '\xff'};

    z_stream stream{};
    // Negative window bits select raw deflate; otherwise zlib would add a wrapper of its own
    // inside ours.
    if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 9, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("zlib: deflateInit2 failed");
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.data()));
    stream.avail_in = static_cast<uInt>(data.size());
    std::string buffer(1 << 16, '\0');
    int status = Z_OK;
    do {
        stream.next_out = reinterpret_cast<Bytef *>(buffer.data());
        stream.avail_out = static_cast<uInt>(buffer.size());
        // All input is supplied at once, so Z_FINISH is repeated with a fresh buffer until the
        // stream ends.
        status = deflate(&stream, Z_FINISH);
        if (status == Z_STREAM_ERROR) {
            deflateEnd(&stream);
            throw std::runtime_error("zlib: deflate failed");
        }
        out.append(buffer.data(), buffer.size() - stream.avail_out);
    } while (status != Z_STREAM_END);
    deflateEnd(&stream);

    uLong crc = crc32(0L, Z_NULL, 0);
    crc = crc32(crc, reinterpret_cast<const Bytef *>(data.data()), static_cast<uInt>(data.size()));
    appendLittleEndian32(out, crc);
    // The trailer holds the uncompressed length modulo 2^32, after the CRC of the uncompressed
    // data.
    appendLittleEndian32(out, static_cast<uLong>(data.size() & 0xFFFFFFFFu));
    return out;
}

std::string gunzip(std::string_view compressed)
{
    z_stream stream{};
    // Adding 16 makes zlib expect a gzip wrapper and check its CRC and length.
    if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK)
        throw std::runtime_error("zlib: inflateInit2 failed");
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(compressed.data()));
    stream.avail_in = static_cast<uInt>(compressed.size());
    std::string out;
    std::string buffer(1 << 16, '\0');
    int status = Z_OK;
    do {
        stream.next_out = reinterpret_cast<Bytef *>(buffer.data());
        stream.avail_out = static_cast<uInt>(buffer.size());
        status = inflate(&stream, Z_NO_FLUSH);
        if (status != Z_OK && status != Z_STREAM_END) {
            inflateEnd(&stream);
            throw FormatError("Invalid gzip stream");
        }
        out.append(buffer.data(), buffer.size() - stream.avail_out);
        // Input used up with output room left means the stream stopped early. A full buffer may
        // just hide pending output, so the loop continues.
        if (status == Z_OK && stream.avail_in == 0 && stream.avail_out != 0) {
            inflateEnd(&stream);
            throw FormatError("Truncated gzip stream");
        }
    } while (status != Z_STREAM_END);
    inflateEnd(&stream);
    return out;
}

} // namespace nivora::content
