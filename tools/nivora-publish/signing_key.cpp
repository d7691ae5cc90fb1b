/*
 * Creates, stores, loads and uses Ed25519 signing keys with libsodium. A new random seed and a
 * private key file both lead to fromSeed, which derives the key pair; the file holds only the
 * seed, because the rest can be computed from it. Moving or destroying a SigningKey zeroes its
 * secret parts, and WipedBytes does the same for buffers used around the key file. libsodium has
 * to be initialised before use, so sign relies on its key having come through fromSeed, while
 * verifyDetached, which needs no key object, does it itself.
 */
#include "signing_key.h"

#include <sodium.h>

#include <QFile>
#include <QFileInfo>

#include "engine/errors.h"

namespace nivora::publishing {

namespace {

// First line of a key file, so that it is never taken for anything else.
const QByteArray keyFileHeader = "nivora-ed25519-private-key";

void startSodium()
{
    // sodium_init returns 1 when the library is already initialised, so repeated calls are fine
    // and only a negative result is an error.
    if (sodium_init() < 0)
        throw StateError("The Ed25519 library could not be initialised.");
}

// Wipes a byte array that held secret material before it is released.
class WipedBytes {
public:
    WipedBytes() = default;
    // Pass a temporary or a moved array. QByteArray shares its buffer between copies, and a copy
    // kept by the caller would not be wiped.
    explicit WipedBytes(QByteArray bytes) : m_bytes(std::move(bytes)) {}
    ~WipedBytes()
    {
        // The non-const data() detaches from a shared buffer first, so this zeroes the secret
        // itself only while nobody else shares it.
        if (!m_bytes.isEmpty())
            sodium_memzero(m_bytes.data(), static_cast<size_t>(m_bytes.size()));
    }
    WipedBytes(const WipedBytes &) = delete;
    WipedBytes &operator=(const WipedBytes &) = delete;

