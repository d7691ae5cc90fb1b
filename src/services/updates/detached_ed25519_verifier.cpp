/*
 * Accepts or refuses a signature file for a message with one fixed public key. The text or raw
 * signature is first reduced to 64 bytes by decodeSignature(), then check() gives these and the
 * untouched message to libsodium, and verify() wraps that as a task. A malformed file and a wrong
 * signature both surface as invalidSignature, with different messages.
 */
#include "services/updates/detached_ed25519_verifier.h"

#include <sodium.h>

#include <algorithm>

#include "data/updates/update_exception.h"
#include "engine/errors.h"

namespace nivora {

namespace {

[[noreturn]] void malformedSignature()
{
    throw UpdateException(UpdateFailureCode::invalidSignature,
                          QStringLiteral("The detached signature is not raw Ed25519 or Base64 Ed25519."));
}

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

} // namespace

DetachedEd25519Verifier::DetachedEd25519Verifier(QByteArrayView publicKey)
{
    if (publicKey.size() != publicKeyLength)
        throw ArgumentError("Expected 32 bytes", "publicKey");
    // sodium_init() returns 1 when the library is already set up, so later verifiers pass; only a
    // negative value is a failure.
    if (sodium_init() < 0)
        throw StateError("The Ed25519 library could not be initialised.");
    std::copy(publicKey.begin(), publicKey.end(), m_publicKey.begin());
}

QByteArray DetachedEd25519Verifier::decodeSignature(QByteArrayView signatureFile)
{
    // Length alone picks the raw form. Base64 of 64 bytes takes at least 86 characters, so the two
    // forms cannot be confused.
    if (signatureFile.size() == signatureLength)
        return signatureFile.toByteArray();

    // Text form: Base64 in either alphabet, padding optional, blanks anywhere.
    QByteArray text;
    // Leaves room for up to three padding characters.
    text.reserve(signatureFile.size() + 3);
    for (char c : signatureFile) {
        // Plain char may be signed, so without the cast a byte such as 0xC3 would be negative and
        // slip past this test.
        if (static_cast<unsigned char>(c) >= 0x80)
            malformedSignature();
        if (isBlank(c))
            continue;
        text.append(c == '-' ? '+' : (c == '_' ? '/' : c));
    }
    // An unpadded signature of 86 characters gains two '=' and reaches 88.
    while (text.size() % 4 != 0)
        text.append('=');

    const auto decoded = QByteArray::fromBase64Encoding(text, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.size() != signatureLength)
        malformedSignature();
    return decoded.decoded;
}

QCoro::Task<> DetachedEd25519Verifier::verify(QByteArray message, QByteArray signature) const
{
    // An exception from here is kept in the task and reaches the caller when it awaits.
    check(message, signature);
    co_return;
}

void DetachedEd25519Verifier::check(QByteArrayView message, QByteArrayView signature) const
{
    const QByteArray signatureBytes = decodeSignature(signature);
    // An empty view may carry a null pointer; hand the library a real one.
    static const unsigned char emptyMessage = 0;
    const auto *messageBytes =
        message.isEmpty() ? &emptyMessage : reinterpret_cast<const unsigned char *>(message.data());
    const int result = crypto_sign_verify_detached(reinterpret_cast<const unsigned char *>(signatureBytes.constData()),
                                                   messageBytes, static_cast<unsigned long long>(message.size()),
                                                   m_publicKey.data());
    if (result != 0) {
        throw UpdateException(UpdateFailureCode::invalidSignature,
                              QStringLiteral("The update manifest signature is invalid."));
    }
}

} // namespace nivora
