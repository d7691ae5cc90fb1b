#include "services/transport/http_update_transport.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QSslSocket>

#include "data/updates/update_exception.h"
#include "engine/errors.h"
#include "services/transport/http_response_reader.h"
#include "services/transport/next_socket_event.h"

namespace nivora {

namespace {

// What a response head (status line, header lines and the trailers of a
// chunked body) may cost. Real heads are a few hundred bytes.
constexpr qint64 headByteLimit = 64 * 1024;
// How much the connection may hold before the request takes it, so that a
// server cannot make it buffer more than this beyond the limits above.
constexpr qint64 socketBufferBytes = 64 * 1024;
constexpr qint64 readPieceBytes = 16 * 1024;

UpdateException unreachable(const QString &reason)
{
    return UpdateException(UpdateFailureCode::offline, QStringLiteral("The update server could not be reached."),
                           std::make_exception_ptr(NivoraError(reason.toStdString())));
}

// The connection belongs to one request; whatever way the request ends, the
// connection is cut and the socket released.
class SocketOwner {
public:
    explicit SocketOwner(QSslSocket *socket) : m_socket(socket) {}
    ~SocketOwner()
    {
        if (!m_socket)
            return;
        // An abort may be what ended the request; it is not repeated.
        if (m_socket->state() != QAbstractSocket::UnconnectedState)
            m_socket->abort();
        m_socket->deleteLater();
    }
    SocketOwner(const SocketOwner &) = delete;
    SocketOwner &operator=(const SocketOwner &) = delete;

    QSslSocket *get() const { return m_socket.data(); }

private:
    QPointer<QSslSocket> m_socket;
};

// One GET over HTTP/1.1 on a connection of its own. Lengths and digests are
// those of the bytes as served, so no content coding is asked for.
QByteArray requestFor(const QUrl &uri)
{
    QByteArray target = uri.path(QUrl::FullyEncoded).toLatin1();
    if (target.isEmpty())
        target = "/";
    if (uri.hasQuery())
        target += '?' + uri.query(QUrl::FullyEncoded).toLatin1();
    QByteArray host = uri.host(QUrl::FullyEncoded).toLatin1();
    if (host.contains(':'))
        host = '[' + host + ']';
    if (uri.port() != -1)
        host += ':' + QByteArray::number(uri.port());
    return "GET " + target + " HTTP/1.1\r\nHost: " + host
           + "\r\nAccept: application/json, application/octet-stream\r\nAccept-Encoding: identity\r\n"
             "Connection: close\r\nUser-Agent: Nivora\r\n\r\n";
}

bool connectionEnded(const QSslSocket &socket)
{
    return socket.state() == QAbstractSocket::UnconnectedState;
}

// Anything but the server closing the connection, which ends a body that
// runs to the end of the connection.
bool connectionFailed(const QSslSocket &socket)
{
    const QAbstractSocket::SocketError error = socket.error();
    return error != QAbstractSocket::UnknownSocketError && error != QAbstractSocket::RemoteHostClosedError;
}

} // namespace

HttpUpdateTransport::HttpUpdateTransport(const QList<QSslCertificate> &extraCaCertificates)
    : m_client(std::make_unique<QObject>()),
      m_closed(std::make_shared<bool>(false)),
      m_tls(QSslConfiguration::defaultConfiguration())
{
    m_tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
    if (!extraCaCertificates.isEmpty())
        m_tls.addCaCertificates(extraCaCertificates);
}

HttpUpdateTransport::~HttpUpdateTransport()
{
    close();
}

void HttpUpdateTransport::close()
{
    if (!m_client)
        return;
    *m_closed = true;
    QObject *client = m_client.release();
    // Cutting each connection wakes its request, which then fails as
    // offline; the sockets go later, since this may run inside one of their
    // signals.
    const auto sockets = client->findChildren<QSslSocket *>(Qt::FindDirectChildrenOnly);
    for (QSslSocket *socket : sockets)
        socket->abort();
    client->deleteLater();
}

QCoro::Task<UpdateHttpResponse> HttpUpdateTransport::get(QUrl uri, qint64 maxBytes,
                                                         std::chrono::milliseconds timeout)
{
    if (maxBytes <= 0)
        throw ArgumentError("Must be positive", "maxBytes");
    if (uri.scheme() != u"https" || uri.host().isEmpty())
        throw ArgumentError("Only https URLs are fetched: " + uri.toDisplayString().toStdString(), "uri");
    if (!m_client)
        throw StateError("The update transport is closed.");

    QElapsedTimer stopwatch;
    stopwatch.start();
    const std::shared_ptr<bool> closed = m_closed;

    SocketOwner owner(new QSslSocket(m_client.get()));
    owner.get()->setSslConfiguration(m_tls);
    owner.get()->setReadBufferSize(socketBufferBytes);
    // Certificate and host name are verified against the URL's host.
    owner.get()->connectToHostEncrypted(uri.host(), static_cast<quint16>(uri.port(443)));

    const QByteArray request = requestFor(uri);
    HttpResponseReader response(maxBytes, headByteLimit);
    bool sent = false;
    const auto deadline = std::chrono::duration_cast<std::chrono::nanoseconds>(timeout);
    try {
        for (;;) {
            QSslSocket *socket = owner.get();
            if (!socket || *closed)
                throw unreachable(QStringLiteral("The request was discarded."));
            if (!sent && socket->isEncrypted()) {
                socket->write(request);
                sent = true;
            }
            while (sent && !response.isComplete() && socket->bytesAvailable() > 0)
                response.feed(socket->read(readPieceBytes));
            if (response.isComplete())
                break;
            if (connectionFailed(*socket) || (!sent && connectionEnded(*socket)))
                throw unreachable(socket->errorString());
            if (connectionEnded(*socket)) {
                response.finishAtClose();
                break;
            }

            const auto left = deadline - std::chrono::nanoseconds(stopwatch.nsecsElapsed());
            if (left < std::chrono::microseconds(1))
                throw TimeoutError("The complete update response timed out.", timeout);
            co_await NextSocketEvent(socket, std::chrono::ceil<std::chrono::milliseconds>(left));
        }
    } catch (const BrokenHttpResponse &error) {
        throw unreachable(QString::fromUtf8(error.what()));
    }
    co_return UpdateHttpResponse{response.statusCode(), response.body()};
}

} // namespace nivora
