/*
 * Runs the update transport against a test HTTPS server and checks both what the caller gets and
 * what the server saw. For each test the fixture writes a small document to a temporary directory
 * and starts a server on it; a test may then script another answer for a path. Requests go through
 * get when a response is expected and through failureOf when an error code is, and both wait for
 * the task to end. The server's record of requests and abandoned answers then shows what the
 * result alone cannot, such as a redirect left alone or a connection dropped early.
 */
#include <gtest/gtest.h>

#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include "data/updates/update_exception.h"
#include "engine/errors.h"
#include "services/transport/http_update_transport.h"
#include "support/https_server/test_https_server.h"
#include "support/qt/qt_printers.h"
#include "support/qt/wait_for_task.h"

using namespace nivora;
using namespace nivora::test;
using namespace std::chrono_literals;

namespace {

// Generous for the exchanges that must succeed; the tests never depend on
// how quickly anything happens.
constexpr std::chrono::milliseconds ample = 10s;

// GoogleTest builds a new fixture for each test, so the request counts start at zero and closing
// the transport in one test does not reach the next.
class HttpUpdateTransportTest : public testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so no test goes on without
        // its directory.
        ASSERT_TRUE(m_files.isValid());
        m_document = R"({"schema_version":1})";
        writeServed(QStringLiteral("latest.json"), m_document);
        m_server = std::make_unique<TestHttpsServer>(m_files.path());
    }

    // The file is closed, and so flushed, when the function returns, before a test can ask for it.
    // A failed ASSERT leaves only this function, not the calling test.
    void writeServed(const QString &name, const QByteArray &bytes)
    {
        QFile file(m_files.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    UpdateHttpResponse get(const QString &path, qint64 maxBytes = 4096, std::chrono::milliseconds timeout = ample)
    {
        return waitForTask(m_transport.get(m_server->url(path), maxBytes, timeout));
    }

    // The failure code of the UpdateException that the request raises.
    std::optional<UpdateFailureCode> failureOf(const QUrl &url, qint64 maxBytes = 4096,
                                               std::chrono::milliseconds timeout = ample)
    {
        return failureOf(m_transport, url, maxBytes, timeout);
    }

    // Static and given its transport, so that a test can pass one with other trust settings. Only
    // UpdateException becomes a code; exceptions of unrelated types go on to the test.
    static std::optional<UpdateFailureCode> failureOf(HttpUpdateTransport &transport, const QUrl &url,
                                                      qint64 maxBytes = 4096,
                                                      std::chrono::milliseconds timeout = ample)
    {
        try {
            waitForTask(transport.get(url, maxBytes, timeout));
        } catch (const UpdateException &error) {
            if (error.code() == UpdateFailureCode::offline) {
                EXPECT_STREQ(error.what(), "The update server could not be reached.");
            } else if (error.code() == UpdateFailureCode::responseTooLarge) {
                EXPECT_STREQ(error.what(), "Update response exceeds its maximum permitted size.");
            }
            return error.code();
        }
        // ADD_FAILURE and not FAIL, because FAIL returns without a value and this function has to
        // return one.
        ADD_FAILURE() << "the request succeeded";
        return std::nullopt;
    }

    // Waits until the server has seen the client go away mid-answer.
    void expectAbandoned(int count)
    {
        // The client may have its error before the server notices the closed connection, so the
        // count is polled for up to ten seconds while events are processed. It is compared for
        // equality: further abandoned answers would not pass.
        EXPECT_TRUE(QTest::qWaitFor([&] { return m_server->abandonedResponses() == count; }, 10000))
            << "the client did not cancel the response";
    }

    // Members are destroyed in reverse order, so the transport goes first, then the server, and
    // the directory it serves from last.
    QTemporaryDir m_files;
    QByteArray m_document;
    std::unique_ptr<TestHttpsServer> m_server;
    // Without this authority the certificate of the test server is refused and every request to it
    // ends as offline.
    HttpUpdateTransport m_transport{{TestCertificates::instance().authority()}};
};

TEST_F(HttpUpdateTransportTest, FetchesTheWholeBodyWithTheAcceptHeader)
{
    const UpdateHttpResponse response = get(QStringLiteral("/latest.json"));
    EXPECT_EQ(response.statusCode, 200);
    EXPECT_EQ(response.bodyBytes, m_document);

    // Fatal, because front() on an empty list is undefined. A count of one also rules out a silent
    // retry.
    ASSERT_EQ(m_server->requests().size(), 1);
    const RecordedRequest &request = m_server->requests().front();
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.path, "/latest.json");
    EXPECT_EQ(request.headers.value("accept"), "application/json, application/octet-stream");
    // "identity" asks for the body without compression, so the bytes received are those of the
    // file.
    EXPECT_EQ(request.headers.value("accept-encoding"), "identity");
}

