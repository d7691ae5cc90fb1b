/*
 * The task is awaited in a wrapper coroutine that holds both arguments by value and catches
 * whatever is thrown, since the Task it returns is dropped and could report nothing.
 */
#include "ui/riwaya/detached_task.h"

#include <exception>
#include <utility>

#include <QLoggingCategory>

#include "state/controller/controller_log.h"

namespace nivora {

namespace {

Q_LOGGING_CATEGORY(screenLog, "nivora.ui")

QCoro::Task<> runDetached(QCoro::Task<> task, QString context)
{
    try {
        co_await std::move(task);
    } catch (...) {
        qCWarning(screenLog).noquote() << context + QStringLiteral(": ") + failureText(std::current_exception());
    }
}

} // namespace

void startDetached(QCoro::Task<> task, QString context)
{
    runDetached(std::move(task), std::move(context));
}

} // namespace nivora
