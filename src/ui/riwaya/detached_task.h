#pragma once

#include <QCoroTask>
#include <QString>

namespace nivora {

// Runs a task that nobody waits for, as a button's action does. A failure is
// written to the debug log as "<context>: <error>"; the task goes on after
// its caller is gone.
void startDetached(QCoro::Task<> task, QString context);

} // namespace nivora
