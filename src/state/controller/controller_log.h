#pragma once

#include <exception>

#include <QLoggingCategory>
#include <QString>

namespace nivora {

// The controller's debug log ("nivora.controller"): one entry per event,
// "<context>: <error>", with the error's cause on the next line when it
// has one.
Q_DECLARE_LOGGING_CATEGORY(controllerLog)

void logControllerFailure(const QString &context, const std::exception_ptr &failure);
void logControllerEvent(const QString &text);

// The text of a failure as the log and the screens show it.
QString failureText(const std::exception_ptr &failure);

} // namespace nivora
