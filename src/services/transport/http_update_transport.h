#pragma once

#include <memory>

#include <QList>
#include <QSslCertificate>
#include <QSslConfiguration>

#include "services/transport/update_transport.h"

class QNetworkAccessManager;

namespace nivora {

// UpdateTransport over HTTPS with one QNetworkAccessManager of its own.
// Certificate and host-name verification always stay on; only https URLs are
// fetched, over HTTP/1.1 without transfer compression, and redirects are
// returned to the caller rather than followed.
class HttpUpdateTransport final : public UpdateTransport {
public:
    // `extraCaCertificates` are trusted beside the system's authorities, for
    // a deployment that uses its own certificate authority.
    explicit HttpUpdateTransport(const QList<QSslCertificate> &extraCaCertificates = {});
    ~HttpUpdateTransport() override;

    // Fails with ArgumentError ("uri") for a URL that is not https, and with
    // StateError once the transport is closed.
    QCoro::Task<UpdateHttpResponse> get(QUrl uri, qint64 maxBytes, std::chrono::milliseconds timeout) override;
    // Aborts requests still in flight (they fail as offline) and releases the
    // HTTP client.
    void close() override;

private:
    std::unique_ptr<QNetworkAccessManager> m_client;
    QSslConfiguration m_tls;
};

} // namespace nivora
