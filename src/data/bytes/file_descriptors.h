#pragma once

// The system calls behind the writes that must report the system's own
// reason for a failure (a full disk): retried when a signal interrupts them.

#include <cstddef>

#include <QString>

namespace nivora {

// ::open with O_CLOEXEC added; -1 with errno set on failure.
int openDescriptor(const QString &path, int flags, int mode = 0666);

// Writes all of `size` bytes; false with errno set otherwise. A write that
// the disk cuts short is retried, and so reports why it was cut short.
bool writeAll(int descriptor, const char *data, std::size_t size);

} // namespace nivora