TEST_F(HttpUpdateTransportTest, BodyOfExactlyTheLimitIsReturnedWhole)
{
    const QByteArray package(100000, 'p');
    writeServed(QStringLiteral("package.bin"), package);
    // The limit is inclusive: 100000 bytes pass under a limit of 100000 and fail under 99999.
    EXPECT_EQ(get(QStringLiteral("/package.bin"), package.size()).bodyBytes, package);
    EXPECT_EQ(failureOf(m_server->url(QStringLiteral("/package.bin")), package.size() - 1),
              UpdateFailureCode::responseTooLarge);
}

TEST_F(HttpUpdateTransportTest, BodyWithoutALengthUnderTheLimitIsReturned)
{
    // With no length to judge in advance, the transport can only count what arrives, and reaching
    // the limit exactly must not count as passing it.
    m_server->respond(QStringLiteral("/latest.json"), ServedResponse::fileWithoutLength());
    EXPECT_EQ(get(QStringLiteral("/latest.json"), m_document.size()).bodyBytes, m_document);
}

// The fixture is already a testing::Test, so only the parameter interface is added; TestWithParam
// would bring in a second Test base.
class StatusAnswer : public HttpUpdateTransportTest, public testing::WithParamInterface<int> {};

// Judging the status is the caller's: any answer within the limits comes back
// with its status and body, and a redirect is not followed.
TEST_P(StatusAnswer, IsReturnedAsItIs)
{
    // The redirect target exists on the server, so a transport that followed it would come back
    // with status 200, the document and a second request.
    const ServedResponse answer =
        ServedResponse::of("error page " + QByteArray::number(GetParam()), GetParam())
            .withHeader("Location", m_server->url(QStringLiteral("/latest.json")).toEncoded());
    m_server->respond(QStringLiteral("/other.json"), answer);
    const UpdateHttpResponse response = get(QStringLiteral("/other.json"));
    EXPECT_EQ(response.statusCode, GetParam());
    EXPECT_EQ(response.bodyBytes, *answer.body);
    EXPECT_EQ(m_server->requests().size(), 1);
}

INSTANTIATE_TEST_SUITE_P(Statuses, StatusAnswer, testing::Values(201, 301, 302, 400, 401, 403, 404, 410, 418,
                                                                 429, 500, 503));

TEST_F(HttpUpdateTransportTest, MissingFileIsA404Response)
{
    const UpdateHttpResponse response = get(QStringLiteral("/missing.json"));
    EXPECT_EQ(response.statusCode, 404);
    EXPECT_EQ(response.bodyBytes, "not found\n");
}

// The head declares too much: the transport must give up before the body,
// which here would take far longer than the time limit to arrive.
TEST_F(HttpUpdateTransportTest, DeclaredLengthOverTheLimitFailsBeforeTheBody)
{
    // At one byte every 50 ms the 600 bytes would take 30 s, beyond the ten seconds allowed. Only
    // a decision on the declared 600000 against the limit of 524288 gives responseTooLarge and not
    // a timeout.
    m_server->respond(QStringLiteral("/latest.json"),
                      ServedResponse::of(QByteArray(600, 'm')).declaring(600000).trickling(50ms, 1));
    EXPECT_EQ(failureOf(m_server->url(QStringLiteral("/latest.json")), 524288), UpdateFailureCode::responseTooLarge);
    expectAbandoned(1);
}

// The byte limit applies before the status is judged: a long error page is
// too large, not an HTTP status.
TEST_F(HttpUpdateTransportTest, LongErrorPageIsTooLarge)
{
    // 5000 bytes against a limit of 4096. Had the 404 been returned as a response, failureOf would
    // report that the request succeeded.
    m_server->respond(QStringLiteral("/latest.json.sig"), ServedResponse::of(QByteArray(5000, 'e'), 404));
    EXPECT_EQ(failureOf(m_server->url(QStringLiteral("/latest.json.sig")), 4096), UpdateFailureCode::responseTooLarge);
}

TEST_F(HttpUpdateTransportTest, EndlessBodyFailsOnceItPassesTheLimit)
{
    m_server->respond(QStringLiteral("/latest.json"), ServedResponse::endless());
    EXPECT_EQ(failureOf(m_server->url(QStringLiteral("/latest.json")), 524288), UpdateFailureCode::responseTooLarge);
    // Failing is not enough here: the connection must be dropped too, or the server would go on
    // sending.
    expectAbandoned(1);
}

