#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include "engine/errors.h"

namespace nivora {

// A response that does not follow HTTP/1.1: the server was not properly
// reached.
class BrokenHttpResponse : public NivoraError {
public:
    using NivoraError::NivoraError;
};

// Reads one HTTP/1.1 response from the bytes of its connection as they
// arrive, and holds both parts to a limit: the head (status line, header
// lines and the trailers of a chunked body) to `maxHeadBytes`, the body to
// `maxBodyBytes`, each checked before anything beyond it is kept. Bodies are
// framed by Content-Length, by chunked transfer coding or by the end of the
// connection, and are kept exactly as sent: no content coding is undone.
// Interim 1xx answers are skipped. Fails with UpdateException
// (responseTooLarge) or BrokenHttpResponse.
class HttpResponseReader {
public:
    HttpResponseReader(qint64 maxBodyBytes, qint64 maxHeadBytes);

    void feed(QByteArrayView bytes);
    // The connection has ended. Completes a body that runs to the end of
    // the connection; any other unfinished response is broken.
    void finishAtClose();

    bool isComplete() const { return m_stage == Stage::complete; }
    int statusCode() const { return m_status; }
    const QByteArray &body() const { return m_body; }

private:
    enum class Stage { head, lengthBody, closeBody, chunkSize, chunkData, chunkEnd, trailers, complete };

    // Each returns how many of the bytes it used.
    qsizetype readHead(QByteArrayView bytes);
    qsizetype readLine(QByteArrayView bytes, bool &lineEnded);
    qsizetype readBodyBytes(QByteArrayView bytes, qint64 wanted);
    void startBody(const QByteArray &head);
    void keep(QByteArrayView bytes);
    void countHeadBytes(qint64 count);

    qint64 m_maxBody;
    qint64 m_maxHead;
    Stage m_stage = Stage::head;
    qint64 m_headBytes = 0;
    QByteArray m_pending; // an unfinished head or line
    int m_status = 0;
    qint64 m_left = 0; // bytes still expected of the body or of the chunk
    QByteArray m_body;
};

} // namespace nivora
