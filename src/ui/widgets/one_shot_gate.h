#pragma once

#include <coroutine>
#include <memory>
#include <utility>

#include <QCoreApplication>
#include <QMetaObject>

namespace nivora {

// Something one coroutine waits for once: a dialog's first frame, its
// closing. Whoever sees it happen calls open(); the waiting coroutine resumes
// from the event loop afterwards, never inside the callback (a paint event, a
// destructor) that opened the gate.
class OneShotGate {
public:
    bool isOpen() const { return m_open; }
    void open()
    {
        if (m_open)
            return;
        m_open = true;
        if (std::coroutine_handle<> waiter = std::exchange(m_waiter, {})) {
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [waiter] { waiter.resume(); }, Qt::QueuedConnection);
        }
    }

    // Awaits the gate. Await a named local (GCC 12 destroys a braced
    // temporary in a co_await twice): OneShotGate::Awaiter opened{gate};
    struct Awaiter {
        std::shared_ptr<OneShotGate> gate;
        bool await_ready() const noexcept { return gate->m_open; }
        void await_suspend(std::coroutine_handle<> waiter) const noexcept { gate->m_waiter = waiter; }
        void await_resume() const noexcept {}
    };

private:
    bool m_open = false;
    std::coroutine_handle<> m_waiter;
};

} // namespace nivora
