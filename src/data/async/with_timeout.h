#pragma once

#include <chrono>
#include <coroutine>
#include <memory>
#include <string>
#include <utility>

#include <QObject>
#include <QTimer>

#include <QCoroTask>

#include "data/async/shared_flight.h"
#include "engine/errors.h"

namespace nivora {

// Decided once, by whichever comes first: some work or its deadline. Lives
// on one thread; both are delivered through its event loop.
class DeadlineRace {
public:
    bool decided() const { return m_decided; }
    bool expired() const { return m_expired; }
    void setWaiter(std::coroutine_handle<> waiter) { m_waiter = waiter; }
    void decide(bool expired)
    {
        if (m_decided)
            return;
        m_decided = true;
        m_expired = expired;
        if (std::coroutine_handle<> waiter = std::exchange(m_waiter, {}))
            waiter.resume();
    }

private:
    bool m_decided = false;
    bool m_expired = false;
    std::coroutine_handle<> m_waiter;
};

// Awaits the decision. Await a named local: GCC 12 destroys a braced
// temporary in a co_await twice.
struct DeadlineRaceAwaiter {
    std::shared_ptr<DeadlineRace> race;
    bool await_ready() const noexcept { return race->decided(); }
    void await_suspend(std::coroutine_handle<> waiter) const noexcept { race->setWaiter(waiter); }
    void await_resume() const noexcept {}
};

// Owner of the timers and connections of one wait; deleted later, since the
// wait may end inside one of its own callbacks.
struct DeleteQObjectLater {
    void operator()(QObject *object) const { object->deleteLater(); }
};
using WaitContext = std::unique_ptr<QObject, DeleteQObjectLater>;

namespace detail {

// The value of an operation that has none (QCoro reserves std::monostate).
struct Done {};

template <typename T>
QCoro::Task<T> raceAgainstDeadline(SharedFlight<T> flight, std::shared_ptr<DeadlineRace> race,
                                   std::chrono::milliseconds limit, std::string message)
{
    if (!flight.isFinished()) {
        WaitContext context(new QObject);
        QTimer::singleShot(limit, Qt::PreciseTimer, context.get(), [race] { race->decide(true); });
        DeadlineRaceAwaiter decided{race};
        co_await decided;
        if (race->expired())
            throw TimeoutError(message, limit);
    }
    T value = co_await flight;
    co_return value;
}

inline QCoro::Task<Done> asDone(QCoro::Task<> operation)
{
    co_await std::move(operation);
    co_return Done{};
}

} // namespace detail

// The operation's result, or a TimeoutError with `message` and the limit when
// it has not finished within `limit`. The operation is not cancelled: it runs
// on and its late result or failure is dropped. Runs on a thread with a Qt
// event loop.
template <typename T>
QCoro::Task<T> withTimeout(QCoro::Task<T> operation, std::chrono::milliseconds limit, std::string message)
{
    auto race = std::make_shared<DeadlineRace>();
    auto flight = SharedFlight<T>::start(std::move(operation), [race] { race->decide(false); });
    return detail::raceAgainstDeadline<T>(std::move(flight), std::move(race), limit, std::move(message));
}

inline QCoro::Task<> withTimeout(QCoro::Task<> operation, std::chrono::milliseconds limit, std::string message)
{
    co_await withTimeout(detail::asDone(std::move(operation)), limit, std::move(message));
}

} // namespace nivora
