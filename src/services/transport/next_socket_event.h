#pragma once

#include <chrono>
#include <coroutine>

#include <QPointer>

class QSslSocket;
class QTimer;

namespace nivora {

// co_await NextSocketEvent(socket, limit) resumes at the next sign of
// progress of the connection (encrypted, bytes to read, a state change, an
// error, destruction) or when the limit passes, whichever comes first. The
// caller looks at the socket afterwards to learn which it was.
class NextSocketEvent {
public:
    NextSocketEvent(QSslSocket *socket, std::chrono::milliseconds limit);
    ~NextSocketEvent();
    NextSocketEvent(NextSocketEvent &&other) noexcept;
    NextSocketEvent(const NextSocketEvent &) = delete;
    NextSocketEvent &operator=(const NextSocketEvent &) = delete;
    NextSocketEvent &operator=(NextSocketEvent &&) = delete;

    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> awaiting);
    void await_resume() const noexcept {}

private:
    QPointer<QSslSocket> m_socket;
    std::chrono::milliseconds m_limit;
    // Also the context of every connection; deleted later, never inside its
    // own signal.
    QTimer *m_timer = nullptr;
};

} // namespace nivora