TEST_F(HttpUpdateTransportTest, ChunkedBodyIsReturnedWholeAndHeldToTheLimit)
{
    QByteArray package(10000, 'c');
    // Every 97th byte gets a changing letter (a at 0, t at 97, m at 194), so that lost or swapped
    // chunks show in the comparison, which a uniform body could hide in part.
    for (qsizetype i = 0; i < package.size(); i += 97)
        package[i] = char('a' + i % 26);
    // 10000 bytes make twelve chunks of 777 and a last one of 676. The limit applies to the body
    // without the chunk framing, since a limit of exactly 10000 still lets it through.
    m_server->respond(QStringLiteral("/package.bin"), ServedResponse::of(package).chunkedBy(777));
    EXPECT_EQ(get(QStringLiteral("/package.bin"), package.size()).bodyBytes, package);
    EXPECT_EQ(failureOf(m_server->url(QStringLiteral("/package.bin")), package.size() - 1),
              UpdateFailureCode::responseTooLarge);
}

// The head has a limit of its own, 64 KiB: header lines of 1 KiB each.
TEST_F(HttpUpdateTransportTest, HeadIsHeldToItsOwnLimit)
{
    const QByteArray filler(1000, 'h');
    ServedResponse longHead = ServedResponse::of(m_document);
    // Forty lines come to about 40,600 bytes, under 65,536. They also exceed the default body
    // limit of 4096, so this answer passes only if the head is not counted against the body.
    for (int i = 0; i < 40; ++i)
        longHead = longHead.withHeader("X-Filler-" + QByteArray::number(i), filler);
    m_server->respond(QStringLiteral("/long-head.json"), longHead);
    EXPECT_EQ(get(QStringLiteral("/long-head.json")).bodyBytes, m_document);

    ServedResponse tooLong = longHead;
    // Seventy lines come to about 71,000 bytes, over 65,536, while the body stays as small as
    // before, so only the head can be the cause.
    for (int i = 40; i < 70; ++i)
        tooLong = tooLong.withHeader("X-Filler-" + QByteArray::number(i), filler);
    m_server->respond(QStringLiteral("/latest.json"), tooLong);
    EXPECT_EQ(failureOf(m_server->url(QStringLiteral("/latest.json"))), UpdateFailureCode::responseTooLarge);
}

// Every piece arrives quickly, but head and body together take longer than
// the one time limit.
TEST_F(HttpUpdateTransportTest, TrickledBodyPastTheDeadlineTimesOut)
{
    // One byte every 20 ms makes 20 s in all. A timer restarted by each byte would never reach 300
    // ms; only one that covers the whole exchange does.
    m_server->respond(QStringLiteral("/latest.json"),
                      ServedResponse::of(QByteArray(1000, 't')).trickling(20ms, 1));
    try {
        get(QStringLiteral("/latest.json"), 4096, 300ms);
        FAIL() << "the request succeeded";
    } catch (const TimeoutError &error) {
        EXPECT_STREQ(error.what(), "The complete update response timed out.");
        EXPECT_EQ(error.duration(), 300ms);
    }
    // The timeout has to end the transfer as well as the wait.
    expectAbandoned(1);
}

TEST_F(HttpUpdateTransportTest, SlowButTimelyBodyArrivesWhole)
{
    // Ten pieces of four bytes at 5 ms take about 50 ms, well within the default time.
    m_server->respond(QStringLiteral("/latest.json"),
                      ServedResponse::of(QByteArray(40, 's')).trickling(5ms, 4));
    EXPECT_EQ(get(QStringLiteral("/latest.json")).bodyBytes, QByteArray(40, 's'));
}

TEST_F(HttpUpdateTransportTest, ConnectionClosedMidBodyIsOffline)
{
    // The connection ends after 100 of 1000 bytes; the part that arrived must not be returned as
    // if it were the body.
    m_server->respond(QStringLiteral("/latest.json"),
                      ServedResponse::of(QByteArray(1000, 'c')).closingAfter(100));
    try {
        get(QStringLiteral("/latest.json"));
        FAIL() << "the request succeeded";
    } catch (const UpdateException &error) {
        EXPECT_EQ(error.code(), UpdateFailureCode::offline);
        EXPECT_TRUE(error.cause()) << "the network error is kept for the log";
    }
}

TEST_F(HttpUpdateTransportTest, RefusedConnectionIsOffline)
{
    // Listening on port 0 lets the system choose a free port. Once the socket is closed nothing
    // listens there, so the connection is refused.
    QTcpServer placeholder;
    ASSERT_TRUE(placeholder.listen(QHostAddress::LocalHost, 0));
    const quint16 closedPort = placeholder.serverPort();
    placeholder.close();
    EXPECT_EQ(failureOf(QUrl(QStringLiteral("https://127.0.0.1:%1/latest.json").arg(closedPort))),
              UpdateFailureCode::offline);
}

