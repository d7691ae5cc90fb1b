/*
 * Runs a local HTTPS server whose answers can be planned per path, including slow, cut-off,
 * mislabelled and endless ones. Each accepted socket gets an Exchange, which collects the request
 * head and passes it to TestHttpsServer::answer. That records the request, picks the planned
 * response or a file under the root, and calls Exchange::start, at once or after enough requests
 * have arrived. From there the Exchange writes the answer, paced by a timer where needed, and
 * deletes itself when the connection ends.
 */
#include "support/https_server/test_https_server.h"

#include <stdexcept>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSslConfiguration>
#include <QSslServer>
#include <QSslSocket>
#include <QPointer>
#include <QTimer>

namespace nivora::test {

namespace {

constexpr qint64 endlessChunk = 16 * 1024;
// Endless output is topped up only while less than this is queued, so a slow client does not make
// memory grow. From an empty queue that is four chunks of 16384 bytes.
constexpr qint64 endlessBacklog = 64 * 1024;

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 301:
        return "Moved Permanently";
    case 404:
        return "Not Found";
    case 500:
        return "Internal Server Error";
    case 503:
        return "Service Unavailable";
    default:
        return "Status";
    }
}

// Expects the head without its closing blank line. Header names are stored in lower case, so
// lookups must use lower case too. A request line that does not split into exactly three parts at
// single spaces gives nullopt.
std::optional<RecordedRequest> parseHead(const QByteArray &head)
{
    const QList<QByteArray> lines = head.split('\n');
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    if (requestLine.size() != 3)
        return std::nullopt;
    RecordedRequest request{requestLine[0], requestLine[1], {}};
    // "/a.json?v=2" is recorded as "/a.json", so planned responses and files match whatever the
    // query is.
    const qsizetype query = request.path.indexOf('?');
    if (query >= 0)
        request.path.truncate(query);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const qsizetype colon = line.indexOf(':');
        // Lines without a colon, or with nothing before it, are skipped.
        if (colon > 0)
            request.headers.insert(line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed());
    }
    return request;
}

} // namespace

ServedResponse ServedResponse::of(QByteArray body, int status)
{
    ServedResponse response;
    response.status = status;
    response.body = std::move(body);
    return response;
}

ServedResponse ServedResponse::fileWithoutLength()
{
    ServedResponse response;
    response.omitLength = true;
    return response;
}

ServedResponse ServedResponse::endless()
{
    ServedResponse response;
    response.endlessBody = true;
    return response;
}

ServedResponse ServedResponse::endlessHeadLines()
{
    ServedResponse response;
    response.endlessHead = true;
    return response;
}

// Like the other const modifiers, works on a copy, so calls can be chained and the original plan
// reused. The length goes into the header only and may differ from the bytes sent.
ServedResponse ServedResponse::declaring(qint64 length) const
{
    ServedResponse response = *this;
    response.declaredLength = length;
    return response;
}

ServedResponse ServedResponse::trickling(std::chrono::milliseconds interval, qint64 chunk) const
{
    ServedResponse response = *this;
    response.trickleInterval = interval;
    response.trickleChunk = chunk;
    return response;
}

ServedResponse ServedResponse::closingAfter(qint64 bodyBytes) const
{
    ServedResponse response = *this;
    response.closeAfterBodyBytes = bodyBytes;
    return response;
}

ServedResponse ServedResponse::chunkedBy(qint64 size) const
{
    ServedResponse response = *this;
    response.chunkSize = size;
    return response;
}

ServedResponse ServedResponse::withHeader(QByteArray name, QByteArray value) const
{
    ServedResponse response = *this;
    response.extraHeaders.append({std::move(name), std::move(value)});
    return response;
}

// One connection: reads the request head, then writes the answer in the way
// its ServedResponse asks for.
ServedResponse ServedResponse::heldUntil(int recordedRequests) const
{
    ServedResponse response = *this;
    // The held request counts itself, since it is recorded before the check: with 2, the first
    // request waits until a second one arrives.
    response.heldUntilRequests = recordedRequests;
    return response;
}

// Handles a single request per connection. It is a child of the server, and the socket is its
// child, so deleting the exchange also deletes the socket.
class TestHttpsServer::Exchange : public QObject {
public:
    Exchange(QSslSocket *socket, TestHttpsServer *server) : QObject(server), m_socket(socket), m_server(server)
    {
        socket->setParent(this);
        connect(socket, &QIODevice::readyRead, this, &Exchange::readHead);
        connect(socket, &QAbstractSocket::disconnected, this, &Exchange::clientGone);
        connect(&m_pacer, &QTimer::timeout, this, &Exchange::sendMore);
        // The head may have arrived before readyRead was connected, and no further signal would
        // announce it.
        readHead();
    }

