#pragma once

#include <chrono>

#include <QByteArray>
#include <QUrl>
#include <QCoroTask>

namespace nivora {

struct UpdateHttpResponse {
    int statusCode = 0;
    QByteArray bodyBytes; // the whole body as received
};

// The HTTP layer through which the update and add-on services fetch their
// documents and packages. It judges only size and time; the status and the
// body are the caller's to judge.
class UpdateTransport {
public:
    virtual ~UpdateTransport() = default;

    // GETs `uri`. The body may not exceed `maxBytes` and the whole exchange,
    // head and body, must finish within `timeout`. Fails with ArgumentError
    // ("maxBytes") when the limit is not positive, UpdateException
    // (responseTooLarge, offline) or TimeoutError.
    virtual QCoro::Task<UpdateHttpResponse> get(QUrl uri, qint64 maxBytes, std::chrono::milliseconds timeout) = 0;
    virtual void close() = 0;
};

} // namespace nivora
