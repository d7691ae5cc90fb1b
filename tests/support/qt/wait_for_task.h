#pragma once

#include <exception>
#include <optional>
#include <type_traits>

#include <QCoroTask>
#include <QEventLoop>

namespace nivora::test {

// Returns the task's result or rethrows its failure, running a nested event
// loop only while the task is still suspended. QCoro 0.8's own waitFor()
// never returns when a task fails after it has suspended, so tests use this.
template<typename T>
T waitForTask(QCoro::Task<T> &&task)
{
    QEventLoop *loop = nullptr;
    bool finished = false;
    std::exception_ptr failure;
    std::conditional_t<std::is_void_v<T>, bool, std::optional<T>> result{};

    auto run = [&]() -> QCoro::Task<> {
        try {
            if constexpr (std::is_void_v<T>)
                co_await task;
            else
                result.emplace(co_await task);
        } catch (...) {
            failure = std::current_exception();
        }
        finished = true;
        if (loop)
            loop->quit();
    };
    auto running = run();
    if (!finished) {
        QEventLoop nested;
        loop = &nested;
        nested.exec();
        loop = nullptr;
    }
    if (failure)
        std::rethrow_exception(failure);
    if constexpr (!std::is_void_v<T>)
        return std::move(*result);
}

} // namespace nivora::test
