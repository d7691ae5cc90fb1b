/*
 * Applies one set of wheel, Enter and dialog focus rules to the whole application through a single
 * event filter on qApp. Value controls give up the wheel unless they have the focus, and combo
 * boxes give it up even then. Enter triggers the focused button or list item, and a dialog that
 * opens gets a usable focus widget. The filter sees the events of every object in the main thread,
 * so each case tests the watched object first and lets the rest pass. installInputPolicy() needs
 * an existing application object and does nothing without one.
 */
#include "ui/widgets/input_policy.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollBar>
#include <QTextEdit>
#include <QTimer>
#include <QWheelEvent>

namespace nivora {

namespace {

// A control whose value the wheel would change.
bool isValueControl(const QObject *object)
{
    if (qobject_cast<const QComboBox *>(object) || qobject_cast<const QAbstractSpinBox *>(object))
        return true;
    // Scroll bars are sliders too, but must keep the wheel because it scrolls their view.
    return qobject_cast<const QAbstractSlider *>(object) && !qobject_cast<const QScrollBar *>(object);
}

bool isEnterKey(const QKeyEvent *event)
{
    // Enter on the numeric pad carries KeypadModifier, so that bit is masked out before the
    // comparison. Plain Return passes, while Shift+Return and Ctrl+Return do not and stay with the
    // widget.
    return (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
           && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

class InputPolicy : public QObject {
public:
    explicit InputPolicy(QObject *parent) : QObject(parent)
    {
        setObjectName(QStringLiteral("nivoraInputPolicy"));
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::Polish:
            // Focus by wheel would hand the wheel to the control it lands on.
            if (auto *widget = qobject_cast<QWidget *>(watched);
                widget && isValueControl(widget) && widget->focusPolicy() == Qt::WheelFocus)
                widget->setFocusPolicy(Qt::StrongFocus);
            break;
        case QEvent::Wheel:
            if (isValueControl(watched)) {
                auto *widget = static_cast<QWidget *>(watched);
                const bool combo = qobject_cast<QComboBox *>(widget) != nullptr;
                // A focused spin box or slider still takes the wheel; an unfocused one does not.
                if (combo || !widget->hasFocus()) {
                    // Ignored and filtered: the application hands the event
                    // on to the parent, as for a widget that does not scroll.
                    event->ignore();
                    return true;
                }
            }
            break;
        case QEvent::KeyPress:
            // An ignored key press travels up to the parents and is filtered again for each;
            // comparing with the focus widget acts on the first delivery only. It also makes the
            // cast valid, as watched is then known to be a widget. When activate() returns false,
            // the key goes on to its normal handling.
            if (isEnterKey(static_cast<QKeyEvent *>(event)) && watched == QApplication::focusWidget()
                && activate(static_cast<QWidget *>(watched)))
                return true;
            break;
        case QEvent::Show:
            // A QDialog embedded as a plain child is skipped, so showing it does not move the
            // focus.
            if (auto *dialog = qobject_cast<QDialog *>(watched); dialog && dialog->isWindow())
                takeFocusSoon(dialog);
            break;
        default:
            break;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    static bool activate(QWidget *widget)
    {
        if (!widget->isEnabled() || !widget->isVisible())
            return false;
        if (auto *button = qobject_cast<QAbstractButton *>(widget)) {
            button->click();
            return true;
        }
        if (auto *view = qobject_cast<QAbstractItemView *>(widget)) {
            const QModelIndex current = view->currentIndex();
            // An item being edited has the focus in its editor, not here.
            if (!current.isValid())
                return false;
            emit view->activated(current);
            return true;
        }
        return false;
    }

    static QWidget *firstTabStop(QWidget *window)
    {
        // The focus chain is a ring, so coming back to the window ends the search, and the window
        // itself is the fallback. The ancestor test leaves out widgets of other windows.
        for (QWidget *next = window->nextInFocusChain(); next && next != window; next = next->nextInFocusChain()) {
            if ((next->focusPolicy() & Qt::TabFocus) && next->isVisible() && next->isEnabled()
                && window->isAncestorOf(next))
                return next;
        }
        return window;
    }

    // Once the window is mapped: activating it earlier can be lost.
    static void takeFocusSoon(QDialog *dialog)
    {
        QPointer<QDialog> guarded(dialog);
        // The dialog is the timer's context, so deleting it cancels the call; one hidden again in
        // the meantime is left alone.
        QTimer::singleShot(0, dialog, [guarded] {
            if (!guarded || !guarded->isVisible())
                return;
            guarded->activateWindow();
            // A child the dialog chose for itself is kept as long as it can take the focus.
            QWidget *focus = guarded->focusWidget();
            if (!focus || !focus->isVisible() || !focus->isEnabled())
                focus = firstTabStop(guarded);
            if (!focus->hasFocus())
                focus->setFocus(Qt::ActiveWindowFocusReason);
        });
    }
};

InputPolicy *installedPolicy()
{
    // Found by the object name set in the constructor, so both strings must stay equal; otherwise
    // each installInputPolicy() call would add another filter.
    return qApp ? qApp->findChild<InputPolicy *>(QStringLiteral("nivoraInputPolicy"), Qt::FindDirectChildrenOnly)
                : nullptr;
}

} // namespace

void installInputPolicy()
{
    if (!qApp || installedPolicy())
        return;
    qApp->installEventFilter(new InputPolicy(qApp));
}

bool takesNavigationKeys(const QWidget *widget)
{
    // True for editable text and value controls, which use keys such as the arrows themselves.
    // Read-only text, buttons, scroll bars and null give false.
    if (!widget)
        return false;
    if (const auto *line = qobject_cast<const QLineEdit *>(widget))
        return !line->isReadOnly();
    if (const auto *text = qobject_cast<const QTextEdit *>(widget))
        return !text->isReadOnly();
    if (const auto *plain = qobject_cast<const QPlainTextEdit *>(widget))
        return !plain->isReadOnly();
    return isValueControl(widget);
}

} // namespace nivora
