#include "ui/reader/reader_pager.h"

#include <algorithm>
#include <cmath>

#include <QApplication>
#include <QEasingCurve>
#include <QMouseEvent>
#include <QPropertyAnimation>
#include <QResizeEvent>
#include <QWheelEvent>

#include "ui/widgets/retire_widget.h"

namespace nivora {

namespace {

// How far a swipe must have gone for the view to settle on the page it
// headed for rather than falling back.
constexpr qreal kSwipeCommit = 0.15;
// A horizontal mouse-wheel notch without pixel deltas turns one page; past
// the ends it counts as this many pixels of overscroll.
constexpr qreal kNotchPixels = 40;

} // namespace

ReaderPager::ReaderPager(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("reader-pager"));
    setFocusPolicy(Qt::StrongFocus);
    m_animation = new QPropertyAnimation(this, "position", this);
    m_animation->setDuration(kAnimationMs);
    m_animation->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_animation, &QPropertyAnimation::finished, this, &ReaderPager::finishMove);
    m_swipeEnd.setSingleShot(true);
    m_swipeEnd.setInterval(140);
    connect(&m_swipeEnd, &QTimer::timeout, this, &ReaderPager::settle);
    // A zero-time timer runs once the events waiting now, painting
    // included, are done.
    m_neighboursLater.setSingleShot(true);
    m_neighboursLater.setInterval(0);
    connect(&m_neighboursLater, &QTimer::timeout, this, &ReaderPager::makeNeighbours);
}

ReaderPager::~ReaderPager()
{
    m_animation->stop();
}

void ReaderPager::reset(int count, int page)
{
    m_animation->stop();
    m_swipeEnd.stop();
    m_swiping = false;
    for (auto &[index, widget] : m_pages) {
        retirePage(widget);
    }
    m_pages.clear();
    m_count = std::max(0, count);
    m_position = m_count == 0 ? 0 : std::clamp(page, 0, m_count - 1);
    m_animationTarget = static_cast<int>(m_position);
    ensurePages();
    layoutPages();
}

void ReaderPager::rebuildPages()
{
    for (auto &[index, widget] : m_pages) {
        retirePage(widget);
    }
    m_pages.clear();
    ensurePages();
    layoutPages();
}

void ReaderPager::rebuildPage(int index)
{
    const auto found = m_pages.find(index);
    if (found == m_pages.end())
        return;
    retirePage(found->second);
    m_pages.erase(found);
    ensurePages();
    layoutPages();
}

int ReaderPager::currentPage() const
{
    return static_cast<int>(std::lround(m_position));
}

int ReaderPager::targetPage() const
{
    if (m_animation->state() == QAbstractAnimation::Running)
        return m_animationTarget;
    return currentPage();
}

bool ReaderPager::isMoving() const
{
    return m_animation->state() == QAbstractAnimation::Running || m_swiping;
}

void ReaderPager::animateTo(int page)
{
    if (m_count == 0)
        return;
    page = std::clamp(page, 0, m_count - 1);
    m_swipeEnd.stop();
    m_swiping = false;
    m_animation->stop();
    if (std::abs(m_position - page) < 1e-9) {
        m_position = page;
        layoutPages();
        return;
    }
    // A long jump slides in from the neighbour only: the pages between are
    // never made.
    if (std::abs(m_position - page) > 1.0)
        setPosition(page > m_position ? page - 1 : page + 1);
    m_animationTarget = page;
    m_animation->setStartValue(m_position);
    m_animation->setEndValue(static_cast<qreal>(page));
    m_animation->start();
}

void ReaderPager::jumpTo(int page)
{
    if (m_count == 0)
        return;
    m_animation->stop();
    m_swipeEnd.stop();
    m_swiping = false;
    m_animationTarget = std::clamp(page, 0, m_count - 1);
    setPosition(m_animationTarget);
    emit pageSettled(m_animationTarget);
}

void ReaderPager::finishMove()
{
    setPosition(m_animationTarget);
    emit pageSettled(m_animationTarget);
}

