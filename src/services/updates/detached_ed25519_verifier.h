#pragma once

#include <array>

#include <QByteArray>
#include <QByteArrayView>
#include <QCoroTask>

namespace nivora {

// Checks a detached Ed25519 signature (pure Ed25519, RFC 8032) over the exact
// bytes of a downloaded document, before anything parses them. Keeps no
// state between calls.
class DetachedEd25519Verifier {
public:
    static constexpr qsizetype publicKeyLength = 32;
    static constexpr qsizetype signatureLength = 64;

    // Copies the key; fails with ArgumentError("Expected 32 bytes",
    // "publicKey") for any other length.
    explicit DetachedEd25519Verifier(QByteArrayView publicKey);

    // Completes when `signature` (a ".sig" file: 64 raw bytes, or Base64 of
    // them) is a valid signature of `message`; otherwise fails with
    // UpdateException (invalidSignature). The check itself is quick and is
    // done before the task is returned.
    QCoro::Task<> verify(QByteArray message, QByteArray signature) const;

    // The 64 signature bytes of a ".sig" file, or UpdateException
    // (invalidSignature) when it is neither raw nor Base64 of 64 bytes.
    static QByteArray decodeSignature(QByteArrayView signatureFile);

private:
    void check(QByteArrayView message, QByteArrayView signature) const;

    std::array<unsigned char, publicKeyLength> m_publicKey{};
};

} // namespace nivora
