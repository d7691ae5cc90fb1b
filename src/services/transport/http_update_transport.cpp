#include "services/transport/http_update_transport.h"

#include <algorithm>

#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>

#include "data/updates/update_exception.h"
#include "engine/errors.h"
#include "services/transport/next_reply_event.h"

namespace nivora {

namespace {

// How much of a body Qt may hold before we take it: the limit plus one byte,
// so that an overrun shows, but never more than this.
constexpr qint64 largestReadBuffer = 256 * 1024;

UpdateException tooLarge()
{
    return UpdateException(UpdateFailureCode::responseTooLarge,
                           QStringLiteral("Update response exceeds its maximum permitted size."));
}

UpdateException unreachable(const QString &reason)
{
    return UpdateException(UpdateFailureCode::offline, QStringLiteral("The update server could not be reached."),
                           std::make_exception_ptr(NivoraError(reason.toStdString())));
}

// The reply belongs to one request; whatever way the request ends, an
// unfinished body is cancelled and the reply released.
class ReplyOwner {
public:
    explicit ReplyOwner(QNetworkReply *reply) : m_reply(reply) {}
    ~ReplyOwner()
    {
        if (!m_reply)
            return;
        if (!m_reply->isFinished())
            m_reply->abort();
        m_reply->deleteLater();
    }
    ReplyOwner(const ReplyOwner &) = delete;
    ReplyOwner &operator=(const ReplyOwner &) = delete;

    QNetworkReply *get() const { return m_reply.data(); }

private:
    QPointer<QNetworkReply> m_reply;
};

bool headArrived(const QNetworkReply &reply)
{
    return reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
}

// Qt reports statuses of 400 and above as errors too; those are answers that
// the caller judges. Everything at the network layer, and a body that broke
// off or could not be parsed, means the server was not properly reached.
bool isNetworkFailure(const QNetworkReply &reply)
{
    const QNetworkReply::NetworkError error = reply.error();
    if (error == QNetworkReply::NoError)
        return false;
    return !headArrived(reply) || error < QNetworkReply::ProxyConnectionRefusedError
           || error == QNetworkReply::ProtocolFailure;
}

void checkDeclaredLength(const QNetworkReply &reply, qint64 maxBytes)
{
    const QVariant declared = reply.header(QNetworkRequest::ContentLengthHeader);
    if (declared.isValid() && declared.toLongLong() > maxBytes)
        throw tooLarge();
}

// Takes what has arrived, checking the running total before keeping it.
void takeAvailableBody(QNetworkReply &reply, QByteArray &body, qint64 maxBytes)
{
    const qint64 available = reply.bytesAvailable();
    if (available <= 0)
        return;
    if (body.size() + available > maxBytes)
        throw tooLarge();
    body.append(reply.read(available));
}

} // namespace

HttpUpdateTransport::HttpUpdateTransport(const QList<QSslCertificate> &extraCaCertificates)
    : m_client(std::make_unique<QNetworkAccessManager>()), m_tls(QSslConfiguration::defaultConfiguration())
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
    QNetworkAccessManager *client = m_client.release();
    // Aborting finishes each reply, so its request fails as offline; the
    // client goes later, since this may run inside one of its signals.
    const auto replies = client->findChildren<QNetworkReply *>();
    for (QNetworkReply *reply : replies)
        reply->abort();
    client->deleteLater();
}

QCoro::Task<UpdateHttpResponse> HttpUpdateTransport::get(QUrl uri, qint64 maxBytes,
                                                         std::chrono::milliseconds timeout)
{
    if (maxBytes <= 0)
        throw ArgumentError("Must be positive", "maxBytes");
    if (uri.scheme() != u"https")
        throw ArgumentError("Only https URLs are fetched: " + uri.toDisplayString().toStdString(), "uri");
    if (!m_client)
        throw StateError("The update transport is closed.");

    QElapsedTimer stopwatch;
    stopwatch.start();

    QNetworkRequest request(uri);
    request.setRawHeader("Accept", "application/json, application/octet-stream");
    // Lengths and digests are those of the bytes as served, so no transfer
    // encoding may change them.
    request.setRawHeader("Accept-Encoding", "identity");
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    // HTTP/1.1 only: its read buffer limit holds back the socket, while
    // HTTP/2 flow control would let Qt take in a whole window beyond the limit.
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    request.setSslConfiguration(m_tls);

    ReplyOwner owner(m_client->get(request));
    owner.get()->setReadBufferSize(std::min(maxBytes + 1, largestReadBuffer));

    QByteArray body;
    bool headChecked = false;
    const auto deadline = std::chrono::duration_cast<std::chrono::nanoseconds>(timeout);
    for (;;) {
        QNetworkReply *reply = owner.get();
        if (!reply)
            throw unreachable(QStringLiteral("The request was discarded."));
        if (!headChecked && headArrived(*reply)) {
            checkDeclaredLength(*reply, maxBytes);
            headChecked = true;
        }
        if (headChecked)
            takeAvailableBody(*reply, body, maxBytes);
        if (reply->isFinished())
            break;

        const auto left = deadline - std::chrono::nanoseconds(stopwatch.nsecsElapsed());
        if (left < std::chrono::microseconds(1))
            throw TimeoutError("The complete update response timed out.", timeout);
        co_await NextReplyEvent(reply, std::chrono::ceil<std::chrono::milliseconds>(left));
    }

    QNetworkReply *reply = owner.get();
    if (isNetworkFailure(*reply))
        throw unreachable(reply->errorString());
    co_return UpdateHttpResponse{reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), body};
}

} // namespace nivora
