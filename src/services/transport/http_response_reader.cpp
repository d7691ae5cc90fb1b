/*
 * Parses one HTTP/1.x response incrementally, as a state machine driven by whatever pieces the
 * connection delivers. The feed loop hands the remaining bytes to the current stage, which reports
 * how many it used, so a piece may end anywhere, even inside a line ending. Once a head is whole,
 * its status and header lines choose the stage that delimits the body. Unfinished heads and lines
 * wait in one shared pending buffer, which has to be emptied before the next stage starts. The
 * caller reports the end of the connection separately, because only that can complete a body
 * without a declared length.
 */
#include "services/transport/http_response_reader.h"

#include <optional>

#include <QList>

#include "data/updates/update_exception.h"

namespace nivora {

namespace {

// A chunk-size line with its extensions; real ones are a few bytes.
constexpr qsizetype longestChunkLine = 1024;

UpdateException tooLarge()
{
    return UpdateException(UpdateFailureCode::responseTooLarge,
                           QStringLiteral("Update response exceeds its maximum permitted size."));
}

[[noreturn]] void broken(const char *why)
{
    throw BrokenHttpResponse(why);
}

// Where the blank line that ends a head ends, or -1.
qsizetype headEnd(const QByteArray &bytes, qsizetype from)
{
    // Each newline is judged by the bytes before it, so the scan never starts below index 1. Bare
    // and CRLF line endings are both accepted.
    for (qsizetype i = qMax<qsizetype>(from, 1); i < bytes.size(); ++i) {
        if (bytes[i] != '\n')
            continue;
        if (bytes[i - 1] == '\n')
            return i + 1;
        if (i >= 2 && bytes[i - 1] == '\r' && bytes[i - 2] == '\n')
            return i + 1;
    }
    return -1;
}

QByteArray withoutCarriageReturn(QByteArray line)
{
    if (line.endsWith('\r'))
        line.chop(1);
    return line;
}

bool isDigits(QByteArrayView text)
{
    // Rejecting empty text also makes a list such as "5," an invalid length, since its second part
    // is empty.
    if (text.isEmpty())
        return false;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
    }
    return true;
}

bool isHexDigits(QByteArrayView text)
{
    if (text.isEmpty())
        return false;
    for (char c : text) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')))
            return false;
    }
    return true;
}

// "HTTP/1.x NNN reason": the status, or 0 when the line is not one.
int statusOf(const QByteArray &line)
{
    // The shortest accepted line is 12 bytes, such as "HTTP/1.1 200": the space at index 8, the
    // code at 9 to 11.
    if (!line.startsWith("HTTP/1.") || line.size() < 12 || line[8] != ' ')
        return 0;
    const QByteArray code = line.mid(9, 3);
    if (!isDigits(code) || (line.size() > 12 && line[12] != ' '))
        return 0;
    return code.toInt();
}

// With neither field set, the body runs to the end of the connection.
struct Framing {
    bool chunked = false;
    std::optional<qint64> length;
};

// How the body is delimited, from the header lines after the status line.
Framing framingOf(const QList<QByteArray> &lines, qint64 maxBody)
{
    Framing framing;
    QList<QByteArray> lengths;
    bool transferCoded = false;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = withoutCarriageReturn(lines[i]);
        if (line.isEmpty())
            continue;
        if (line.startsWith(' ') || line.startsWith('\t'))
            broken("A folded header line.");
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0)
            broken("A header line without a name.");
        const QByteArray name = line.left(colon).trimmed().toLower();
        const QByteArray value = line.mid(colon + 1).trimmed();
        if (name == "transfer-encoding") {
            if (transferCoded || value.toLower() != "chunked")
                broken("An unsupported transfer coding.");
            transferCoded = true;
        } else if (name == "content-length") {
            // Repeated headers and comma lists end up in one list. "5, 5" passes as 5, while "5,
            // 05" is refused because the parts are compared as text.
            for (const QByteArray &part : value.split(','))
                lengths.append(part.trimmed());
        }
    }
    // Chunked coding takes precedence, so any collected lengths are ignored, not even validated.
    if (transferCoded) {
        framing.chunked = true;
        return framing;
    }
    if (lengths.isEmpty())
        return framing;
    for (const QByteArray &length : lengths) {
        if (!isDigits(length) || length != lengths.front())
            broken("An invalid Content-Length.");
    }
    // Leading zeros do not make a length larger.
    const QByteArray digits = lengths.front();
    qsizetype first = 0;
    // Stops before the last digit, so "000" still leaves "0" to convert.
    while (first < digits.size() - 1 && digits[first] == '0')
        ++first;
    // Eighteen digits always fit in a qint64; a longer number is reported as too large without
    // being converted.
    if (digits.size() - first > 18)
        throw tooLarge();
    const qint64 length = digits.mid(first).toLongLong();
    if (length > maxBody)
        throw tooLarge();
    framing.length = length;
    return framing;
}

} // namespace

HttpResponseReader::HttpResponseReader(qint64 maxBodyBytes, qint64 maxHeadBytes)
    : m_maxBody(maxBodyBytes), m_maxHead(maxHeadBytes)
{
}

void HttpResponseReader::countHeadBytes(qint64 count)
{
    m_headBytes += count;
    if (m_headBytes > m_maxHead)
        throw tooLarge();
}

void HttpResponseReader::keep(QByteArrayView bytes)
{
    if (m_body.size() + bytes.size() > m_maxBody)
        throw tooLarge();
    m_body.append(bytes);
}

