#include "ui/riwaya/dialog_wait.h"

#include <QDialog>
#include <QPointer>
#include <QTimer>

namespace nivora {

namespace {

struct DialogState {
    bool done = false;
    int result = -1;
    std::coroutine_handle<> waiting;

    void finish(int value)
    {
        if (done)
            return;
        done = true;
        result = value;
        // Resumed from the event loop, not from inside the dialog's own
        // signal, so the waiter may delete the dialog at once.
        if (std::coroutine_handle<> handle = std::exchange(waiting, {}))
            QTimer::singleShot(0, [handle] { handle.resume(); });
    }
};

// Points at the shared state, which the waiting coroutine keeps alive.
struct DialogAwaiter {
    DialogState *state;
    bool await_ready() const noexcept { return state->done; }
    void await_suspend(std::coroutine_handle<> handle) { state->waiting = handle; }
    int await_resume() const noexcept { return state->result; }
};

} // namespace

QCoro::Task<int> openAndWait(QDialog *dialog)
{
    const auto state = std::make_shared<DialogState>();
    QObject::connect(dialog, &QDialog::finished, [state](int result) { state->finish(result); });
    QObject::connect(dialog, &QObject::destroyed, [state] { state->finish(-1); });
    dialog->open();
    DialogAwaiter awaiter{state.get()};
    const int result = co_await awaiter;
    co_return result;
}

} // namespace nivora
