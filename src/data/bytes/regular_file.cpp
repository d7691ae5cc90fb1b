#include "data/bytes/regular_file.h"

#include <cerrno>
#include <cstring>
#include <utility>

#include <QFile>

#include <fcntl.h>
#include <locale.h>
#include <sys/stat.h>
#include <unistd.h>

namespace nivora {

namespace {

[[noreturn]] void readFailure(FileReadError::Reason reason, const QString &path, const QString &why)
{
    throw FileReadError(reason, QStringLiteral("Could not read %1: %2").arg(path, why).toStdString());
}

[[noreturn]] void systemFailure(const QString &path, int error)
{
    readFailure(error == ENOENT ? FileReadError::missing : FileReadError::system, path, systemErrorText(error));
}

QString tooLargeText(qint64 maxBytes)
{
    return QStringLiteral("it is larger than the limit of %1 bytes.").arg(maxBytes);
}

} // namespace

QString systemErrorText(int error)
{
    // strerror follows LC_MESSAGES, which the application sets from the
    // user's language; the "C" locale's texts are the English ones.
    static const locale_t english = ::newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    const char *text = english ? ::strerror_l(error, english) : nullptr;
    if (!text)
        return QStringLiteral("error %1").arg(error);
    return QString::fromUtf8(text);
}

RegularFile RegularFile::open(const QString &path, qint64 maxBytes)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat info {};
    // The type is checked before opening: opening a FIFO for reading waits
    // for a writer.
    if (::stat(name.constData(), &info) != 0)
        systemFailure(path, errno);
    if (!S_ISREG(info.st_mode))
        readFailure(FileReadError::notRegularFile, path, QStringLiteral("it is not a regular file."));
    if (info.st_size > maxBytes)
        readFailure(FileReadError::tooLarge, path, tooLargeText(maxBytes));

    int descriptor = -1;
    do {
        descriptor = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    } while (descriptor < 0 && errno == EINTR);
    if (descriptor < 0)
        systemFailure(path, errno);
    RegularFile file(path, descriptor, 0, maxBytes);
    // What was opened may not be what was looked at a moment before.
    if (::fstat(descriptor, &info) != 0)
        systemFailure(path, errno);
    if (!S_ISREG(info.st_mode))
        readFailure(FileReadError::notRegularFile, path, QStringLiteral("it is not a regular file."));
    if (info.st_size > maxBytes)
        readFailure(FileReadError::tooLarge, path, tooLargeText(maxBytes));
    file.m_size = info.st_size;
    return file;
}

RegularFile::RegularFile(RegularFile &&other) noexcept
    : m_path(std::move(other.m_path)),
      m_descriptor(std::exchange(other.m_descriptor, -1)),
      m_size(other.m_size),
      m_maxBytes(other.m_maxBytes)
{
}

RegularFile &RegularFile::operator=(RegularFile &&other) noexcept
{
    if (this != &other) {
        if (m_descriptor >= 0)
            ::close(m_descriptor);
        m_path = std::move(other.m_path);
        m_descriptor = std::exchange(other.m_descriptor, -1);
        m_size = other.m_size;
        m_maxBytes = other.m_maxBytes;
    }
    return *this;
}

RegularFile::~RegularFile()
{
    if (m_descriptor >= 0)
        ::close(m_descriptor);
}

QByteArray RegularFile::readAll()
{
    // The file may grow while it is read: one byte past the limit is enough
    // to know that it is too large, so no more is ever held.
    QByteArray bytes;
    qint64 done = 0;
    while (true) {
        if (done == bytes.size()) {
            const qint64 wanted = qMax<qint64>(m_size + 1, done + 65536);
            bytes.resize(static_cast<qsizetype>(qMin<qint64>(m_maxBytes + 1, wanted)));
        }
        const ssize_t count = ::read(m_descriptor, bytes.data() + done, static_cast<std::size_t>(bytes.size() - done));
        if (count < 0) {
            if (errno == EINTR)
                continue;
            systemFailure(m_path, errno);
        }
        if (count == 0)
            break;
        done += count;
        if (done > m_maxBytes)
            readFailure(FileReadError::tooLarge, m_path, tooLargeText(m_maxBytes));
    }
    bytes.resize(static_cast<qsizetype>(done));
    return bytes;
}

QByteArray readRegularFile(const QString &path, qint64 maxBytes)
{
    return RegularFile::open(path, maxBytes).readAll();
}

} // namespace nivora
