#pragma once

#include <memory>

#include <QList>
#include <QObject>
#include <QSslCertificate>
#include <QSslConfiguration>

#include "services/transport/update_transport.h"

namespace nivora {

// UpdateTransport over HTTPS, one connection per request. Certificate and
// host-name verification always stay on; only https URLs are fetched, over
// HTTP/1.1 without content coding, and redirects are returned to the caller
// rather than followed. The response head is held to 64 KiB, like the body
// to its limit, before any of it is kept.
class HttpUpdateTransport final : public UpdateTransport {
public:
    // `extraCaCertificates` are trusted beside the system's authorities, for
    // a deployment that uses its own certificate authority.
    explicit HttpUpdateTransport(const QList<QSslCertificate> &extraCaCertificates = {});
    ~HttpUpdateTransport() override;

    // Fails with ArgumentError ("uri") for a URL that is not https, and with
    // StateError once the transport is closed.
    QCoro::Task<UpdateHttpResponse> get(QUrl uri, qint64 maxBytes, std::chrono::milliseconds timeout) override;
    // Cuts the connections of requests still in flight (they fail as
    // offline) and releases the client.
    void close() override;

private:
    // The parent of every connection in flight.
    std::unique_ptr<QObject> m_client;
    // Shared with the requests in flight, which may outlive the transport.
    std::shared_ptr<bool> m_closed;
    QSslConfiguration m_tls;
};

} // namespace nivora
