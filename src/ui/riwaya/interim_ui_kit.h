#pragma once

// Stand-ins for the shared notice area and long-operation dialog while they
// are being written; replaced by the shared ones as soon as they exist.

#include <algorithm>
#include <exception>
#include <optional>
#include <utility>

#include <QDialog>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QString>
#include <QVBoxLayout>

#include <QCoroTask>

namespace nivora::interim {

// Nothing to show the notice in yet.
inline void showNotice(QWidget *anyWidgetInWindow, const QString &text)
{
    Q_UNUSED(anyWidgetInWindow);
    Q_UNUSED(text);
}

// A plain modal dialog with a title, a status line and a busy bar while
// `operation` runs; its result or failure once the dialog is gone.
template <typename T>
QCoro::Task<T> runWaitDialog(QWidget *context, QCoro::Task<T> operation, QString statusText, QString title)
{
    QPointer<QDialog> dialog = new QDialog(context);
    dialog->setModal(true);
    dialog->setWindowTitle(title);
    auto *layout = new QVBoxLayout(dialog);
    layout->addWidget(new QLabel(title, dialog));
    layout->addWidget(new QLabel(statusText, dialog));
    auto *bar = new QProgressBar(dialog);
    bar->setRange(0, 0);
    layout->addWidget(bar);
    dialog->open();
    std::exception_ptr failure;
    std::optional<T> result;
    try {
        T value = co_await std::move(operation);
        result.emplace(std::move(value));
    } catch (...) {
        failure = std::current_exception();
    }
    if (dialog)
        dialog->deleteLater();
    if (failure)
        std::rethrow_exception(failure);
    co_return std::move(*result);
}

} // namespace nivora::interim
