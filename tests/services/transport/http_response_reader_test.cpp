// The reading of a response from its bytes, fed in pieces of every size.

#include <gtest/gtest.h>

#include <optional>

#include "data/updates/update_exception.h"
#include "services/transport/http_response_reader.h"

using namespace nivora;

namespace {

// Small on purpose, so that two or three filler header lines are enough to pass it.
constexpr qint64 headLimit = 256;

// A failed reading leaves status at 0 and body empty, which is why the failure cases expect
// exactly those values.
struct Reading {
    int status = 0;
    QByteArray body;
    std::string failure; // "tooLarge", "broken" or empty
};

// Feeds the bytes `piece` at a time, then ends the connection when asked.
Reading read(const QByteArray &bytes, qsizetype piece, qint64 maxBody, bool closeAfter)
{
    HttpResponseReader reader(maxBody, headLimit);
    try {
        // Feeding stops once the response is complete. In pieces of one byte the "EXTRA" after
        // "hello" is never fed, while in one piece of 4096 it arrives with the body, and the
        // reader itself has to leave it out.
        for (qsizetype at = 0; at < bytes.size() && !reader.isComplete(); at += piece)
            reader.feed(QByteArrayView(bytes).sliced(at, qMin(piece, bytes.size() - at)));
        // Only an unfinished response is told of the close: for a body without a length this is
        // its proper end, for one cut short it is an error.
        if (closeAfter && !reader.isComplete())
            reader.finishAtClose();
    } catch (const UpdateException &error) {
        // The catch takes an UpdateException of any code and reports it as "tooLarge", so the code
        // is checked here.
        EXPECT_EQ(error.code(), UpdateFailureCode::responseTooLarge);
        return {0, {}, "tooLarge"};
    } catch (const BrokenHttpResponse &) {
        return {0, {}, "broken"};
    }
    // Bytes that run out with no error and no close give a failure that no case expects, so a
    // reader that merely waits for more cannot pass as a success.
    if (!reader.isComplete())
        return {0, {}, "incomplete"};
    return {reader.statusCode(), reader.body(), {}};
}

struct ReaderCase {
    // Becomes the suffix of the test name, so it must be unique and hold only letters, digits and
    // underscores.
    const char *name;
    QByteArray bytes;
    qint64 maxBody;
    bool closeAfter;
    int status;
    QByteArray body;
    std::string failure;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ReaderCase; failures then show the case name instead of raw bytes.
void PrintTo(const ReaderCase &readerCase, std::ostream *out)
{
    *out << readerCase.name;
}

class ResponseBytes : public testing::TestWithParam<ReaderCase> {};

TEST_P(ResponseBytes, ReadTheSameInPiecesOfAnySize)
{
    const ReaderCase &expected = GetParam();
    // Pieces of one byte split each line ending and number, 2, 3 and 7 shift the cuts, and 4096 is
    // longer than any case, so it arrives in a single feed.
    for (qsizetype piece : {qsizetype(1), qsizetype(2), qsizetype(3), qsizetype(7), qsizetype(4096)}) {
        const Reading reading = read(expected.bytes, piece, expected.maxBody, expected.closeAfter);
        EXPECT_EQ(reading.failure, expected.failure) << "pieces of " << piece;
        EXPECT_EQ(reading.status, expected.status) << "pieces of " << piece;
        EXPECT_EQ(reading.body, expected.body) << "pieces of " << piece;
    }
}

// A header line "A: " plus filler and its line ending takes 105 bytes. Two interim answers of 23 +
// 105 + 2 = 130 bytes make 260, over the limit of 256 before the final head starts. In the trailer
// case the head is 47 bytes and the trailers 212, together 259, though neither passes the limit
// alone.
const QByteArray filler(100, 'f');

// The body limits sit right at the edge: the chunked case carries 4 + 10 (hexadecimal A) = 14
// bytes under a limit of 14, while a declared 6, a chunk of 6 and the six bytes of "six by" each
// exceed 5 by one. The two declared sizes must fail before a byte of the body is there. The
// twenty-digit length does not fit in 64 bits and has to count as too large, not as broken.
INSTANTIATE_TEST_SUITE_P(
    Http11, ResponseBytes,
    testing::Values(
        ReaderCase{"LengthDelimited", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhelloEXTRA", 5, false, 200, "hello",
                   {}},
        ReaderCase{"BareLineFeeds", "HTTP/1.1 404 Not Found\nContent-Length: 3\n\nnot", 5, false, 404, "not", {}},
        ReaderCase{"RepeatedEqualLengths", "HTTP/1.1 200 OK\r\nContent-Length: 2, 2\r\nContent-Length: 2\r\n\r\nok",
                   5, false, 200, "ok", {}},
        ReaderCase{"ToTheEndOfTheConnection", "HTTP/1.0 200 OK\r\n\r\nuntil the end", 100, true, 200,
                   "until the end", {}},
        ReaderCase{"Chunked",
                   "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n4;x=1\r\nabcd\r\nA\r\n0123456789\r\n"
                   "0\r\nTrailer: t\r\n\r\n",
                   14, false, 200, "abcd0123456789", {}},
        ReaderCase{"InterimAnswerSkipped", "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 1\r\n\r\nx",
                   5, false, 200, "x", {}},
        ReaderCase{"NoContent", "HTTP/1.1 204 No Content\r\n\r\n", 5, false, 204, "", {}},
        ReaderCase{"EmptyBody", "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n", 5, false, 200, "", {}},
        ReaderCase{"DeclaredTooLong", "HTTP/1.1 200 OK\r\nContent-Length: 6\r\n\r\n", 5, false, 0, "", "tooLarge"},
        ReaderCase{"DeclaredBeyondAnyNumber", "HTTP/1.1 200 OK\r\nContent-Length: 99999999999999999999\r\n\r\n", 5,
                   false, 0, "", "tooLarge"},
        ReaderCase{"StreamedTooLong", "HTTP/1.1 200 OK\r\n\r\nsix by", 5, true, 0, "", "tooLarge"},
        ReaderCase{"ChunkTooLong", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n6\r\n", 5, false, 0, "",
                   "tooLarge"},
        ReaderCase{"HeadPastItsLimit", "HTTP/1.1 200 OK\r\nA: " + filler + "\r\nB: " + filler + "\r\nC: " + filler,
                   5, false, 0, "", "tooLarge"},
        ReaderCase{"InterimAnswersCountTowardsTheHead",
                   "HTTP/1.1 100 Continue\r\nA: " + filler + "\r\n\r\nHTTP/1.1 100 Continue\r\nB: " + filler
                       + "\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 1\r\n\r\nx",
                   5, false, 0, "", "tooLarge"},
        ReaderCase{"TrailersCountTowardsTheHead",
                   "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n0\r\nA: " + filler + "\r\nB: " + filler
                       + "\r\n\r\n",
                   5, false, 0, "", "tooLarge"},
        ReaderCase{"CutShort", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhel", 5, true, 0, "", "broken"},
        ReaderCase{"ChunkedCutShort", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n4\r\nab", 5, true, 0, "",
                   "broken"},
        ReaderCase{"NotHttp", "SSH-2.0-OpenSSH\r\n\r\n", 5, false, 0, "", "broken"},
        ReaderCase{"ConflictingLengths", "HTTP/1.1 200 OK\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\nab", 5,
                   false, 0, "", "broken"},
        ReaderCase{"SignedLength", "HTTP/1.1 200 OK\r\nContent-Length: +1\r\n\r\na", 5, false, 0, "", "broken"},
        ReaderCase{"OtherTransferCoding", "HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip, chunked\r\n\r\n", 5, false, 0,
                   "", "broken"},
        ReaderCase{"FoldedHeader", "HTTP/1.1 200 OK\r\nContent-Length:\r\n 1\r\n\r\na", 5, false, 0, "", "broken"},
        ReaderCase{"BadChunkSize", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n0x4\r\nabcd\r\n0\r\n\r\n",
                   5, false, 0, "", "broken"},
        ReaderCase{"ChunkLongerThanItsSize",
                   "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nabc\r\n0\r\n\r\n", 5, false, 0, "",
                   "broken"},
        ReaderCase{"ProtocolSwitch", "HTTP/1.1 101 Switching Protocols\r\n\r\n", 5, false, 0, "", "broken"}),
    [](const testing::TestParamInfo<ReaderCase> &info) { return std::string(info.param.name); });

} // namespace
