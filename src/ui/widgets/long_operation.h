#pragma once

// Waiting for long operations (creating a plan, adding a ready plan,
// downloading a narration): the indicator with a title, a status line, a
// progress bar with its percentage, a short message and an animation that
// types and erases phrases of remembrance (dhikr); and the modal dialog that
// runs an operation behind it.
//
// Usage, inside a coroutine of a screen (build the operation in a local
// first: GCC 12 mishandles a lambda converted in a co_await expression):
//
//     auto operation = [this](LongOperationReporter report) -> QCoro::Task<SavedPlan> {
//         report({0.2, strings.t("planCreationGenerating")});
//         SavedPlan plan = co_await controller.createPlan(...);
//         co_return plan;
//     };
//     QPointer<QWidget> self(this);
//     try {
//         SavedPlan plan = co_await runLongOperationDialog(this, strings, numerals, std::move(operation));
//         if (!self) co_return;
//         ...
//     } catch (const NivoraError &error) { ... the caller's own message ... }

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

#include <QDialog>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <QCoroTask>

#include "engine/errors.h"
#include "l10n/app_numerals.h"
#include "l10n/app_strings.h"
#include "ui/widgets/one_shot_gate.h"

class QLabel;

namespace nivora {

class LinearProgressBar;

// How far an operation is: a fraction (none while unknown) and a message
// that replaces the status text (none keeps the status text).
struct LongOperationProgress {
    std::optional<double> value;
    std::optional<QString> message;

    // value clamped to 0.0 … 1.0; none when unknown (or not a number).
    std::optional<double> normalizedValue() const;
    // normalizedValue() × 100 rounded to the nearest integer, halves away
    // from zero; none when unknown.
    std::optional<int> percent() const;
};

// Given to the operation; shows a progress at once (ignored once the dialog
// is gone).
using LongOperationReporter = std::function<void(const LongOperationProgress &)>;

enum class DhikrAnimationPhase { typing, completed, erasing, betweenPhrases };

// The typing and erasing of the dhikr phrases, one step per tick. A
// character is a grapheme cluster (a letter with its diacritics).
class DhikrAnimation {
public:
    static constexpr std::chrono::milliseconds firstTickDelay{250};
    static constexpr std::chrono::milliseconds typingDelay{90};
    static constexpr std::chrono::milliseconds completedDelay{250};
    static constexpr std::chrono::milliseconds erasingDelay{55};
    static constexpr std::chrono::milliseconds betweenPhrasesDelay{300};

    // The fourteen phrases, in order.
    static const QStringList &phrases();
    // The number of characters (grapheme clusters) of a phrase.
    static int characterCount(int phraseIndex);

    int phraseIndex() const { return m_phrase; }
    int typed() const { return m_typed; }
    int erased() const { return m_erased; }
    DhikrAnimationPhase phase() const { return m_phase; }

    // The characters from `erased` (inclusive) to `typed` (exclusive): the
    // start of the phrase is erased first.
    QString visibleText() const;

    // One tick; returns the delay until the next one, taken from the phase
    // reached.
    std::chrono::milliseconds step();

private:
    int m_phrase = 0;
    int m_typed = 0;
    int m_erased = 0;
    DhikrAnimationPhase m_phase = DhikrAnimationPhase::typing;
};

// Calls back once after a delay. The indicator drives its animation with
// one; tests give it a ManualAnimationTimer.
class AnimationTimer {
public:
    virtual ~AnimationTimer() = default;
    // Calls `callback` after `delay`, replacing any pending call.
    virtual void start(std::chrono::milliseconds delay, std::function<void()> callback) = 0;
    // Drops the pending call.
    virtual void stop() = 0;
    virtual bool isActive() const = 0;
};

// A QTimer.
class QtAnimationTimer : public AnimationTimer {
public:
    QtAnimationTimer();
    void start(std::chrono::milliseconds delay, std::function<void()> callback) override;
    void stop() override;
    bool isActive() const override { return m_timer.isActive(); }

private:
    QTimer m_timer;
    std::function<void()> m_callback;
};

// A timer that fires only when told to: for tests, no sleeping.
class ManualAnimationTimer : public AnimationTimer {
public:
    void start(std::chrono::milliseconds delay, std::function<void()> callback) override
    {
        m_delay = delay;
        m_callback = std::move(callback);
    }
    void stop() override { m_callback = nullptr; }
    bool isActive() const override { return bool(m_callback); }
    // The delay of the pending call.
    std::chrono::milliseconds pendingDelay() const { return m_delay; }
    // Runs the pending call, if any; returns whether there was one.
    bool fire()
    {
        if (!m_callback)
            return false;
        std::function<void()> callback = std::exchange(m_callback, nullptr);
        callback();
        return true;
    }

private:
    std::chrono::milliseconds m_delay{0};
    std::function<void()> m_callback;
};

// The indicator by itself (also the start-up loading card's content). For
// assistive technology it is a live region: a progress bar named by the
// title whose value is the percentage text, announced on every change.
class LongOperationIndicator : public QWidget {
    Q_OBJECT

public:
    LongOperationIndicator(const AppStrings &strings, AppNumerals numerals, LongOperationProgress progress = {},
                           std::optional<QString> title = std::nullopt,
                           std::optional<QString> statusText = std::nullopt, QWidget *parent = nullptr);
    ~LongOperationIndicator() override;

    void setProgress(const LongOperationProgress &progress);
    const LongOperationProgress &progress() const { return m_progress; }
    void setTitle(std::optional<QString> title);
    void setStatusText(std::optional<QString> statusText);