    // Meant for reading: growing the array through this reference could move it to a new buffer
    // and leave the old one unwiped.
    QByteArray &bytes() { return m_bytes; }

private:
    QByteArray m_bytes;
};

// Any one of these bits is enough to refuse a key file: mode 0640 has ReadGroup and fails, 0600
// passes.
constexpr QFileDevice::Permissions othersMayTouch = QFileDevice::ReadGroup | QFileDevice::WriteGroup
                                                     | QFileDevice::ExeGroup | QFileDevice::ReadOther
                                                     | QFileDevice::WriteOther | QFileDevice::ExeOther;

} // namespace

// The seed must point to crypto_sign_SEEDBYTES readable bytes, as no length is passed. The same
// seed always gives the same key pair.
SigningKey SigningKey::fromSeed(const unsigned char *seed)
{
    startSodium();
    SigningKey key;
    std::copy(seed, seed + key.m_seed.size(), key.m_seed.begin());
    crypto_sign_seed_keypair(key.m_publicKey.data(), key.m_secretKey.data(), key.m_seed.data());
    return key;
}

SigningKey SigningKey::generate()
{
    // Needed although fromSeed does it again, because randombytes_buf runs before that call.
    startSodium();
    std::array<unsigned char, crypto_sign_SEEDBYTES> seed{};
    randombytes_buf(seed.data(), seed.size());
    SigningKey key = fromSeed(seed.data());
    // fromSeed has made its own copy, so the local one can go. sodium_memzero is used because a
    // plain memset before the end of a function may be optimised away.
    sodium_memzero(seed.data(), seed.size());
    return key;
}

SigningKey SigningKey::readPrivateKeyFile(const QString &path)
{
    const QFileInfo info(path);
    if (!info.isFile())
        throw ArgumentError("The private key file does not exist: " + path.toStdString(), "private key");
    if (info.permissions() & othersMayTouch) {
        throw StateError("The private key file may be read or changed by others; make it readable by its owner "
                         "only (chmod 600): "
                         + path.toStdString());
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw StateError("The private key file cannot be read: " + path.toStdString());
    WipedBytes content(file.readAll());

    const qsizetype lineEnd = content.bytes().indexOf('\n');
    const bool hasHeader = lineEnd > 0 && content.bytes().left(lineEnd) == keyFileHeader;
    // Trimming removes the newline that writePrivateKeyFile puts at the end; the strict decoding
    // below would refuse it.
    WipedBytes encoded(hasHeader ? content.bytes().mid(lineEnd + 1).trimmed() : QByteArray());
    auto decoded = QByteArray::fromBase64Encoding(encoded.bytes(), QByteArray::AbortOnBase64DecodingErrors);
    WipedBytes seed(std::move(decoded.decoded));
    // Testing decoded after its bytes were moved out is fine, as the test looks only at the
    // decoding status.
    if (!hasHeader || !decoded || seed.bytes().size() != crypto_sign_SEEDBYTES)
        throw FormatError("Not a Nivora private key file: " + path.toStdString());
    return fromSeed(reinterpret_cast<const unsigned char *>(seed.bytes().constData()));
}

void SigningKey::writePrivateKeyFile(const QString &path) const
{
    QFile file(path);
    // Gives a clear message in the usual case. NewOnly in the open below still fails if the file
    // appears in between.
    if (file.exists())
        throw StateError("Refusing to replace an existing file: " + path.toStdString());
    // Created with owner-only permissions from the start, never widened.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        throw StateError("The private key file cannot be created: " + path.toStdString());
    WipedBytes content(keyFileHeader + '\n'
                       + QByteArray(reinterpret_cast<const char *>(m_seed.data()), m_seed.size()).toBase64() + '\n');
    // A short write counts as failure, and flush brings out errors that Qt's buffer would
    // otherwise hide until the file is closed.
    const bool written = file.write(content.bytes()) == content.bytes().size() && file.flush();
    file.close();
    // The permissions are read back because a file system may not honour the requested ones. On
    // failure the file is removed, so no partial or exposed key stays behind.
    if (!written || (QFileInfo(path).permissions() & othersMayTouch)) {
        QFile::remove(path);
        throw StateError("The private key file could not be written safely: " + path.toStdString());
    }
}

QByteArray SigningKey::publicKey() const
{
    return QByteArray(reinterpret_cast<const char *>(m_publicKey.data()), m_publicKey.size());
}

QString SigningKey::publicKeyBase64() const
{
    return QString::fromLatin1(publicKey().toBase64());
}

QByteArray SigningKey::sign(QByteArrayView message) const
{
    QByteArray signature(crypto_sign_BYTES, '\0');
    // An empty view may hold a null pointer, so an empty message is signed through the address of
    // a real byte with length 0.
    static const unsigned char empty = 0;
    const auto *bytes = message.isEmpty() ? &empty : reinterpret_cast<const unsigned char *>(message.data());
    crypto_sign_detached(reinterpret_cast<unsigned char *>(signature.data()), nullptr, bytes,
                         static_cast<unsigned long long>(message.size()), m_secretKey.data());
    return signature;
}

// Moving an array copies it, so the source is zeroed by hand to leave one copy of the secret. A
// key that was moved from can no longer sign usefully.
SigningKey::SigningKey(SigningKey &&other) noexcept
    : m_seed(other.m_seed), m_publicKey(other.m_publicKey), m_secretKey(other.m_secretKey)
{
    sodium_memzero(other.m_seed.data(), other.m_seed.size());
    sodium_memzero(other.m_secretKey.data(), other.m_secretKey.size());
}

SigningKey &SigningKey::operator=(SigningKey &&other) noexcept
{
    // Without this test, assigning a key to itself would wipe it.
    if (this != &other) {
        m_seed = other.m_seed;
        m_publicKey = other.m_publicKey;
        m_secretKey = other.m_secretKey;
        sodium_memzero(other.m_seed.data(), other.m_seed.size());
        sodium_memzero(other.m_secretKey.data(), other.m_secretKey.size());
    }
    return *this;
}

SigningKey::~SigningKey()
{
    sodium_memzero(m_seed.data(), m_seed.size());
    sodium_memzero(m_secretKey.data(), m_secretKey.size());
}

bool verifyDetached(QByteArrayView message, QByteArrayView signature, QByteArrayView publicKey)
{
    startSodium();
    // The libsodium call takes no length for the signature or the key, so a shorter view would be
    // read past its end.
    if (signature.size() != crypto_sign_BYTES || publicKey.size() != crypto_sign_PUBLICKEYBYTES)
        return false;
    static const unsigned char empty = 0;
    const auto *bytes = message.isEmpty() ? &empty : reinterpret_cast<const unsigned char *>(message.data());
    return crypto_sign_verify_detached(reinterpret_cast<const unsigned char *>(signature.data()), bytes,
                                       static_cast<unsigned long long>(message.size()),
                                       reinterpret_cast<const unsigned char *>(publicKey.data()))
           == 0;
}

QByteArrayView SigningKey::secretKey() const
{
    // A view, not a copy: it holds only while this key is alive and has not been moved from.
    return {reinterpret_cast<const char *>(m_secretKey.data()), static_cast<qsizetype>(m_secretKey.size())};
}

} // namespace nivora::publishing
