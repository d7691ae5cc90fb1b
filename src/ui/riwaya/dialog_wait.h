#pragma once

#include <coroutine>
#include <memory>

#include <QCoroTask>

class QDialog;

namespace nivora {

// Opens `dialog` (window-modal, non-blocking) and waits until it is done:
// its result code (QDialog::Accepted, Rejected or a done() value), or -1
// when it was destroyed first, for example with the screen that owns it.
QCoro::Task<int> openAndWait(QDialog *dialog);

} // namespace nivora
