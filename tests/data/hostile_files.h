#pragma once

// Things that stand where the data layer expects a file: an endless device
// and a FIFO that no one writes to. Reading either the naive way never ends
// (or exhausts memory); the watchdog turns such a hang into a failure.

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include <sys/stat.h>

namespace nivora::test {

enum class HostileFile { endlessDevice, fifo };

inline const char *hostileFileName(HostileFile kind)
{
    return kind == HostileFile::endlessDevice ? "endlessDevice" : "fifo";
}

inline void PrintTo(HostileFile kind, std::ostream *out)
{
    *out << hostileFileName(kind);
}

// Puts `kind` at `path` in place of whatever is there. False when the
// system refuses.
inline bool placeHostileFile(const QString &path, HostileFile kind)
{
    QFile::remove(path);
    QDir().mkpath(QFileInfo(path).absolutePath());
    if (kind == HostileFile::endlessDevice)
        return QFile::link(QStringLiteral("/dev/zero"), path);
    return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
}

// Ends the test program when the scope it guards has not ended within its
// limit (a minute: far beyond any normal run, it catches only a hang, never
// measures speed).
class HangWatchdog {
public:
    explicit HangWatchdog(std::string what, std::chrono::seconds limit = std::chrono::seconds(60))
        : m_what(std::move(what)), m_thread([this, limit] {
              std::unique_lock lock(m_mutex);
              if (!m_done.wait_for(lock, limit, [this] { return m_finished; })) {
                  std::fprintf(stderr, "HangWatchdog: %s did not return; it hangs\n", m_what.c_str());
                  std::fflush(stderr);
                  std::_Exit(3);
              }
          })
    {
    }
    HangWatchdog(const HangWatchdog &) = delete;
    HangWatchdog &operator=(const HangWatchdog &) = delete;
    ~HangWatchdog()
    {
        {
            std::lock_guard lock(m_mutex);
            m_finished = true;
        }
        m_done.notify_all();
        m_thread.join();
    }

private:
    std::string m_what;
    std::mutex m_mutex;
    std::condition_variable m_done;
    bool m_finished = false;
    std::thread m_thread;
};

} // namespace nivora::test