    // The title shown: the title, or the text of longOperationTitle.
    QString displayedTitle() const;
    // The status line shown: the progress's message, else the status text;
    // empty when there is none (the line is then left out).
    QString displayedStatus() const;
    // "42%" in the numeral system; empty while the progress is unknown.
    QString percentageText() const;
    // The part of the current phrase shown (a single space when none).
    QString dhikrText() const;

    const DhikrAnimation &animation() const { return m_animation; }
    // Replaces the animation's timer (before the indicator is first shown).
    void setAnimationTimer(std::shared_ptr<AnimationTimer> timer);

    LinearProgressBar *progressBar() const { return m_bar; }

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void refresh();
    void tick();
    void scheduleTick(std::chrono::milliseconds delay);

    AppStrings m_strings;
    AppNumerals m_numerals;
    LongOperationProgress m_progress;
    std::optional<QString> m_title;
    std::optional<QString> m_statusText;
    DhikrAnimation m_animation;
    std::shared_ptr<AnimationTimer> m_timer;
    bool m_everShown = false;
    std::chrono::milliseconds m_nextDelay = DhikrAnimation::firstTickDelay;

    QLabel *m_titleLabel = nullptr;
    QLabel *m_statusLabel = nullptr;
    LinearProgressBar *m_bar = nullptr;
    QLabel *m_percentLabel = nullptr;
    QLabel *m_messageLabel = nullptr;
    QLabel *m_dhikrLabel = nullptr;
    QString m_announcedValue;
};

// The modal dialog around the indicator (460 wide). It refuses to close
// (Escape, the window's close button) until finish() is called.
class LongOperationDialog : public QDialog {
    Q_OBJECT

public:
    LongOperationDialog(const AppStrings &strings, AppNumerals numerals, const LongOperationProgress &progress,
                        std::optional<QString> title, std::optional<QString> statusText, QWidget *parent = nullptr);

    LongOperationIndicator *indicator() const { return m_indicator; }
    // Opened after the dialog's first frame has been painted.
    std::shared_ptr<OneShotGate> firstFrame() const { return m_firstFrame; }
    // Closes the dialog for good.
    void finish();
    bool isFinished() const { return m_finished; }

    void reject() override;

protected:
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    LongOperationIndicator *m_indicator;
    std::shared_ptr<OneShotGate> m_firstFrame = std::make_shared<OneShotGate>();
    bool m_finished = false;
};

namespace detail {

template <typename Task>
struct LongOperationTaskValue;
template <typename T>
struct LongOperationTaskValue<QCoro::Task<T>> {
    using type = T;
};

struct LongOperationSetup {
    AppStrings strings;
    AppNumerals numerals;
    LongOperationProgress initialProgress;
    std::optional<QString> statusText;
    std::optional<QString> title;
};

// Creates and shows the dialog, window modal over the context's window
// (application modal without a context).
QPointer<LongOperationDialog> openLongOperationDialog(QWidget *context, const LongOperationSetup &setup);
LongOperationReporter longOperationReporter(QPointer<LongOperationDialog> dialog);
// Closes the dialog; fails with "The long operation dialog closed
// unexpectedly." when it was closed (or destroyed) by anything else.
void finishLongOperationDialog(QPointer<LongOperationDialog> dialog);

template <typename T, typename Operation>
QCoro::Task<T> runLongOperationDialog(QPointer<QWidget> context, LongOperationSetup setup, Operation operation)
{
    QPointer<LongOperationDialog> dialog = openLongOperationDialog(context.data(), setup);
    if (dialog) {
        OneShotGate::Awaiter firstFrame{dialog->firstFrame()};
        co_await firstFrame;
    }
    LongOperationReporter report = longOperationReporter(dialog);

    std::exception_ptr failure;
    if constexpr (std::is_void_v<T>) {
        try {
            QCoro::Task<> running = operation(std::move(report));
            co_await running;
        } catch (...) {
            failure = std::current_exception();
        }
        finishLongOperationDialog(dialog);
        if (failure)
            std::rethrow_exception(failure);
    } else {
        std::optional<T> value;
        try {
            QCoro::Task<T> running = operation(std::move(report));
            T result = co_await running;
            value.emplace(std::move(result));
        } catch (...) {
            failure = std::current_exception();
        }
        finishLongOperationDialog(dialog);
        if (failure)
            std::rethrow_exception(failure);
        T result = std::move(*value);
        co_return result;
    }
}

} // namespace detail

// Runs `operation` behind a modal long-operation dialog and returns its
// result, or rethrows its failure, once the dialog has closed.
//
// `operation` is any callable taking a LongOperationReporter and returning
// QCoro::Task<T> (T may be void); it starts after the dialog's first frame.
// The dialog belongs to `context`'s window; the user cannot close it. When
// it is closed by anything else (its window destroyed), the call fails with
// a StateError "The long operation dialog closed unexpectedly." once the
// operation has ended; the operation is never abandoned half-way.
template <typename Operation,
          typename T = typename detail::LongOperationTaskValue<std::invoke_result_t<Operation &, LongOperationReporter>>::type>
QCoro::Task<T> runLongOperationDialog(QWidget *context, const AppStrings &strings, AppNumerals numerals,
                                      Operation operation, LongOperationProgress initialProgress = {},
                                      std::optional<QString> statusText = std::nullopt,
                                      std::optional<QString> title = std::nullopt)
{
    detail::LongOperationSetup setup{strings, numerals, std::move(initialProgress), std::move(statusText),
                                     std::move(title)};
    return detail::runLongOperationDialog<T>(QPointer<QWidget>(context), std::move(setup), std::move(operation));
}

} // namespace nivora
