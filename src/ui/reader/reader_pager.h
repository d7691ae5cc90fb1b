#pragma once

#include <functional>
#include <map>

#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>

class QPropertyAnimation;

namespace nivora {

// A horizontally paged view: one full-size page per index, of which only the
// page shown and its neighbours exist as widgets. Pages are made by the
// factory when they come near the view (those in view at once, their
// neighbours right after the next frame) and deleted when they are more than
// two pages away, so a thousand pages cost what three do.
//
// The position is measured in pages (2.5 is half-way between pages 2 and 3).
// In a right-to-left layout the next page lies to the left. Animated moves
// take 280 ms with an ease-out cubic curve; horizontal wheel and touchpad
// swipes move the pages with the fingers and settle on the nearest page
// (or the neighbour the swipe headed for) once they stop. A mouse drag does
// the same: press anywhere that is not text, drag sideways, release; a drag
// shorter than 15 % of the page snaps back. Pushing past either end
// reports the overscroll in pixels instead of moving. A vertical wheel that
// reaches the view (the page's text scrolled as far as it goes that way, or
// has nothing to scroll) turns one page per notch: down to the next page.
// A page that goes out of sight with the keyboard focus in it hands the
// focus to the view.
class ReaderPager : public QWidget {
    Q_OBJECT
    Q_PROPERTY(qreal position READ position WRITE setPosition)

public:
    using PageFactory = std::function<QWidget *(int index)>;

    static constexpr int kAnimationMs = 280;

    explicit ReaderPager(QWidget *parent = nullptr);
    ~ReaderPager() override;

    void setPageFactory(PageFactory factory) { m_factory = std::move(factory); }

    // A fresh view of `count` pages at `page`: every page is dropped, any
    // move stops, nothing is reported.
    void reset(int count, int page);
    // Drops every page; the ones in view are made again at once.
    void rebuildPages();
    // Makes one page again if it exists.
    void rebuildPage(int index);

    int count() const { return m_count; }
    qreal position() const { return m_position; }
    // The page shown, rounded.
    int currentPage() const;
    // Where the view is going: the end of a running move, else currentPage().
    int targetPage() const;
    bool isMoving() const;

    // Moves to `page` (clamped) in 280 ms; reports pageSettled at the end.
    void animateTo(int page);
    // Moves to `page` (clamped) at once and reports pageSettled.
    void jumpTo(int page);

    // The page widget at `index` when it exists.
    QWidget *pageAt(int index) const;
    std::vector<int> builtPages() const;

signals:
    // The view came to rest on a page, after an animation, a jump or a swipe.
    void pageSettled(int page);
    // A swipe pushed past the first or last page by `pixels` (signed; its
    // sign tells the direction).
    void overscrolled(qreal pixels);
    // A page was made; the owner may watch its widgets.
    void pageCreated(int index, QWidget *page);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void setPosition(qreal position);
    void layoutPages();
    void ensurePages();
    void makeNeighbours();
    void makePage(int index);
    void settle();
    // Moves the pages with a swipe or drag by `delta` pixels towards the
    // next page (negative: towards the previous one).
    void swipeBy(qreal delta);
    void finishMove();
    // Takes the keyboard focus from `page` when it or a child has it.
    void releaseFocusFrom(QWidget *page);
    void retirePage(QWidget *page);
    // +1 when the next page lies to the right, −1 when to the left.
    int forwardSign() const;

    PageFactory m_factory;
    int m_count = 0;
    qreal m_position = 0;
    std::map<int, QWidget *> m_pages;
    QPropertyAnimation *m_animation = nullptr;
    int m_animationTarget = 0;
    // A swipe in progress: where it started, and the settle timer that ends it.
    bool m_swiping = false;
    qreal m_swipeStart = 0;
    QTimer m_swipeEnd;
    QTimer m_neighboursLater;
    // A mouse drag: pressed, and once it went past the drag distance, moving.
    bool m_pressed = false;
    bool m_dragging = false;
    qreal m_pressX = 0;
    qreal m_lastX = 0;
    // Vertical wheel turns not yet a notch.
    int m_verticalWheel = 0;
};

} // namespace nivora
