#pragma once

#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include <QCoroTask>

namespace nivora {

// One asynchronous operation whose result several callers await: the first
// caller starts it, later callers join it, and every caller gets the same
// value or the same failure. Runs on one thread's event loop; no locks.
template <typename T>
class SharedFlight {
    struct State {
        std::optional<T> value;
        std::exception_ptr error;
        bool finished = false;
        std::vector<std::coroutine_handle<>> waiters;
        std::function<void()> onFinished;
    };

public:
    // Starts `task` at once. `onFinished` runs when it ends, before the
    // waiting callers resume, whether it succeeded or not.
    static SharedFlight start(QCoro::Task<T> task, std::function<void()> onFinished = {})
    {
        SharedFlight flight;
        flight.m_state->onFinished = std::move(onFinished);
        drive(flight.m_state, std::move(task));
        return flight;
    }

    bool isFinished() const { return m_state->finished; }

    friend bool operator==(const SharedFlight &a, const SharedFlight &b) { return a.m_state == b.m_state; }

    struct Awaiter {
        std::shared_ptr<State> state;
        bool await_ready() const noexcept { return state->finished; }
        void await_suspend(std::coroutine_handle<> waiter) { state->waiters.push_back(waiter); }
        T await_resume() const
        {
            if (state->error)
                std::rethrow_exception(state->error);
            return *state->value;
        }
    };

    Awaiter operator co_await() const { return Awaiter{m_state}; }

private:
    SharedFlight() : m_state(std::make_shared<State>()) {}

    static QCoro::Task<void> drive(std::shared_ptr<State> state, QCoro::Task<T> task)
    {
        try {
            state->value.emplace(co_await std::move(task));
        } catch (...) {
            state->error = std::current_exception();
        }
        state->finished = true;
        if (state->onFinished)
            std::exchange(state->onFinished, {})();
        for (std::coroutine_handle<> waiter : std::exchange(state->waiters, {}))
            waiter.resume();
    }

    std::shared_ptr<State> m_state;
};

} // namespace nivora
