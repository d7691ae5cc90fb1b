#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QUrl>

#include "support/https_server/test_certificates.h"

class QSslServer;
class QSslSocket;

namespace nivora::test {

// How the server answers one path instead of serving the file. Built from
// of() with the misbehaviours chained on:
//   ServedResponse::of(body).declaring(600000).trickling(50ms, 1)
struct ServedResponse {
    int status = 200;
    // Body instead of the file's content (the file need not exist).
    std::optional<QByteArray> body;
    // A Content-Length that differs from the body's real length.
    std::optional<qint64> declaredLength;
    // No Content-Length: the body ends when the connection closes.
    bool omitLength = false;
    // No Content-Length and a body that never ends.
    bool endlessBody = false;
    // A status line followed by header lines of 1 KiB that never end: the
    // body is never reached.
    bool endlessHead = false;
    // Head at once, then the body in pieces of `trickleChunk` bytes, one per
    // interval.
    std::chrono::milliseconds trickleInterval{0};
    qint64 trickleChunk = 1;
    // Transfer-Encoding: chunked, in chunks of this many bytes, instead of
    // a Content-Length.
    qint64 chunkSize = 0;
    // The connection is closed after this many body bytes.
    std::optional<qint64> closeAfterBodyBytes;
    // Further header lines, such as a Location for a redirect.
    QList<std::pair<QByteArray, QByteArray>> extraHeaders;
    // The answer starts only once the server has recorded this many
    // requests, this one among them.
    int heldUntilRequests = 0;

    static ServedResponse of(QByteArray body, int status = 200);
    // The file's content (or a 404), sent without a length.
    static ServedResponse fileWithoutLength();
    static ServedResponse endless();
    static ServedResponse endlessHeadLines();

    ServedResponse declaring(qint64 length) const;
    ServedResponse trickling(std::chrono::milliseconds interval, qint64 chunk) const;
    ServedResponse closingAfter(qint64 bodyBytes) const;
    ServedResponse chunkedBy(qint64 size) const;
    ServedResponse withHeader(QByteArray name, QByteArray value) const;    ServedResponse heldUntil(int recordedRequests) const;
};

struct RecordedRequest {
    QByteArray method;
    QByteArray path;
    // Header names in lower case.
    QMap<QByteArray, QByteArray> headers;
};

// A real HTTPS/1.1 server on 127.0.0.1 for tests. It serves the files of a
// directory (404 for anything else), answers "Connection: close", and
// misbehaves on the paths it is told to. It runs on the calling thread's
// event loop, beside the client under test.
class TestHttpsServer : public QObject {
    Q_OBJECT

public:
    explicit TestHttpsServer(QString rootDirectory, ServerIdentity identity = ServerIdentity::trusted);
    ~TestHttpsServer() override;

    quint16 port() const;
    // https://127.0.0.1:<port><path>
    QUrl url(const QString &path) const;

    void respond(const QString &path, ServedResponse response);

    const QList<RecordedRequest> &requests() const { return m_requests; }
    // Connections whose client went away before the server finished its answer.
    int abandonedResponses() const { return m_abandonedResponses; }

private:
    class Exchange;
    void accept();
    void answer(Exchange *exchange, const RecordedRequest &request);
    void startHeldAnswers();

    QString m_root;
    std::unique_ptr<QSslServer> m_server;
    QHash<QByteArray, ServedResponse> m_responses;
    QList<RecordedRequest> m_requests;
    // Answers waiting for more requests: started in order once their count
    // is reached.
    QList<std::function<void()>> m_held;
    QList<int> m_heldUntil;
    int m_abandonedResponses = 0;
};

} // namespace nivora::test