    void start(int status, const QByteArray &contentType, QByteArray body, const ServedResponse &response)
    {
        m_response = response;
        m_body = std::move(body);
        // Only the status line goes out here; sendMore adds header lines without end, and the
        // blank line that would close the head never comes.
        if (response.endlessHead) {
            m_socket->write("HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonPhrase(status) + "\r\n");
            m_pacer.start(std::chrono::milliseconds(1));
            return;
        }
        QByteArray head = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonPhrase(status) + "\r\n"
                          + "Content-Type: " + contentType + "\r\nConnection: close\r\n";
        if (response.chunkSize > 0) {
            head += "Transfer-Encoding: chunked\r\n";
            QByteArray chunked;
            // Chunk sizes are hexadecimal, and the extension gives the decimal offset. A 10-byte
            // body with chunkSize 4 becomes chunks headed "4;piece=0", "4;piece=4" and
            // "2;piece=8".
            for (qint64 at = 0; at < m_body.size(); at += response.chunkSize) {
                const QByteArray piece = m_body.mid(at, response.chunkSize);
                chunked += QByteArray::number(piece.size(), 16) + ";piece=" + QByteArray::number(at) + "\r\n" + piece
                           + "\r\n";
            }
            m_body = chunked + "0\r\nX-Trailer: done\r\n\r\n";
        } else if (!response.omitLength && !response.endlessBody) {
            // Chunked, endless and length-less answers skip this header; without a length or
            // chunks, the client learns of the end only from the closed connection.
            head += "Content-Length: " + QByteArray::number(response.declaredLength.value_or(m_body.size()))
                    + "\r\n";
        }
        for (const auto &[name, value] : response.extraHeaders)
            head += name + ": " + value + "\r\n";
        m_socket->write(head + "\r\n");
        // For a chunked answer m_body already holds the encoded form, so the limit counts framing
        // bytes as well. A limit beyond the body is cut to its size: 100 for a 40-byte body gives
        // 40.
        m_limit = std::min<qint64>(response.closeAfterBodyBytes.value_or(m_body.size()), m_body.size());

        if (response.endlessBody) {
            m_pacer.start(std::chrono::milliseconds(1));
        } else if (response.trickleInterval.count() > 0) {
            m_pacer.start(response.trickleInterval);
        } else {
            m_socket->write(m_body.left(m_limit));
            finish();
        }
    }

private:
    void readHead()
    {
        if (m_answered)
            return;
        m_received += m_socket->readAll();
        const qsizetype end = m_received.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        // Set before answering, so bytes that arrive later, even while the answer is held, cannot
        // start a second one.
        m_answered = true;
        const std::optional<RecordedRequest> request = parseHead(m_received.left(end));
        if (!request) {
            m_socket->abort();
            return;
        }
        m_server->answer(this, *request);
    }

    void sendMore()
    {
        if (m_response.endlessHead) {
            // Name, filler and line end add up to exactly 1024 bytes.
            static const QByteArray line = "X-Filler: " + QByteArray(1024 - 12, 'h') + "\r\n";
            while (m_socket->encryptedBytesToWrite() + m_socket->bytesToWrite() < endlessBacklog)
                m_socket->write(line);
            return;
        }
        if (m_response.endlessBody) {
            while (m_socket->encryptedBytesToWrite() + m_socket->bytesToWrite() < endlessBacklog)
                m_socket->write(QByteArray(endlessChunk, 'x'));
            return;
        }
        // The last piece is whatever remains: a limit of 10 with a chunk of 4 sends 4, 4 and 2
        // bytes. An empty body finishes on the first tick.
        const qint64 piece = std::min(m_response.trickleChunk, m_limit - m_sent);
        m_socket->write(m_body.mid(m_sent, piece));
        m_sent += piece;
        if (m_sent >= m_limit)
            finish();
    }

    void finish()
    {
        m_pacer.stop();
        // Set before disconnecting, because disconnected can be emitted during that call and
        // clientGone would then count a complete answer as abandoned.
        m_finished = true;
        m_socket->disconnectFromHost(); // after the pending bytes are written
    }

    void clientGone()
    {
        m_pacer.stop();
        // Counts clients that left after their request was read but before the answer was
        // finished, including those still being held. An endless answer can end only this way.
        if (m_answered && !m_finished)
            ++m_server->m_abandonedResponses;
        // Deferred because this slot runs inside a signal of the socket, which the exchange owns.
        deleteLater();
    }

    QSslSocket *m_socket;
    TestHttpsServer *m_server;
    QTimer m_pacer;
    QByteArray m_received;
    ServedResponse m_response;
    QByteArray m_body;
    qint64 m_limit = 0;
    qint64 m_sent = 0;
    bool m_answered = false;
    bool m_finished = false;
};

TestHttpsServer::TestHttpsServer(QString rootDirectory, ServerIdentity identity)
    : m_root(std::move(rootDirectory)), m_server(std::make_unique<QSslServer>())
{
    if (!QSslSocket::supportsSsl())
        throw std::runtime_error("Qt has no TLS backend with SSL support");
    const ServerCredentials &credentials = TestCertificates::instance().credentials(identity);
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setLocalCertificate(credentials.certificate);
    tls.setPrivateKey(credentials.privateKey);
    tls.setPeerVerifyMode(QSslSocket::VerifyNone); // clients present no certificate
    // Exchange writes HTTP/1.1 only, so no other protocol is offered in the handshake.
    tls.setAllowedNextProtocols({QSslConfiguration::NextProtocolHttp1_1});
    m_server->setSslConfiguration(tls);
    connect(m_server.get(), &QTcpServer::pendingConnectionAvailable, this, &TestHttpsServer::accept);
    // Port 0 lets the system choose a free port, which port() and url() then report.
    if (!m_server->listen(QHostAddress::LocalHost, 0))
        throw std::runtime_error("cannot listen on 127.0.0.1: " + m_server->errorString().toStdString());
}

TestHttpsServer::~TestHttpsServer()
{
    m_server->close();
}

quint16 TestHttpsServer::port() const
{
    return m_server->serverPort();
}

QUrl TestHttpsServer::url(const QString &path) const
{
    QUrl url;
    url.setScheme(QStringLiteral("https"));
    url.setHost(QStringLiteral("127.0.0.1"));
    url.setPort(port());
    url.setPath(path);
    return url;
}

void TestHttpsServer::respond(const QString &path, ServedResponse response)
{
    // The key is compared with the path as received, without its query but still percent-encoded.
    m_responses.insert(path.toUtf8(), std::move(response));
}

void TestHttpsServer::accept()
{
    // Several connections may be waiting by the time the slot runs, so the queue is emptied.
    while (m_server->hasPendingConnections()) {
        auto *socket = qobject_cast<QSslSocket *>(m_server->nextPendingConnection());
        if (socket)
            new Exchange(socket, this);
    }
}

void TestHttpsServer::answer(Exchange *exchange, const RecordedRequest &request)
{
    // Recorded before anything else, so that the counts used for holding include this request.
    m_requests.append(request);
    const QString path = QString::fromUtf8(QByteArray::fromPercentEncoding(request.path));
    const QByteArray contentType = path.endsWith(u".json") ? "application/json" : "application/octet-stream";

    const auto planned = m_responses.constFind(request.path);
    const ServedResponse response = planned != m_responses.cend() ? *planned : ServedResponse{};

    QByteArray body;
    int status = response.status;
    if (response.body) {
        body = *response.body;
    } else {
        const QString file = QDir::cleanPath(m_root + u'/' + path);
        QFile served(file);
        // cleanPath has already resolved any "..", so with root /srv/data the path /../x becomes
        // /srv/x and is refused. The added slash keeps /srv/database from passing as inside.
        const bool inside = file.startsWith(QDir::cleanPath(m_root) + u'/');
        if (inside && QFileInfo(file).isFile() && served.open(QIODevice::ReadOnly)) {
            body = served.readAll();
        } else {
            // Replaces the planned status too, while the plan's headers and pacing still apply to
            // this answer.
            status = 404;
            body = "not found\n";
        }
    }
    if (response.heldUntilRequests > m_requests.size()) {
        // The client may leave while its answer waits, which deletes the exchange; the QPointer
        // then turns null and the answer is dropped.
        QPointer<Exchange> held(exchange);
        m_held.append([held, status, contentType, body = std::move(body), response]() mutable {
            if (held)
                held->start(status, contentType, std::move(body), response);
        });
        // m_held and m_heldUntil run in parallel, so an entry must be added to or removed from
        // both.
        m_heldUntil.append(response.heldUntilRequests);
    } else {
        exchange->start(status, contentType, std::move(body), response);
    }
    // Runs for every request, since the one just recorded may be what earlier held answers were
    // waiting for.
    startHeldAnswers();
}

void TestHttpsServer::startHeldAnswers()
{
    // The index moves on only past entries that stay; after a removal the next entry slides into
    // the same place.
    for (qsizetype i = 0; i < m_held.size();) {
        if (m_heldUntil[i] > m_requests.size()) {
            ++i;
            continue;
        }
        // Taken out of both lists before it is called, so they already agree while the answer is
        // being started.
        std::function<void()> start = m_held.takeAt(i);
        m_heldUntil.removeAt(i);
        start();
    }
}

} // namespace nivora::test
