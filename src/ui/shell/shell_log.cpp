/*
 * Writes failures to the application log, and starts tasks that nobody awaits inside a coroutine
 * that turns an exception into a log entry.
 */
#include "ui/shell/shell_log.h"

#include <utility>

#include "state/controller/controller_log.h"

namespace nivora {

Q_LOGGING_CATEGORY(appLog, "nivora.app")

namespace {

// Both parameters are values, so they live in the coroutine frame after startLogged() has
// returned.
QCoro::Task<> runLogged(QCoro::Task<> task, QString context)
{
    try {
        co_await std::move(task);
    } catch (...) {
        logAppFailure(context, std::current_exception());
    }
}

} // namespace

void logAppFailure(const QString &context, const std::exception_ptr &failure)
{
    qCWarning(appLog).noquote() << context + QStringLiteral(": ") + failureText(failure);
}

void startLogged(QCoro::Task<> task, QString context)
{
    runLogged(std::move(task), std::move(context));
}

} // namespace nivora