void HttpResponseReader::feed(QByteArrayView bytes)
{
    // Bytes that follow a complete response are dropped.
    while (!bytes.isEmpty() && m_stage != Stage::complete) {
        qsizetype used = 0;
        bool lineEnded = false;
        switch (m_stage) {
        case Stage::head:
            used = readHead(bytes);
            break;
        case Stage::lengthBody:
        case Stage::chunkData:
            used = readBodyBytes(bytes, m_left);
            m_left -= used;
            if (m_left == 0)
                m_stage = m_stage == Stage::lengthBody ? Stage::complete : Stage::chunkEnd;
            break;
        case Stage::closeBody:
            keep(bytes);
            used = bytes.size();
            break;
        case Stage::chunkSize: {
            used = readLine(bytes, lineEnded);
            // Tested before the line has ended, so an endless line cannot grow the pending buffer
            // across calls.
            if (m_pending.size() > longestChunkLine)
                broken("A chunk-size line that never ends.");
            if (!lineEnded)
                break;
            QByteArray size = withoutCarriageReturn(m_pending);
            m_pending.clear();
            const qsizetype extension = size.indexOf(';');
            if (extension >= 0)
                size.truncate(extension);
            size = size.trimmed();
            // Fifteen hex digits are at most 60 bits, so the conversion cannot overflow. "1A;x=1"
            // has lost its extension by now and gives 26.
            bool ok = isHexDigits(size) && size.size() <= 15;
            const qint64 length = ok ? size.toLongLong(&ok, 16) : 0;
            if (!ok)
                broken("An invalid chunk size.");
            if (length == 0) {
                m_stage = Stage::trailers;
            } else {
                // The declared size is refused up front, before any of the chunk's data is read.
                if (m_body.size() + length > m_maxBody)
                    throw tooLarge();
                m_left = length;
                m_stage = Stage::chunkData;
            }
            break;
        }
        case Stage::chunkEnd:
            used = readLine(bytes, lineEnded);
            // Checked even while the line is unfinished, so a stray byte fails at once. A lone
            // carriage return passes, as its newline may come in the next piece.
            if (!withoutCarriageReturn(m_pending).isEmpty())
                broken("A chunk that is longer than its size.");
            if (lineEnded) {
                m_pending.clear();
                m_stage = Stage::chunkSize;
            }
            break;
        case Stage::trailers:
            used = readLine(bytes, lineEnded);
            countHeadBytes(used);
            if (lineEnded) {
                if (withoutCarriageReturn(m_pending).isEmpty())
                    m_stage = Stage::complete;
                m_pending.clear();
            }
            break;
        case Stage::complete:
            break;
        }
        bytes = bytes.sliced(used);
    }
}

qsizetype HttpResponseReader::readLine(QByteArrayView bytes, bool &lineEnded)
{
    const qsizetype newline = bytes.indexOf('\n');
    lineEnded = newline >= 0;
    const qsizetype used = lineEnded ? newline + 1 : bytes.size();
    // The newline counts as used but is not stored; a carriage return before it stays for the
    // caller to strip.
    m_pending.append(bytes.first(lineEnded ? newline : used));
    return used;
}

qsizetype HttpResponseReader::readBodyBytes(QByteArrayView bytes, qint64 wanted)
{
    const qsizetype used = static_cast<qsizetype>(qMin<qint64>(bytes.size(), wanted));
    keep(bytes.first(used));
    return used;
}

qsizetype HttpResponseReader::readHead(QByteArrayView bytes)
{
    // Only what fits within the head's limit is held; a head that has not
    // ended by then is too large.
    const qint64 room = m_maxHead - m_headBytes - m_pending.size();
    // One byte beyond the room is taken so that an oversized head shows itself: with a limit of
    // 100 and 90 pending, up to 11 are taken, and a total of 101 fails.
    const qsizetype taken = static_cast<qsizetype>(qMin<qint64>(bytes.size(), room + 1));
    // Resumes just before the old end, so a blank line split between two pieces is found without
    // rescanning the whole head.
    const qsizetype searchFrom = qMax<qsizetype>(0, m_pending.size() - 2);
    m_pending.append(bytes.first(taken));
    const qsizetype end = headEnd(m_pending, searchFrom);
    if (end < 0) {
        if (m_headBytes + m_pending.size() > m_maxHead)
            throw tooLarge();
        return taken;
    }
    const QByteArray head = m_pending.left(end);
    // Bytes past the head go back to the feed loop: if 50 were taken, 120 are pending and the head
    // ends at 100, then 30 were used and 20 belong to what follows.
    const qsizetype used = taken - (m_pending.size() - end);
    m_pending.clear();
    countHeadBytes(head.size());
    startBody(head);
    return used;
}

void HttpResponseReader::startBody(const QByteArray &head)
{
    const QList<QByteArray> lines = head.split('\n');
    const int status = statusOf(withoutCarriageReturn(lines.front()));
    if (status < 100)
        broken("A malformed status line.");
    if (status == 101)
        broken("An unrequested protocol switch.");
    // The stage stays at head, and the bytes already counted remain, so interim answers and the
    // final head share one limit.
    if (status < 200)
        return; // an interim answer; the real one follows

    m_status = status;
    const Framing framing = framingOf(lines, m_maxBody);
    // These statuses have no body whatever the headers say, though contradictory framing headers
    // have already failed above.
    if (status == 204 || status == 304) {
        m_stage = Stage::complete;
    } else if (framing.chunked) {
        m_stage = Stage::chunkSize;
    } else if (framing.length) {
        m_left = *framing.length;
        // A zero length completes here, since no further bytes may arrive to move the stage on.
        m_stage = m_left == 0 ? Stage::complete : Stage::lengthBody;
    } else {
        m_stage = Stage::closeBody;
    }
}

void HttpResponseReader::finishAtClose()
{
    if (m_stage == Stage::closeBody)
        m_stage = Stage::complete;
    else if (m_stage != Stage::complete)
        broken("The connection closed before the response was complete.");
}

} // namespace nivora
