#pragma once

#include <chrono>
#include <coroutine>
#include <memory>
#include <utility>

#include <QPointer>

class QNetworkReply;
class QTimer;

namespace nivora {

// co_await NextReplyEvent(reply, limit) resumes at the next sign of progress
// of the reply (head, body bytes, end, destruction) or when the limit passes,
// whichever comes first. The caller looks at the reply afterwards to learn
// which it was.
class NextReplyEvent {
public:
    NextReplyEvent(QNetworkReply *reply, std::chrono::milliseconds limit);
    ~NextReplyEvent();
    NextReplyEvent(NextReplyEvent &&other) noexcept;
    NextReplyEvent(const NextReplyEvent &) = delete;
    NextReplyEvent &operator=(const NextReplyEvent &) = delete;
    NextReplyEvent &operator=(NextReplyEvent &&) = delete;

    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> awaiting);
    void await_resume() const noexcept {}

private:
    QPointer<QNetworkReply> m_reply;
    std::chrono::milliseconds m_limit;
    // Also the context of every connection; deleted later, never inside its
    // own signal.
    QTimer *m_timer = nullptr;
};

} // namespace nivora
