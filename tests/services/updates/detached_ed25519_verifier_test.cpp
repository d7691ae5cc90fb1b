/*
 * Checks that a signature file, raw or as Base64 text, is accepted when it matches the exact bytes
 * of a document and is refused with a specific message otherwise. The fixture derives the same key
 * pair before each test and signs with libsodium directly, so the verifier is measured against an
 * independent signer. A helper runs the verifier and turns its result into a string that the tests
 * compare. The tests then vary the document, the signature, its text form or the key, and finally
 * send thousands of mutated signature files through a single verifier.
 */
#include <gtest/gtest.h>

#include <sodium.h>

#include "data/updates/update_exception.h"
#include "engine/errors.h"
#include "services/updates/detached_ed25519_verifier.h"
#include "support/mutations/byte_mutations.h"
#include "support/qt/qt_printers.h"
#include "support/qt/wait_for_task.h"

using namespace nivora;

namespace {

// Both refusals carry the code invalidSignature, so the text alone tells them apart: this one
// means no 64 signature bytes could be read, the next that 64 bytes were read but do not match the
// document.
const QByteArray malformedMessage = "The detached signature is not raw Ed25519 or Base64 Ed25519.";
const QByteArray invalidMessage = "The update manifest signature is invalid.";

// A key pair made for the tests from a fixed seed; it signs nothing real.
class Ed25519Test : public testing::Test {
protected:
    void SetUp() override
    {
        // sodium_init() returns 0 the first time, 1 when the library is already set up and -1 on
        // failure. SetUp runs before each test, so 1 is a normal result here.
        ASSERT_GE(sodium_init(), 0);
        unsigned char seed[crypto_sign_SEEDBYTES];
        // The seed bytes run 1, 8, 15 up to 31 * 7 + 1 = 218, so none overflows a byte. The same
        // seed gives the same keys, and so the same signatures, in each run.
        for (unsigned i = 0; i < sizeof seed; ++i)
            seed[i] = static_cast<unsigned char>(i * 7 + 1);
        crypto_sign_seed_keypair(m_publicKey, m_secretKey, seed);
    }

    QByteArray publicKey() const { return QByteArray(reinterpret_cast<const char *>(m_publicKey), sizeof m_publicKey); }

    QByteArray sign(const QByteArray &message) const
    {
        unsigned char signature[crypto_sign_BYTES];
        // The length output may be null because a detached Ed25519 signature has a fixed size of
        // 64 bytes.
        crypto_sign_detached(signature, nullptr, reinterpret_cast<const unsigned char *>(message.constData()),
                             static_cast<unsigned long long>(message.size()), m_secretKey);
        return QByteArray(reinterpret_cast<const char *>(signature), sizeof signature);
    }

    // The message of the UpdateException that verify() raises, or "valid".
    QByteArray outcome(const QByteArray &message, const QByteArray &signatureFile) const
    {
        try {
            // The temporary verifier lives until the end of this full expression, so it outlasts
            // the task that waitForTask() waits for. Exceptions other than UpdateException leave
            // this helper and fail the test.
            test::waitForTask(DetachedEd25519Verifier(publicKey()).verify(message, signatureFile));
            return "valid";
        } catch (const UpdateException &error) {
            EXPECT_EQ(error.code(), UpdateFailureCode::invalidSignature);
            return error.what();
        }
    }

    // A document whose signature's Base64 holds both "+" and "/", so that
    // the URL-safe alphabet really differs.
    QByteArray documentWithMixedAlphabet() const
    {
        // The loop has no bound, but more than half of random signatures contain both characters,
        // and with the fixed key it stops at the same document in each run.
        for (int i = 0;; ++i) {
            const QByteArray document = R"({"app_id":"nivora","n":)" + QByteArray::number(i) + "}";
            const QByteArray text = sign(document).toBase64();
            if (text.contains('+') && text.contains('/'))
                return document;
        }
    }

