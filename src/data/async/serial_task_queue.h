#pragma once

#include <functional>
#include <optional>
#include <utility>

#include <QCoroTask>

#include "data/async/shared_flight.h"

namespace nivora {

// Runs jobs one after another in the order they were handed in, each once
// every earlier job has finished, whether that succeeded or not. One
// thread's event loop; no locks.
class SerialTaskQueue {
    // The value of a finished job (QCoro reserves std::monostate).
    struct Done {};

public:
    using Job = std::function<QCoro::Task<>()>;

    // Appends `job` at once and completes when it has run, with its failure.
    // The job runs even when nobody awaits the returned task.
    QCoro::Task<> run(Job job)
    {
        std::optional<SharedFlight<Done>> previous = m_tail;
        SharedFlight<Done> flight = SharedFlight<Done>::start(runAfter(previous, std::move(job)));
        m_tail = flight;
        co_await flight;
    }

    // Completes when every job appended so far has run; never fails.
    QCoro::Task<> idle()
    {
        std::optional<SharedFlight<Done>> tail = m_tail;
        if (tail) {
            try {
                co_await *tail;
            } catch (...) {
            }
        }
    }

private:
    static QCoro::Task<Done> runAfter(std::optional<SharedFlight<Done>> previous, Job job)
    {
        if (previous) {
            try {
                co_await *previous;
            } catch (...) {
                // an earlier job's failure is its own caller's business
            }
        }
        co_await job();
        co_return Done{};
    }

    std::optional<SharedFlight<Done>> m_tail;
};

} // namespace nivora
