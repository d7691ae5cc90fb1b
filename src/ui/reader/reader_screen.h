#pragma once

#include <functional>
#include <map>
#include <optional>

#include <QList>
#include <QPointF>
#include <QPointer>
#include <QWidget>

#include "domain/reader_modes.h"
#include "ui/reader/quran_page_style.h"

class QComboBox;
class QLabel;
class QPushButton;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

namespace nivora {

class AppController;
class LinearProgressBar;
class ReaderPager;
class QuranPageWidget;

// The reader section: pages through the controller's reader units, one unit
// per page, with the mode, granularity or plan level above, the plan's
// progress, and "previous" and "next" below. Focus mode leaves only the
// pages. The screen keeps no reading state of its own: every move goes to
// the controller, and the screen follows what it says.
//
// The paged view is keyed by a layout signature (narration, mode,
// granularity, reader plan, plan level, number of units): a change of any
// of them makes a fresh view at the session's unit. While the screen moves
// the view itself, the pages it settles on are not reported, so a change of
// units never reports an intermediate page.
class ReaderScreen : public QWidget {
    Q_OBJECT

public:
    // Milliseconds of a monotonic clock, for the double tap.
    using Clock = std::function<qint64()>;

    static constexpr qint64 kDoubleTapMs = 450;
    static constexpr qreal kDoubleTapDistance = 36;
    static constexpr int kHintMinimumWidth = 720;
    static constexpr qreal kOverscrollToComplete = 3;

    explicit ReaderScreen(AppController &controller, QWidget *parent = nullptr);
    ~ReaderScreen() override;

    void setClock(Clock clock) { m_clock = std::move(clock); }

    // The session's narration, mode and granularity names, reader plan id
    // and level, and the number of units, joined with "|" ("null" when absent).
    static QString layoutSignatureOf(const AppController &controller);

    ReaderPager *pager() const { return m_pager; }
    QuranPageWidget *pageWidget(int index) const;
    QPushButton *previousButton() const { return m_previous; }
    QPushButton *nextButton() const { return m_next; }
    QWidget *navigationBar() const { return m_navBar; }
    QLabel *navigationHint() const { return m_hint; }
    // The small control that leaves focus mode, shown only in it.
    QToolButton *exitFocusButton() const { return m_exitFocus; }
    // The screen's keyboard stops in Tab order: the title bar, the
    // controls, the pages, the page's position button and text, previous
    // and next.
    QList<QWidget *> tabOrder() const;

    // Moves the paged view to the unit, animated; the controller hears of it
    // when the view settles.
    void moveTo(int index);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void refresh();
    void rebuildTitleBar();
    void rebuildControls();
    void refreshBody();
    void refreshNavigation();
    void syncPager();
    QWidget *buildPage(int index);
    // Whether a key press delivered to `receiver` is one the reader takes:
    // the reader is shown and uncovered, the key goes to a widget of its
    // window that does not edit with the navigation keys, and no popup or
    // dialog is open.
    bool takesKeyFor(QObject *receiver) const;
    bool handleKey(QKeyEvent *event);
    // Up and Down scroll the unit's text while it can go that way.
    bool scrollText(int direction);
    void applyTabOrder();
    void placeExitFocusButton();
    void goNext();
    void goPrevious();
    void onTextPointerPressed(QPointF globalPosition);
    void onPageSettled(int page);
    void onOverscroll(qreal pixels);
    void chooseMode(ReaderDisplayMode mode);
    void showUnavailableDialog(ReaderDisplayMode mode);
    void showLegendDialog();
    void openNarrationSelection();
    void generateTadabbur();
    void suppressFor(int frames);
    bool suppressed() const { return m_suppressions > 0; }
    // What the pages look like beyond the layout signature: language,
    // digits, theme, markers, focus mode, the plan's shape.
    QString pageContentKey() const;
    QString controlsKey() const;
    QString titleKey() const;

    AppController &m_controller;
    Clock m_clock;
    QuranPageStyle m_style;

    QVBoxLayout *m_layout = nullptr;
    QWidget *m_titleBar = nullptr;
    QPointer<QToolButton> m_menuButton;
    QWidget *m_controls = nullptr;
    LinearProgressBar *m_progress = nullptr;
    QStackedWidget *m_body = nullptr;
    QWidget *m_tadabburPanel = nullptr;
    QPushButton *m_tadabburButton = nullptr;
    QLabel *m_loading = nullptr;
    ReaderPager *m_pager = nullptr;
    QWidget *m_navBar = nullptr;
    QPushButton *m_previous = nullptr;
    QLabel *m_hint = nullptr;
    QPushButton *m_next = nullptr;
    QToolButton *m_exitFocus = nullptr;

    QString m_titleKey;
    QString m_controlsKey;
    std::optional<QString> m_signature;
    QString m_pageContentKey;
    // Whether each page that exists was made with its unit completed.
    std::map<int, bool> m_pageCompleted;
    int m_suppressions = 0;
    struct Tap {
        qint64 time;
        QPointF position;
    };
    std::optional<Tap> m_lastTap;
};

} // namespace nivora
