/*
 * Exercises signing keys through real files in a temporary folder: a generated key is written,
 * read back and used to sign, and unsuitable key files are refused. Each test runs on its own
 * fixture and so in its own new folder. The exception type tells the refusals apart: StateError
 * for an occupied path or a loose file mode, FormatError for wrong content and ArgumentError for a
 * missing file.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QFile>
#include <QTemporaryDir>

#include "engine/errors.h"
#include "signing_key.h"
#include "support/qt/qt_printers.h"

using namespace nivora;
using namespace nivora::publishing;

namespace {

// Keeps only the permission bits, so the result compares directly with an octal mode such as 0600.
mode_t modeOf(const QString &path)
{
    struct stat status{};
    EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &status), 0);
    return status.st_mode & 0777;
}

class SigningKeyTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }
    QString path(const char *name) const { return m_dir.filePath(QString::fromLatin1(name)); }

    QTemporaryDir m_dir;
};

TEST_F(SigningKeyTest, PrivateKeyFileIsOwnerOnlyAndReadsBackTheSameKey)
{
    const SigningKey key = SigningKey::generate();
    key.writePrivateKeyFile(path("publisher.key"));
    EXPECT_EQ(modeOf(path("publisher.key")), 0600u);

    const SigningKey read = SigningKey::readPrivateKeyFile(path("publisher.key"));
    EXPECT_EQ(read.publicKey(), key.publicKey());
    EXPECT_EQ(read.publicKey().size(), 32);
    EXPECT_EQ(QByteArray::fromBase64(key.publicKeyBase64().toLatin1()), key.publicKey());

    const QByteArray document = R"({"app_id":"nivora"})";
    const QByteArray signature = read.sign(document);
    EXPECT_EQ(signature.size(), 64);
    EXPECT_TRUE(verifyDetached(document, signature, key.publicKey()));
    // One added space must break the signature, and so must the public half of a different key.
    EXPECT_FALSE(verifyDetached(document + ' ', signature, key.publicKey()));
    EXPECT_FALSE(verifyDetached(document, signature, SigningKey::generate().publicKey()));
}

TEST_F(SigningKeyTest, NeverReplacesAnExistingFile)
{
    QFile existing(path("publisher.key"));
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.write("precious");
    existing.close();

    EXPECT_THROW(SigningKey::generate().writePrivateKeyFile(path("publisher.key")), StateError);
    ASSERT_TRUE(existing.open(QIODevice::ReadOnly));
    EXPECT_EQ(existing.readAll(), "precious");
}

TEST_F(SigningKeyTest, RefusesAKeyFileThatOthersMayRead)
{
    SigningKey::generate().writePrivateKeyFile(path("publisher.key"));
    // Each mode adds one permission to 0600: reading by the group, reading by others, writing by
    // the group. So 0620 shows that write access alone is refused too.
    for (const mode_t mode : {0640u, 0604u, 0620u}) {
        ASSERT_EQ(::chmod(QFile::encodeName(path("publisher.key")).constData(), mode), 0);
        EXPECT_THROW(SigningKey::readPrivateKeyFile(path("publisher.key")), StateError) << std::oct << mode;
    }
}

TEST_F(SigningKeyTest, RefusesFilesThatAreNoPrivateKey)
{
    const SigningKey key = SigningKey::generate();
    // A bare public key without the header line, the header with only 16 bytes, the header with
    // text that is not base64, and an empty file.
    const struct {
        const char *name;
        QByteArray content;
    } cases[] = {
        {"public.key", key.publicKeyBase64().toLatin1() + '\n'},
        {"short.key", "nivora-ed25519-private-key\n" + QByteArray(16, 'k').toBase64() + '\n'},
        {"garbage.key", "nivora-ed25519-private-key\n***\n"},
        {"empty.key", ""},
    };
    for (const auto &testCase : cases) {
        QFile file(path(testCase.name));
        // Owner-only permissions keep the file mode from being the reason for refusal, which would
        // be a StateError, so the FormatError below comes from the content.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
        file.write(testCase.content);
        file.close();
        EXPECT_THROW(SigningKey::readPrivateKeyFile(path(testCase.name)), FormatError) << testCase.name;
    }
    EXPECT_THROW(SigningKey::readPrivateKeyFile(path("missing.key")), ArgumentError);
}

TEST_F(SigningKeyTest, EveryGeneratedKeyIsNew)
{
    EXPECT_NE(SigningKey::generate().publicKey(), SigningKey::generate().publicKey());
}

} // namespace