QWidget *ReaderPager::pageAt(int index) const
{
    const auto found = m_pages.find(index);
    return found == m_pages.end() ? nullptr : found->second;
}

std::vector<int> ReaderPager::builtPages() const
{
    std::vector<int> indexes;
    for (const auto &[index, widget] : m_pages)
        indexes.push_back(index);
    return indexes;
}

void ReaderPager::releaseFocusFrom(QWidget *page)
{
    // Also the focus the window gives back when a dialog over it closes.
    for (QWidget *focus : {QApplication::focusWidget(), window()->focusWidget()}) {
        if (focus && (focus == page || page->isAncestorOf(focus))) {
            setFocus(Qt::OtherFocusReason);
            return;
        }
    }
}

void ReaderPager::retirePage(QWidget *page)
{
    releaseFocusFrom(page);
    retire(page);
}

void ReaderPager::setPosition(qreal position)
{
    m_position = m_count == 0 ? 0 : std::clamp(position, 0.0, static_cast<qreal>(m_count - 1));
    ensurePages();
    layoutPages();
}

int ReaderPager::forwardSign() const
{
    return layoutDirection() == Qt::RightToLeft ? -1 : 1;
}

void ReaderPager::ensurePages()
{
    if (m_count == 0)
        return;
    // The page shown, the one the view is moving to and their neighbours.
    const int first = std::max(0, static_cast<int>(std::floor(m_position)) - 1);
    const int last = std::min(m_count - 1, static_cast<int>(std::ceil(m_position)) + 1);
    for (auto it = m_pages.begin(); it != m_pages.end();) {
        if (it->first < first || it->first > last) {
            retirePage(it->second);
            it = m_pages.erase(it);
        } else {
            ++it;
        }
    }
    if (!m_factory)
        return;
    // The pages in view are made now; their neighbours once the frame that
    // shows them is painted, so that opening and turning wait for one page.
    bool later = false;
    for (int index = first; index <= last; ++index) {
        if (m_pages.count(index))
            continue;
        if (std::abs(index - m_position) >= 1.0) {
            later = true;
            continue;
        }
        makePage(index);
    }
    if (later && !m_neighboursLater.isActive())
        m_neighboursLater.start();
}

void ReaderPager::makeNeighbours()
{
    if (!m_factory || m_count == 0)
        return;
    const int first = std::max(0, static_cast<int>(std::floor(m_position)) - 1);
    const int last = std::min(m_count - 1, static_cast<int>(std::ceil(m_position)) + 1);
    std::vector<QWidget *> made;
    for (int index = first; index <= last; ++index) {
        if (!m_pages.count(index)) {
            makePage(index);
            if (const auto page = m_pages.find(index); page != m_pages.end())
                made.push_back(page->second);
        }
    }
    if (made.empty())
        return;
    layoutPages();
    // Laid out now, out of sight, so that turning to them only paints: a
    // hidden widget is laid out only when it is shown. Shown and hidden
    // again before anything is painted.
    for (QWidget *page : made) {
        if (page->isHidden()) {
            page->show();
            page->hide();
        }
    }
}

void ReaderPager::makePage(int index)
{
    QWidget *page = m_factory(index);
    if (!page)
        return;
    page->setParent(this);
    m_pages.emplace(index, page);
    emit pageCreated(index, page);
}

void ReaderPager::layoutPages()
{
    const int w = width();
    const int h = height();
    for (const auto &[index, widget] : m_pages) {
        const qreal offset = (index - m_position) * forwardSign() * w;
        const bool inView = std::abs(index - m_position) < 1.0;
        widget->setGeometry(static_cast<int>(std::lround(offset)), 0, w, h);
        if (!inView)
            releaseFocusFrom(widget);
        widget->setVisible(inView);
    }
}

void ReaderPager::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutPages();
}

