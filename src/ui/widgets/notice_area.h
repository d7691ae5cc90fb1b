#pragma once

// Short notices at the bottom of a window ("The data update was installed."):
// a bar in the inverse surface colours that shows one text for a few seconds
// over the window's content. A newer notice replaces the one showing.
//
// The window's root makes one NoticeArea as a child of the widget it should
// float over; the area follows that widget's size by itself and takes no
// room in any layout. Screens call showNotice() with any widget of theirs.

#include <chrono>
#include <functional>

#include <QTimer>
#include <QWidget>

class QLabel;
class QPushButton;

namespace nivora {

// A widget with this property set to true (a screen's primary button) is
// never covered: a notice that would cover it shows above it.
inline constexpr char noticeClearanceProperty[] = "nivoraKeepClearOfNotices";

class NoticeArea : public QWidget {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds defaultDuration{4000};

    // Floats over `host` (its parent), at the bottom, centred.
    explicit NoticeArea(QWidget *host);

    // Shows `text` for the display duration, replacing any notice showing.
    void showNotice(const QString &text);
    // The same with a button (an undo) beside the text, shown for
    // actionDuration: pressing it runs `action` and hides the notice. A
    // notice that ends otherwise (time, replaced, window gone) drops it.
    void showNotice(const QString &text, const QString &actionText, std::function<void()> action);
    // Hides the notice at once.
    void dismiss();

    static constexpr std::chrono::milliseconds actionDuration{8000};

    // The text showing; empty when none is.
    QString currentText() const;
    bool isShowing() const;

    void setDisplayDuration(std::chrono::milliseconds duration) { m_duration = duration; }
    std::chrono::milliseconds displayDuration() const { return m_duration; }

signals:
    void noticeShown(const QString &text);
    void noticeHidden();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void place();

    void endAction();

    QLabel *m_label;
    QPushButton *m_actionButton;
    std::function<void()> m_action;
    QTimer m_hideTimer;
    std::chrono::milliseconds m_duration = defaultDuration;
};

// Shows `text` in the NoticeArea of the window that holds
// `anyWidgetInWindow`; does nothing when that window has none.
void showNotice(QWidget *anyWidgetInWindow, const QString &text);
// The notice with an action; false when the window has no NoticeArea.
bool showNotice(QWidget *anyWidgetInWindow, const QString &text, const QString &actionText,
                std::function<void()> action);

} // namespace nivora
