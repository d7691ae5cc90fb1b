#pragma once

#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <QString>
#include <QCoroTask>

#include "domain/saved_plan.h"
#include "engine/json_access.h"

namespace nivora::test {

namespace detail {

template <typename T>
QCoro::Task<> capture(QCoro::Task<T> task, std::optional<T> &value, std::exception_ptr &error)
{
    try {
        value.emplace(co_await task);
    } catch (...) {
        error = std::current_exception();
    }
}

QCoro::Task<> capture(QCoro::Task<> task, std::exception_ptr &error);

} // namespace detail

// Runs a task to its end and returns its value, or throws its failure.
template <typename T>
T await(QCoro::Task<T> task)
{
    std::optional<T> value;
    std::exception_ptr error;
    QCoro::waitFor(detail::capture(std::move(task), value, error));
    if (error)
        std::rethrow_exception(error);
    return std::move(*value);
}

void await(QCoro::Task<> task);

std::string readFile(const QString &path);
void writeFile(const QString &path, std::string_view content);
// The file's lines without their line feeds.
std::vector<std::string> fileLines(const QString &path);

// A plan document with one level per entry, each of `count` sections.
Json planDocument(const std::vector<std::pair<std::string, int>> &levels);
SavedPlan savedPlan(const std::string &id, std::string_view createdAt,
                    const std::vector<std::pair<std::string, int>> &levels = {{"juz", 2}});

} // namespace nivora::test
