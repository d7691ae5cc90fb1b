/*
 * Hashes a byte view with libsodium in one call and writes the digest out as hexadecimal text.
 */
#include "data/bytes/sha256.h"

#include <sodium.h>

namespace nivora {

QString sha256Hex(QByteArrayView bytes)
{
    // The library's own set-up, once: idempotent and safe from any thread.
    [[maybe_unused]] static const int sodiumReady = sodium_init();
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(digest, reinterpret_cast<const unsigned char *>(bytes.data()),
                       static_cast<unsigned long long>(bytes.size()));
    static constexpr char kDigits[] = "0123456789abcdef";
    QString hex(2 * static_cast<qsizetype>(crypto_hash_sha256_BYTES), Qt::Uninitialized);
    QChar *out = hex.data();
    // The high four bits come first, then the low four: byte 0xa7 gives "a" then "7", so 32 bytes
    // fill the 64 characters exactly.
    for (const unsigned char byte : digest) {
        *out++ = QLatin1Char(kDigits[byte >> 4]);
        *out++ = QLatin1Char(kDigits[byte & 0x0f]);
    }
    return hex;
}

} // namespace nivora
