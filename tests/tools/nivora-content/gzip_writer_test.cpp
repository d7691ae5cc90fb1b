/*
 * Checks that compressed output is repeatable byte for byte, survives a round trip even when
 * empty, and that bad streams raise FormatError instead of yielding partial text.
 */
#include <gtest/gtest.h>

#include "engine/errors.h"
#include "gzip_writer.h"

namespace nivora::content {
namespace {

TEST(GzipWriter, WritesTheSameBytesWithAFixedHeader)
{
    std::string data(10000, 'a');
    data += "بِسۡمِ ٱللَّهِ";
    const std::string first = gzipDeterministic(data);
    EXPECT_EQ(first, gzipDeterministic(data));
    // Ten header bytes plus the eight-byte trailer make 18. The expected header needs its explicit
    // length of 10, as its zero bytes would otherwise end the string early.
    ASSERT_GE(first.size(), 18u);
    // magic, deflate, no flags, modification time 0, best compression, OS 255
    EXPECT_EQ(first.substr(0, 10), std::string("\x1f\x8b\x08\x00\x00\x00\x00\x00\x02\xff", 10));
    EXPECT_EQ(gunzip(first), data);
}

TEST(GzipWriter, RoundTripsEmptyInput)
{
    EXPECT_EQ(gunzip(gzipDeterministic("")), "");
}

TEST(GzipWriter, RefusesDamagedStreams)
{
    const std::string compressed = gzipDeterministic("some text to compress");
    EXPECT_THROW(gunzip("not gzip at all"), FormatError);
    EXPECT_THROW(gunzip(compressed.substr(0, compressed.size() / 2)), FormatError);
}

} // namespace
} // namespace nivora::content