void ReaderPager::wheelEvent(QWheelEvent *event)
{
    const QPoint pixels = event->pixelDelta();
    const QPoint angle = event->angleDelta();
    const bool horizontal = pixels.isNull() ? std::abs(angle.x()) > std::abs(angle.y())
                                            : std::abs(pixels.x()) > std::abs(pixels.y());
    if (m_count == 0) {
        event->ignore();
        return;
    }
    if (!horizontal) {
        event->accept();
        if (isMoving()) {
            m_verticalWheel = 0;
            return;
        }
        m_verticalWheel += angle.y() != 0 ? angle.y() : pixels.y();
        if (std::abs(m_verticalWheel) < QWheelEvent::DefaultDeltasPerStep)
            return;
        const int to = targetPage() + (m_verticalWheel < 0 ? 1 : -1);
        m_verticalWheel = 0;
        if (to >= 0 && to <= m_count - 1)
            animateTo(to);
        return;
    }
    event->accept();
    if (pixels.isNull()) {
        // A wheel notch: one page per notch, reported past the ends.
        const int to = targetPage() + (angle.x() < 0 ? 1 : -1) * forwardSign();
        if (to < 0 || to > m_count - 1)
            emit overscrolled(to < 0 ? -kNotchPixels : kNotchPixels);
        animateTo(to);
        return;
    }
    // Content follows the fingers: moving it against the reading direction
    // brings the next page.
    swipeBy(-pixels.x() * forwardSign());
    if (event->phase() == Qt::ScrollEnd) {
        m_swipeEnd.stop();
        settle();
    } else {
        m_swipeEnd.start();
    }
}

void ReaderPager::swipeBy(qreal delta)
{
    const qreal w = std::max(1, width());
    if (!m_swiping) {
        m_animation->stop();
        m_swiping = true;
        m_swipeStart = std::round(m_position);
    }
    const qreal wanted = m_position + delta / w;
    const qreal last = m_count - 1;
    // What goes past an end, in pixels: the delta less the way still left.
    if (wanted < 0)
        emit overscrolled(delta + m_position * w);
    else if (wanted > last)
        emit overscrolled(delta - (last - m_position) * w);
    setPosition(wanted);
}

// Presses that the text leaves alone (it selects with the mouse) come here
// from the page: a drag sideways moves the pages as a swipe does.
void ReaderPager::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || m_count == 0) {
        QWidget::mousePressEvent(event);
        return;
    }
    event->accept();
    m_pressed = true;
    m_dragging = false;
    m_pressX = m_lastX = event->globalPosition().x();
}

void ReaderPager::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_pressed || !(event->buttons() & Qt::LeftButton)) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    event->accept();
    // Screen coordinates: the page under the pointer moves with the drag.
    const qreal x = event->globalPosition().x();
    if (!m_dragging) {
        if (std::abs(x - m_pressX) < QApplication::startDragDistance())
            return;
        m_dragging = true;
        m_swipeEnd.stop();
        m_lastX = m_pressX;
    }
    swipeBy(-(x - m_lastX) * forwardSign());
    m_lastX = x;
}

void ReaderPager::mouseReleaseEvent(QMouseEvent *event)
{
    if (!m_pressed || event->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    event->accept();
    m_pressed = false;
    if (m_dragging) {
        m_dragging = false;
        settle();
    }
}

void ReaderPager::settle()
{
    if (!m_swiping)
        return;
    m_swiping = false;
    const qreal moved = m_position - m_swipeStart;
    int page = static_cast<int>(std::lround(m_position));
    if (moved > kSwipeCommit)
        page = static_cast<int>(std::ceil(m_position));
    else if (moved < -kSwipeCommit)
        page = static_cast<int>(std::floor(m_position));
    page = std::clamp(page, 0, m_count - 1);
    if (std::abs(m_position - page) < 1e-9) {
        m_animationTarget = page;
        if (page != static_cast<int>(m_swipeStart))
            emit pageSettled(page);
        return;
    }
    m_animationTarget = page;
    m_animation->setStartValue(m_position);
    m_animation->setEndValue(static_cast<qreal>(page));
    m_animation->start();
}

} // namespace nivora
