#pragma once

#include <array>

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

namespace nivora::publishing {

// The publisher's Ed25519 key pair. The secret half lives only in this
// object (wiped when it goes) and in a key file that only its owner may read;
// nothing ever prints it.
class SigningKey {
public:
    static constexpr qsizetype publicKeyLength = 32;

    static SigningKey generate();

    // Reads a key file written by writePrivateKeyFile(). Fails with
    // FormatError for a file of another form and with StateError for a file
    // that its owner's group or others may read or write.
    static SigningKey readPrivateKeyFile(const QString &path);

    // Creates the file, readable and writable by its owner only. Refuses to
    // replace an existing file (StateError).
    void writePrivateKeyFile(const QString &path) const;

    QByteArray publicKey() const;
    // The form the build takes (NIVORA_UPDATE_PUBLIC_KEY).
    QString publicKeyBase64() const;

    // A detached signature (64 bytes) of the message.
    QByteArray sign(QByteArrayView message) const;
    // libsodium's 64-byte secret key, for signers that take one; the view
    // lives as long as this object.
    QByteArrayView secretKey() const;

    SigningKey(SigningKey &&other) noexcept;
    SigningKey &operator=(SigningKey &&other) noexcept;
    SigningKey(const SigningKey &) = delete;
    SigningKey &operator=(const SigningKey &) = delete;
    ~SigningKey();

private:
    SigningKey() = default;
    static SigningKey fromSeed(const unsigned char *seed);

    std::array<unsigned char, 32> m_seed{};
    std::array<unsigned char, 32> m_publicKey{};
    std::array<unsigned char, 64> m_secretKey{};
};

// Checks a detached signature with the public key alone, as the application
// does.
bool verifyDetached(QByteArrayView message, QByteArrayView signature, QByteArrayView publicKey);

} // namespace nivora::publishing
