/*
 * Checks sha256Hex against well-known test vectors and against the expected digests of four asset
 * files in the source tree.
 */
#include <string>

#include <QByteArray>

#include <gtest/gtest.h>

#include "data/bytes/sha256.h"
#include "support/test_paths.h"

using namespace nivora;

namespace {

struct DigestCase {
    const char *name;
    QByteArray bytes;
    const char *hex;
};

TEST(Sha256, KnownVectors)
{
    // The 56-byte input needs a second block because of padding: 56 bytes, the 0x80 marker and the
    // 8-byte length make 65, one more than a 64-byte block holds.
    const DigestCase cases[] = {
        {"empty", QByteArray(), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", QByteArray("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"two blocks", QByteArray("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {"a million a", QByteArray(1000000, 'a'),
         "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const DigestCase &c : cases)
        EXPECT_EQ(sha256Hex(c.bytes).toStdString(), c.hex) << c.name;
}

TEST(Sha256, PackageFilesMatchTheirManifestDigests)
{
    const struct {
        const char *path;
        const char *hex;
    } files[] = {
        {"quran/common.json.gz", "7a09a2fb8ccfe81fcc2824a854e221b9a89448730d16275f50602350821cdcf3"},
        {"quran/riwaya_hafs.json.gz", "6a7a2636ffa65bee466729836dc4d66a18562ae7e11795833af7c00b23142eb1"},
        {"quran/reader_divisions.json", "8c443218ab58e9057de8ea220529408984bf87049f8fe6b43d60aade02a54ad4"},
        {"fonts/hafs.18.ttf", "a0636e68e375af9552470d67773936f54d536e6586ce2608311b2fe7f9cbec3a"},
    };
    for (const auto &file : files) {
        // The digest covers the file as stored, so the .gz entries are hashed compressed. The
        // expected values stand in this table and are not read from the manifest, so a changed
        // asset needs its row changed too.
        const std::string bytes = test::readFile(test::sourceDir() / "assets" / file.path);
        EXPECT_EQ(sha256Hex(QByteArray::fromStdString(bytes)).toStdString(), file.hex) << file.path;
    }
}

} // namespace