TEST_F(HttpUpdateTransportTest, UnknownHostIsOffline)
{
    // The top-level domain .invalid is reserved and never resolves, so the lookup fails on any
    // network.
    EXPECT_EQ(failureOf(QUrl(QStringLiteral("https://updates.nivora.invalid/latest.json"))),
              UpdateFailureCode::offline);
}

class UntrustedServer : public HttpUpdateTransportTest, public testing::WithParamInterface<ServerIdentity> {};

// The certificate check is never relaxed: a certificate for another host, or
// one that no trusted authority issued, makes the server unreachable.
TEST_P(UntrustedServer, IsOffline)
{
    // This second server offers the same files as the fixture's own, so the certificate is what
    // makes the request fail.
    TestHttpsServer server(m_files.path(), GetParam());
    EXPECT_EQ(failureOf(server.url(QStringLiteral("/latest.json"))), UpdateFailureCode::offline);
}

INSTANTIATE_TEST_SUITE_P(Certificates, UntrustedServer,
                         testing::Values(ServerIdentity::wrongHost, ServerIdentity::untrustedIssuer));

TEST_F(HttpUpdateTransportTest, WithoutTheExtraAuthorityTheTestServerIsUntrusted)
{
    // The same address succeeds through m_transport, so the added authority is what makes the
    // other tests pass, not a skipped check.
    HttpUpdateTransport systemTrustOnly;
    EXPECT_EQ(failureOf(systemTrustOnly, m_server->url(QStringLiteral("/latest.json"))), UpdateFailureCode::offline);
}

TEST_F(HttpUpdateTransportTest, NonPositiveLimitFailsBeforeAnyRequest)
{
    // Zero is the nearest value that must be refused, and -1 stands for the negative ones.
    for (qint64 limit : {0, -1}) {
        try {
            get(QStringLiteral("/latest.json"), limit);
            FAIL() << "the request succeeded";
        } catch (const ArgumentError &error) {
            EXPECT_STREQ(error.what(), "Must be positive");
            EXPECT_EQ(error.argumentName(), "maxBytes");
        }
    }
    // A request sent after them is the first the server sees.
    get(QStringLiteral("/latest.json"), 4096);
    ASSERT_EQ(m_server->requests().size(), 1);
    EXPECT_EQ(m_server->requests().front().path, "/latest.json");
}

TEST_F(HttpUpdateTransportTest, PlainHttpIsRefused)
{
    QUrl url = m_server->url(QStringLiteral("/latest.json"));
    // Host and port stay the same, so the scheme alone causes the refusal. The wait is inside
    // EXPECT_THROW, so the error may come from the call itself or from the task.
    url.setScheme(QStringLiteral("http"));
    EXPECT_THROW(waitForTask(m_transport.get(url, 4096, ample)), ArgumentError);
}

// A document and its signature are fetched together on one transport.
TEST_F(HttpUpdateTransportTest, ConcurrentRequestsEachGetTheirOwnBody)
{
    writeServed(QStringLiteral("latest.json.sig"), "signature");
    // Sent three bytes at a time, the document is likely still arriving when the signature is
    // asked for, so the two exchanges overlap.
    m_server->respond(QStringLiteral("/latest.json"),
                      ServedResponse::of(m_document).trickling(5ms, 3));
    auto document = m_transport.get(m_server->url(QStringLiteral("/latest.json")), 4096, ample);
    auto signature = m_transport.get(m_server->url(QStringLiteral("/latest.json.sig")), 4096, ample);
    // The later request is awaited first: it must finish without the earlier one having been
    // collected.
    EXPECT_EQ(waitForTask(std::move(signature)).bodyBytes, "signature");
    EXPECT_EQ(waitForTask(std::move(document)).bodyBytes, m_document);
}

TEST_F(HttpUpdateTransportTest, ClosingAbortsRequestsInFlightAndRefusesNewOnes)
{
    // This answer would take 20 s, so it is still under way when the transport is closed.
    m_server->respond(QStringLiteral("/latest.json"),
                      ServedResponse::of(QByteArray(1000, 'w')).trickling(20ms, 1));
    auto pending = m_transport.get(m_server->url(QStringLiteral("/latest.json")), 4096, ample);
    // Closing before the request reached the server would test an unsent request, not one in
    // flight.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m_server->requests().isEmpty(); }, 10000));
    m_transport.close();
    try {
        waitForTask(std::move(pending));
        FAIL() << "the request succeeded";
    } catch (const UpdateException &error) {
        EXPECT_EQ(error.code(), UpdateFailureCode::offline);
    }
    // After close a new request is a misuse by the caller and raises StateError, unlike the
    // aborted one, which ends as offline.
    EXPECT_THROW(get(QStringLiteral("/latest.json")), StateError);
}

} // namespace
