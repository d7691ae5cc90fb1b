/*
 * Holds the whole-buffer gunzip to the results of gunzipStreaming, on real asset files and on
 * damaged or joined variants of them. The table of inputs is built in memory, and each decoder's
 * result is reduced to bytes or an error message so that the two can be compared directly. A
 * separate test pins a round trip and three exact messages.
 */
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QByteArray>

#include <gtest/gtest.h>

#include "data/bytes/gzip.h"
#include "engine/errors.h"
#include "support/test_paths.h"

using namespace nivora;

namespace {

// What a decoder gave: the bytes, or the error's message.
struct Outcome {
    // Empty only when decoding failed, so a successful result of zero bytes still differs from an
    // error.
    std::optional<QByteArray> bytes;
    std::string error;
};

Outcome decode(const std::function<QByteArray(QByteArrayView, qsizetype)> &decoder, const QByteArray &input,
               qsizetype limit)
{
    // Only FormatError counts as an outcome. Any other exception escapes and fails the test.
    try {
        return {decoder(input, limit), {}};
    } catch (const FormatError &error) {
        return {std::nullopt, error.what()};
    }
}

QByteArray packageFile(const char *name)
{
    return QByteArray::fromStdString(test::readFile(test::sourceDir() / "assets" / "quran" / name));
}

// Overwrites ISIZE, the last four bytes of a gzip member, lowest byte first: 200000 (0x00030D40)
// becomes 40 0D 03 00. The input must have at least four bytes.
void setTrailerSize(QByteArray &member, quint32 size)
{
    const qsizetype at = member.size() - 4;
    for (int i = 0; i < 4; ++i)
        member[at + i] = static_cast<char>((size >> (8 * i)) & 0xff);
}

struct GzipCase {
    std::string name;
    QByteArray input;
    // Zero means no limit, as the cases that expand far beyond it show.
    qsizetype limit;
    bool succeeds;
};

std::vector<GzipCase> gzipCases()
{
    const QByteArray common = packageFile("common.json.gz");
    const QByteArray hafs = packageFile("riwaya_hafs.json.gz");
    const QByteArray plan = packageFile("ready_plan_khatma_7_days.json.gz");
    const QByteArray text(200000, 'x');
    const QByteArray small = gzipDeterministic(QByteArray("the same bytes either way"));
    const qsizetype commonSize = gunzipStreaming(common).size();

    // The limit is inclusive: exactly the decoded size passes, one byte less fails. After a member
    // only another complete member may follow; even zero bytes are refused. Seventeen bytes is one
    // short of the smallest member, a ten-byte header and an eight-byte trailer.
    std::vector<GzipCase> cases = {
        {"common data", common, 0, true},
        {"hafs text", hafs, 0, true},
        {"ready plan", plan, 0, true},
        {"limit exactly the size", common, commonSize, true},
        {"limit one byte short", common, commonSize - 1, false},
        {"highly compressible", gzipDeterministic(text), 0, true},
        {"two members", small + plan, 0, true},
        {"trailing garbage", plan + QByteArray("junk"), 0, false},
        {"trailing zeros", plan + QByteArray(8, '\0'), 0, false},
        {"cut short", hafs.left(hafs.size() / 2), 0, false},
        {"last byte missing", hafs.left(hafs.size() - 1), 0, false},
        {"too short", small.left(17), 0, false},
        {"not gzip", QByteArray(64, 'a'), 0, false},
    };

    QByteArray flipped = hafs;
    flipped[flipped.size() / 2] = static_cast<char>(flipped[flipped.size() / 2] ^ 0x55);
    cases.push_back({"corrupt data", flipped, 0, false});

    QByteArray badCrc = plan;
    // The trailer's eight bytes are the CRC and then ISIZE, so the sixth byte from the end belongs
    // to the CRC.
    badCrc[badCrc.size() - 6] = static_cast<char>(badCrc[badCrc.size() - 6] ^ 0x01);
    cases.push_back({"wrong CRC", badCrc, 0, false});

    const qsizetype planSize = gunzipStreaming(plan).size();
    // Covers sizes just beside the true one as well as extremes. A declared size of 2147483647
    // must end in the same error as streaming gives.
    for (const qsizetype wrong : {planSize + 1, planSize - 1, qsizetype(1), qsizetype(0), qsizetype(0x7fffffff)}) {
        QByteArray member = plan;
        setTrailerSize(member, static_cast<quint32>(wrong));
        cases.push_back({"ISIZE " + std::to_string(wrong), member, 0, false});
    }

    // Members one after another: the last trailer gives the last member's
    // size only, and the first decoded alone must not pass for the whole.
    cases.push_back({"two members, second small", plan + small, 0, true});
    // The first member alone fills the size the trailer declares.
    cases.push_back({"two equal members", small + small, 0, true});

    QByteArray badMethod = plan;
    // The third header byte is the compression method; gzip uses 8, for deflate.
    badMethod[2] = 7;
    cases.push_back({"unknown method", badMethod, 0, false});

    QByteArray reservedFlag = plan;
    reservedFlag[3] = static_cast<char>(reservedFlag[3] | 0x80);
    cases.push_back({"reserved flag", reservedFlag, 0, false});

    // A header CRC (FHCRC) that does not match the header.
    QByteArray headerCrc = plan.left(10) + QByteArray(2, '\x01') + plan.mid(10);
    headerCrc[3] = static_cast<char>(headerCrc[3] | 0x02);
    cases.push_back({"wrong header CRC", headerCrc, 0, false});
    return cases;
}

// The whole-buffer decoder must agree with zlib's streaming one on every
// input: the same bytes, or the same error message.
TEST(Gzip, WholeBufferDecodingMatchesStreaming)
{
    for (const GzipCase &c : gzipCases()) {
        SCOPED_TRACE(c.name);
        const Outcome streamed = decode(gunzipStreaming, c.input, c.limit);
        const Outcome whole = decode(gunzip, c.input, c.limit);
        // Checks the reference itself, since two decoders that are wrong in the same way would
        // still agree.
        EXPECT_EQ(streamed.bytes.has_value(), c.succeeds) << streamed.error;
        EXPECT_EQ(whole.bytes, streamed.bytes);
        EXPECT_EQ(whole.error, streamed.error);
    }
}

TEST(Gzip, RoundTripsAndKeepsKnownMessages)
{
    const QByteArray text = QByteArray("بسم الله ").repeated(1000);
    EXPECT_EQ(gunzip(gzipDeterministic(text)), text);
    // These bytes are not gzip either, but the length is judged first.
    EXPECT_EQ(decode(gunzip, QByteArray(10, 'a'), 0).error, "gzip data is too short");
    const QByteArray member = gzipDeterministic(text);
    EXPECT_EQ(decode(gunzip, member, 100).error, "gzip data expands beyond 100 bytes");
    // Removing three bytes cuts into ISIZE; the compressed data is complete, yet the stream still
    // counts as ended early.
    EXPECT_EQ(decode(gunzip, member.left(member.size() - 3), 0).error, "Invalid gzip data: the stream ends early");
}

} // namespace