    const QByteArray m_document = R"({"schema_version":1,"app_id":"nivora"})";

private:
    unsigned char m_publicKey[crypto_sign_PUBLICKEYBYTES];
    unsigned char m_secretKey[crypto_sign_SECRETKEYBYTES];
};

TEST_F(Ed25519Test, RawSignatureVerifies)
{
    EXPECT_EQ(outcome(m_document, sign(m_document)), "valid");
}

TEST_F(Ed25519Test, EveryTextFormOfTheSignatureVerifies)
{
    const QByteArray document = documentWithMixedAlphabet();
    const QByteArray padded = sign(document).toBase64();
    // 64 bytes are 21 groups of three and one byte over, so Base64 needs 22 * 4 = 88 characters,
    // the last two being "=".
    ASSERT_EQ(padded.size(), 88);
    QByteArray urlSafe = padded;
    urlSafe.replace('+', '-').replace('/', '_');
    QByteArray lines = padded;
    // The later position is filled first, so that the insertion at 30 does not shift the one at
    // 60.
    lines.insert(60, "\r\n").insert(30, "\n\t ").append("\f\v");

    // replace() edits in place, so the forms without padding are made from copies.
    const QByteArray forms[] = {padded + "\n", QByteArray(padded).replace("=", ""), urlSafe,
                                QByteArray(urlSafe).replace("=", ""), lines, "  " + padded};
    for (const QByteArray &form : forms)
        EXPECT_EQ(outcome(document, form), "valid") << form.toStdString();
}

TEST_F(Ed25519Test, MalformedSignatureFilesAreRejected)
{
    const QByteArray signature = sign(m_document);
    const QByteArray text = signature.toBase64();
    // The Base64 of 65 bytes is also 88 characters long, with one "=" instead of two, so the
    // text's length cannot reveal the extra byte; the decoded length must.
    const QByteArray files[] = {
        signature.left(63),                  // raw, one byte short
        signature + "x",                      // raw, one byte over
        QByteArray(),                         // empty
        sign(m_document).left(63).toBase64(), // Base64 of 63 bytes
        (signature + "x").toBase64(),         // Base64 of 65 bytes
        text.left(40) + "\xC3\xA9" + text.mid(40), // a byte above 0x7F
        QByteArray(text).replace(10, 1, "*"),      // not a Base64 letter
        text + "A",                                // a stray letter
        "=" + text,                                // padding first
    };
    for (const QByteArray &file : files)
        EXPECT_EQ(outcome(m_document, file), malformedMessage) << file.toBase64().toStdString();
}

TEST_F(Ed25519Test, SignatureOfOtherBytesIsInvalid)
{
    const QByteArray signature = sign(m_document);
    QByteArray changed = m_document;
    // Byte 5 is the "e" of "schema_version"; flipping its lowest bit makes it "d", so the document
    // stays well-formed JSON and the signature alone can expose the change.
    changed[5] = static_cast<char>(changed[5] ^ 1);
    EXPECT_EQ(outcome(changed, signature), invalidMessage);
    // A trailing space leaves the JSON value the same, yet it is refused, because the signature
    // covers bytes and not meaning.
    EXPECT_EQ(outcome(m_document + " ", signature), invalidMessage);
    QByteArray flipped = signature;
    // The signature keeps its 64 bytes, so it is read as raw and fails as invalid, not as
    // malformed.
    flipped[0] = static_cast<char>(flipped[0] ^ 0x80);
    EXPECT_EQ(outcome(m_document, flipped), invalidMessage);
}

TEST_F(Ed25519Test, SignatureUnderAnotherKeyIsInvalid)
{
    unsigned char otherPublic[crypto_sign_PUBLICKEYBYTES];
    unsigned char otherSecret[crypto_sign_SECRETKEYBYTES];
    // This pair is random and differs between runs; outcome() still verifies with the fixture's
    // public key.
    crypto_sign_keypair(otherPublic, otherSecret);
    unsigned char signature[crypto_sign_BYTES];
    crypto_sign_detached(signature, nullptr, reinterpret_cast<const unsigned char *>(m_document.constData()),
                         static_cast<unsigned long long>(m_document.size()), otherSecret);
    EXPECT_EQ(outcome(m_document, QByteArray(reinterpret_cast<const char *>(signature), sizeof signature)),
              invalidMessage);
}

TEST_F(Ed25519Test, EmptyDocumentCanBeSigned)
{
    EXPECT_EQ(outcome(QByteArray(), sign(QByteArray())), "valid");
    EXPECT_EQ(outcome(QByteArray(), sign("x")), invalidMessage);
}

TEST(DetachedEd25519Verifier, KeyOfAnyOtherLengthIsRefused)
{
    // The lengths are empty, one byte to either side of 32, and 64, the size of a libsodium
    // Ed25519 secret key.
    for (int length : {0, 31, 33, 64}) {
        try {
            DetachedEd25519Verifier verifier(QByteArray(length, 'k'));
            ADD_FAILURE() << "accepted a key of " << length << " bytes";
        } catch (const ArgumentError &error) {
            EXPECT_STREQ(error.what(), "Expected 32 bytes");
            EXPECT_EQ(error.argumentName(), "publicKey");
        }
    }
    // The same filler byte passes at 32, so the refusals above come from the length.
    EXPECT_NO_THROW(DetachedEd25519Verifier(QByteArray(32, 'k')));
}

// Signature files come from the network: mutated ones may only be rejected
// with the documented failure, and none may pass.
TEST_F(Ed25519Test, MutatedSignatureFilesFailOnlyAsInvalidSignatures)
{
    const DetachedEd25519Verifier verifier(publicKey());
    const QByteArray signature = sign(m_document);
    const std::string files[] = {(signature.toBase64() + "\n").toStdString(), signature.toStdString()};
    int mutation = 0;
    for (const std::string &valid : files) {
        // The counter runs on across both files, so the seeds are 17 for the text form and 2017
        // for the raw form, and a reported number below 2000 points to the text form.
        test::ByteMutator mutator(17 + mutation);
        for (int i = 0; i < 2000; ++i, ++mutation) {
            const std::string file = mutator.mutate(valid);
            try {
                // Passing is not a failure in itself: a mutation may touch just whitespace or
                // padding. The decoded bytes must then still equal the original signature.
                test::waitForTask(verifier.verify(m_document, QByteArray::fromStdString(file)));
                // Only edits that leave the decoded bytes unchanged may pass.
                EXPECT_EQ(DetachedEd25519Verifier::decodeSignature(QByteArray::fromStdString(file)), signature);
            } catch (const UpdateException &error) {
                EXPECT_EQ(error.code(), UpdateFailureCode::invalidSignature);
            } catch (const std::exception &error) {
                ADD_FAILURE() << "mutation " << mutation << " threw " << error.what();
            }
        }
    }
}

} // namespace
