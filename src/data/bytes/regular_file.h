#pragma once

#include <QByteArray>
#include <QString>

#include "engine/errors.h"

namespace nivora {

// A file that could not be read: missing, not a regular file, larger than
// its limit, or refused by the system. The message names the path.
class FileReadError : public NivoraError {
public:
    enum Reason { missing, notRegularFile, tooLarge, system };

    FileReadError(Reason reason, const std::string &message) : NivoraError(message), m_reason(reason) {}
    Reason reason() const noexcept { return m_reason; }

private:
    Reason m_reason;
};

// The system's text for an errno value, always in English whatever the
// locale, so that logs and exceptions read the same everywhere.
QString systemErrorText(int error);

// An open, read-only descriptor of a regular file of at most `maxBytes`
// bytes. Symbolic links are followed. Anything else (a folder, a FIFO, a
// device) is refused before it is opened, and opened without blocking, so
// that nothing standing in a file's place can make the caller wait.
class RegularFile {
public:
    // Fails with FileReadError.
    static RegularFile open(const QString &path, qint64 maxBytes);

    RegularFile(RegularFile &&other) noexcept;
    RegularFile &operator=(RegularFile &&other) noexcept;
    RegularFile(const RegularFile &) = delete;
    RegularFile &operator=(const RegularFile &) = delete;
    ~RegularFile();

    int descriptor() const noexcept { return m_descriptor; }
    // The size when it was opened.
    qint64 size() const noexcept { return m_size; }
    // Reads the whole file, never more than the limit it was opened with.
    QByteArray readAll();

private:
    RegularFile(QString path, int descriptor, qint64 size, qint64 maxBytes)
        : m_path(std::move(path)), m_descriptor(descriptor), m_size(size), m_maxBytes(maxBytes)
    {
    }

    QString m_path;
    int m_descriptor = -1;
    qint64 m_size = 0;
    qint64 m_maxBytes = 0;
};

// The content of a regular file of at most `maxBytes` bytes. Fails with
// FileReadError: "Could not read <path>: it is not a regular file.", "...:
// it is larger than the limit of <n> bytes.", or the system's reason.
QByteArray readRegularFile(const QString &path, qint64 maxBytes);

} // namespace nivora
