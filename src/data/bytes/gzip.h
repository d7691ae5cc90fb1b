#pragma once

#include <QByteArray>
#include <QByteArrayView>

namespace nivora {

// Decompresses a complete gzip stream (RFC 1952), members concatenated as
// gzip allows. Fails with a FormatError describing what is wrong: a bad
// header, corrupt data, a CRC or length mismatch, trailing garbage or a
// stream cut short. `maximumSize` bounds the decompressed size (0: no bound)
// so that a small hostile file cannot expand without limit.
// A single member is decoded in one pass over the whole buffer; anything
// else (several members, a damaged stream) goes through gunzipStreaming(),
// which gives the same bytes and the same errors.
QByteArray gunzip(QByteArrayView compressed, qsizetype maximumSize = 0);

// The same decoding through zlib's streaming inflater, chunk by chunk.
QByteArray gunzipStreaming(QByteArrayView compressed, qsizetype maximumSize = 0);

// Compresses bytes as one gzip member with a zeroed timestamp, so that the
// same input always gives the same output.
QByteArray gzipDeterministic(QByteArrayView bytes);

} // namespace nivora
