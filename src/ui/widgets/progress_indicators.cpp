/*
 * Paints both progress indicators by hand while QProgressBar's range and value hold the state, an
 * empty range meaning unknown progress. For the linear bar, setFraction() and the show and hide
 * events lead to updateAnimation(), which keeps the frame timer running only while an
 * indeterminate bar is visible; the circular one runs its timer from show to hide. The timer
 * merely asks for repaints: paintEvent() works out the picture from the elapsed time, so late
 * frames make the motion coarser but not slower.
 */
#include "ui/widgets/progress_indicators.h"

#include <algorithm>
#include <cmath>

#include <QPainter>
#include <QPainterPath>

#include "ui/theme/app_theme.h"

namespace nivora {

namespace {

constexpr int frameInterval = 16;
// QProgressBar holds whole numbers, so a fraction is kept to the nearest thousandth: 0.3337 is
// stored as 334 and fraction() gives back 0.334.
constexpr int fractionSteps = 1000;

} // namespace

LinearProgressBar::LinearProgressBar(QWidget *parent) : QProgressBar(parent)
{
    setTextVisible(false);
    setRange(0, fractionSteps);
    setValue(0);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_frames.setInterval(frameInterval);
    connect(&m_frames, &QTimer::timeout, this, qOverload<>(&QWidget::update));
}

void LinearProgressBar::setFraction(std::optional<double> fraction)
{
    // NaN counts as unknown progress. std::clamp would let it through, and std::lround has no
    // defined result for it.
    if (fraction && !std::isnan(*fraction)) {
        setRange(0, fractionSteps);
        setValue(static_cast<int>(std::lround(std::clamp(*fraction, 0.0, 1.0) * fractionSteps)));
    } else {
        setRange(0, 0);
        setValue(0);
    }
    // Must follow the range change, because updateAnimation() asks fraction() whether the bar is
    // indeterminate.
    updateAnimation();
    update();
}

void LinearProgressBar::setThickness(int pixels)
{
    m_thickness = std::max(1, pixels);
    updateGeometry();
    update();
}

std::optional<double> LinearProgressBar::fraction() const
{
    // The test for an empty range also keeps the division below from dividing by zero.
    if (maximum() == minimum())
        return std::nullopt;
    return double(value() - minimum()) / double(maximum() - minimum());
}

QSize LinearProgressBar::sizeHint() const
{
    return {200, m_thickness};
}

QSize LinearProgressBar::minimumSizeHint() const
{
    return {m_thickness * 2, m_thickness};
}

void LinearProgressBar::showEvent(QShowEvent *event)
{
    QProgressBar::showEvent(event);
    updateAnimation();
}

void LinearProgressBar::hideEvent(QHideEvent *event)
{
    QProgressBar::hideEvent(event);
    updateAnimation();
}

void LinearProgressBar::updateAnimation()
{
    const bool animate = isVisible() && !fraction();
    // The clock starts only when the timer was idle, so repeated setFraction(std::nullopt) calls
    // do not throw a running sweep back to its beginning.
    if (animate && !m_frames.isActive()) {
        m_clock.start();
        m_frames.start();
    } else if (!animate) {
        m_frames.stop();
    }
}

void LinearProgressBar::paintEvent(QPaintEvent *)
{
    const AppColorScheme &colors = AppTheme::current();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const QRectF track(0, (height() - m_thickness) / 2.0, width(), m_thickness);
    const qreal radius = m_thickness / 2.0;
    painter.setBrush(colors.secondaryContainer);
    painter.drawRoundedRect(track, radius, radius);

    // The part of the track that is done; in right-to-left layouts it grows
    // from the right.
    auto drawSegment = [&](qreal from, qreal to) {
        from = std::clamp(from, 0.0, 1.0);
        to = std::clamp(to, 0.0, 1.0);
        if (to <= from)
            return;
        // With a 200 px track, 0.2 to 0.5 covers x 40 to 100; in a right-to-left layout the right
        // edge moves to 160, giving 100 to 160.
        QRectF segment(track.x() + from * track.width(), track.y(), (to - from) * track.width(), track.height());
        if (isRightToLeft())
            segment.moveRight(track.right() - from * track.width());
        // A segment narrower than the bar's height still gets round ends:
        // clip it to the track's rounded shape.
        QPainterPath shape;
        shape.addRoundedRect(track, radius, radius);
        QPainterPath piece;
        piece.addRoundedRect(segment, radius, radius);
        painter.setBrush(colors.primary);
        painter.drawPath(shape.intersected(piece));
    };

    if (const std::optional<double> done = fraction()) {
        drawSegment(0.0, *done);
    } else {
        // Indeterminate: a segment of 40 % sweeping across every 1.8 s.
        const qreal cycle = m_clock.isValid() ? (m_clock.elapsed() % 1800) / 1800.0 : 0.0;
        // The head runs on to 1.4 so that the tail also leaves the track before the next cycle. At
        // 0.9 s the head is at 0.7 and the segment covers 0.3 to 0.7.
        const qreal head = cycle * 1.4;
        drawSegment(head - 0.4, head);
    }
}

CircularProgressIndicator::CircularProgressIndicator(QWidget *parent) : QProgressBar(parent)
{
    setTextVisible(false);
    setRange(0, 0);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_frames.setInterval(frameInterval);
    connect(&m_frames, &QTimer::timeout, this, qOverload<>(&QWidget::update));
}

QSize CircularProgressIndicator::sizeHint() const
{
    return {40, 40};
}

QSize CircularProgressIndicator::minimumSizeHint() const
{
    return sizeHint();
}

void CircularProgressIndicator::showEvent(QShowEvent *event)
{
    QProgressBar::showEvent(event);
    m_clock.start();
    m_frames.start();
}

void CircularProgressIndicator::hideEvent(QHideEvent *event)
{
    QProgressBar::hideEvent(event);
    m_frames.stop();
}

void CircularProgressIndicator::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal stroke = 4.0;
    // The pen is centred on the arc's outline, so half its width falls outside the box. At 40 px
    // the box spans 2 to 38 and the stroke just reaches the edges.
    const qreal side = std::min(width(), height()) - stroke;
    const QRectF box((width() - side) / 2.0, (height() - side) / 2.0, side, side);
    const qreal elapsed = m_clock.isValid() ? m_clock.elapsed() : 0;
    // The arc turns once every 1.4 s and breathes between 30° and 270°.
    const qreal start = std::fmod(elapsed / 1400.0, 1.0) * 360.0;
    // The span shares the turn's period: 30° at 0 ms, 270° at 700 ms and 30° again at 1400 ms, so
    // the motion repeats without a jump.
    const qreal span = 30.0 + 240.0 * (0.5 - 0.5 * std::cos(elapsed / 1400.0 * 2.0 * M_PI));
    QPen pen(AppTheme::current().primary, stroke);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    // drawArc() counts sixteenths of a degree, anticlockwise from three o'clock; the minus signs
    // make the arc turn clockwise. At 350 ms it gets -1440 and -2400, for 90° and 150°.
    painter.drawArc(box, qRound(-start * 16), qRound(-span * 16));
}

} // namespace nivora
