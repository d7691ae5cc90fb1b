#include "data/bytes/gzip.h"

#include <memory>
#include <optional>

#include <libdeflate.h>
#include <zlib.h>

#include "engine/errors.h"

namespace nivora {

namespace {

constexpr int kGzipWindowBits = 15 + 16; // zlib: gzip wrapper, largest window

// Ties inflateEnd to scope, so a throw in gunzip still releases zlib's state. Copies are barred
// because both would free that state.
class InflateStream {
public:
    InflateStream()
    {
        if (inflateInit2(&m_stream, kGzipWindowBits) != Z_OK)
            throw FormatError("gzip decoder could not start");
    }
    ~InflateStream() { inflateEnd(&m_stream); }
    InflateStream(const InflateStream &) = delete;
    InflateStream &operator=(const InflateStream &) = delete;

    z_stream *operator->() { return &m_stream; }
    z_stream *get() { return &m_stream; }

private:
    z_stream m_stream{};
};

struct DecompressorFree {
    void operator()(libdeflate_decompressor *decompressor) const { libdeflate_free_decompressor(decompressor); }
};

// Deflate cannot expand data more than about 1032 times (258-byte matches
// coded in two bits), so a trailer claiming more is false.
constexpr qsizetype kDeflateMaximumRatio = 1032;
// Without a caller's bound, a whole-buffer decode is only tried below this.
constexpr qsizetype kUnboundedWholeBufferLimit = qsizetype(512) * 1024 * 1024;
constexpr unsigned char kGzipHeaderCrcFlag = 0x02;

// Decodes a single gzip member filling the whole buffer in one pass, the
// output sized from the member's trailer (ISIZE). Returns nothing whenever
// the data is not plainly one valid member within the bound (a damaged or
// cut stream, a wrong ISIZE, concatenated members, trailing bytes, a header
// CRC to check): the streaming decoder then gives the result or the error.
std::optional<QByteArray> gunzipWholeBuffer(QByteArrayView compressed, qsizetype maximumSize)
{
    const auto *bytes = reinterpret_cast<const unsigned char *>(compressed.data());
    if (bytes[3] & kGzipHeaderCrcFlag)
        return std::nullopt;
    const unsigned char *trailer = bytes + compressed.size() - 4;
    const quint32 declared = quint32(trailer[0]) | quint32(trailer[1]) << 8 | quint32(trailer[2]) << 16
                             | quint32(trailer[3]) << 24;
    const auto size = static_cast<qsizetype>(declared);
    const qsizetype bound = maximumSize > 0 ? maximumSize : kUnboundedWholeBufferLimit;
    if (size == 0 || size > bound || size / kDeflateMaximumRatio > compressed.size())
        return std::nullopt;

    thread_local const std::unique_ptr<libdeflate_decompressor, DecompressorFree> decompressor(
        libdeflate_alloc_decompressor());
    if (!decompressor)
        return std::nullopt;
    QByteArray output(size, Qt::Uninitialized);
    std::size_t consumed = 0;
    const libdeflate_result result =
        libdeflate_gzip_decompress_ex(decompressor.get(), compressed.data(), static_cast<std::size_t>(compressed.size()),
                                      output.data(), static_cast<std::size_t>(size), &consumed, nullptr);
    if (result != LIBDEFLATE_SUCCESS || consumed != static_cast<std::size_t>(compressed.size()))
        return std::nullopt;
    return output;
}

} // namespace

QByteArray gunzip(QByteArrayView compressed, qsizetype maximumSize)
{
    if (compressed.size() < 18)
        throw FormatError("gzip data is too short");
    if (std::optional<QByteArray> whole = gunzipWholeBuffer(compressed, maximumSize))
        return *std::move(whole);
    return gunzipStreaming(compressed, maximumSize);
}

QByteArray gunzipStreaming(QByteArrayView compressed, qsizetype maximumSize)
{
    if (compressed.size() < 18)
        throw FormatError("gzip data is too short");

    InflateStream stream;
    stream->next_in = reinterpret_cast<Bytef *>(const_cast<char *>(compressed.data()));
    stream->avail_in = static_cast<uInt>(compressed.size());

    QByteArray output;
    char buffer[64 * 1024];
    for (;;) {
        stream->next_out = reinterpret_cast<Bytef *>(buffer);
        stream->avail_out = sizeof buffer;
        const int status = inflate(stream.get(), Z_NO_FLUSH);
        if (status != Z_OK && status != Z_STREAM_END) {
            const char *reason = stream->msg ? stream->msg : "corrupt data";
            throw FormatError(std::string("Invalid gzip data: ") + reason);
        }
        output.append(buffer, static_cast<qsizetype>(sizeof buffer - stream->avail_out));
        if (maximumSize > 0 && output.size() > maximumSize)
            throw FormatError("gzip data expands beyond " + std::to_string(maximumSize) + " bytes");
        if (status == Z_STREAM_END) {
            if (stream->avail_in == 0)
                return output;
            // Another member follows: gzip allows concatenated members.
            if (inflateReset(stream.get()) != Z_OK)
                throw FormatError("Invalid gzip data: cannot continue after a member");
            continue;
        }
        if (stream->avail_in == 0 && stream->avail_out != 0)
            throw FormatError("Invalid gzip data: the stream ends early");
    }
}

QByteArray gzipDeterministic(QByteArrayView bytes)
{
    z_stream stream{};
    if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, kGzipWindowBits, 9, Z_DEFAULT_STRATEGY) != Z_OK)
        throw FormatError("gzip encoder could not start");
    gz_header header{};
    header.os = 255; // unknown: the same bytes on every platform
    // zlib keeps this pointer, so header must outlive the deflate call.
    deflateSetHeader(&stream, &header);

    QByteArray output(static_cast<qsizetype>(deflateBound(&stream, static_cast<uLong>(bytes.size()))) + 32, '\0');
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(bytes.data()));
    stream.avail_in = static_cast<uInt>(bytes.size());
    stream.next_out = reinterpret_cast<Bytef *>(output.data());
    stream.avail_out = static_cast<uInt>(output.size());
    const int status = deflate(&stream, Z_FINISH);
    const auto written = static_cast<qsizetype>(stream.total_out);
    // Precedes the status check so that a failed encoding also frees the state.
    deflateEnd(&stream);
    if (status != Z_STREAM_END)
        throw FormatError("gzip encoding failed");
    output.truncate(written);
    return output;
}

} // namespace nivora
