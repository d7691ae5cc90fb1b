/*
 * Opens files and writes whole buffers through raw descriptors, repeating calls that a signal
 * interrupts and leaving the cause of a failure in errno.
 */
#include "data/bytes/file_descriptors.h"

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

#include <QFile>

namespace nivora {

int openDescriptor(const QString &path, int flags, int mode)
{
    // Kept in a local so the pointer passed to each retry stays valid.
    const QByteArray name = QFile::encodeName(path);
    int descriptor = -1;
    do {
        descriptor = ::open(name.constData(), flags | O_CLOEXEC, mode);
    } while (descriptor < 0 && errno == EINTR);
    return descriptor;
}

bool writeAll(int descriptor, const char *data, std::size_t size)
{
    while (size > 0) {
        const ssize_t count = ::write(descriptor, data, size);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0) {
            // A zero count sets no errno, so a stale value would be reported without this.
            if (count == 0)
                errno = EIO;
            return false;
        }
        // After 4096 of 10000 bytes, the next pass writes the remaining 5904.
        data += count;
        size -= static_cast<std::size_t>(count);
    }
    return true;
}

} // namespace nivora
