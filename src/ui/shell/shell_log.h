#pragma once

#include <exception>

#include <QLoggingCategory>
#include <QString>

#include <QCoroTask>

namespace nivora {

// The application's own log ("nivora.app"): "<context>: <error>".
Q_DECLARE_LOGGING_CATEGORY(appLog)

void logAppFailure(const QString &context, const std::exception_ptr &failure);

// Runs a task that nobody waits for; a failure is logged with `context`.
void startLogged(QCoro::Task<> task, QString context);

} // namespace nivora
