/*
 * Shows a short message over the bottom of its host widget and hides it again after a while.
 * showNotice() fills, places and raises the area and starts the one-shot timer that calls
 * dismiss(). An event filter on the host places the area again whenever the host is resized.
 */
#include "ui/widgets/notice_area.h"

#include <algorithm>

#include <QAccessible>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

#include "ui/theme/app_theme.h"

namespace nivora {

namespace {

constexpr int maximumNoticeWidth = 560;
constexpr int margin = 16;

} // namespace

NoticeArea::NoticeArea(QWidget *host) : QWidget(host), m_label(new QLabel(this))
{
    setObjectName(QStringLiteral("noticeArea"));
    setAttribute(Qt::WA_StyledBackground, false);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(16, 14, 16, 14);
    m_label->setWordWrap(true);
    layout->addWidget(m_label);
    m_hideTimer.setSingleShot(true);
    connect(&m_hideTimer, &QTimer::timeout, this, &NoticeArea::dismiss);
    if (host)
        host->installEventFilter(this);
    hide();
}

// The text is set before place(), which derives the height from it. A notice shown over another
// replaces it and restarts the timer, without noticeHidden() in between.
void NoticeArea::showNotice(const QString &text)
{
    const AppColorScheme &colors = AppTheme::current();
    QPalette palette = m_label->palette();
    palette.setColor(QPalette::WindowText, colors.inverseOnSurface);
    m_label->setPalette(palette);
    m_label->setStyleSheet(QStringLiteral("color: %1;").arg(AppTheme::css(colors.inverseOnSurface)));
    m_label->setText(text);
    setAccessibleName(text);
    place();
    show();
    raise();
    m_hideTimer.start(m_duration);
    if (QAccessible::isActive()) {
        QAccessibleEvent event(this, QAccessible::Alert);
        QAccessible::updateAccessibility(&event);
    }
    emit noticeShown(text);
}

void NoticeArea::dismiss()
{
    m_hideTimer.stop();
    // Keeps noticeHidden() to one per showing.
    if (isHidden())
        return;
    hide();
    m_label->clear();
    emit noticeHidden();
}

QString NoticeArea::currentText() const
{
    return isShowing() ? m_label->text() : QString();
}

// isHidden() stays false while only the host's window is hidden, unlike !isVisible().
bool NoticeArea::isShowing() const
{
    return !isHidden();
}

bool NoticeArea::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest))
        place();
    return QWidget::eventFilter(watched, event);
}

void NoticeArea::place()
{
    QWidget *host = parentWidget();
    if (!host)
        return;
    // A host 1000 wide gives 560 at x = 220; one 400 wide gives 368 at x = 16.
    const int width = std::min(maximumNoticeWidth, std::max(0, host->width() - 2 * margin));
    // heightForWidth() is -1 when the layout's height does not depend on its width; the size hint
    // then serves.
    const int height = layout()->heightForWidth(width) > 0 ? layout()->heightForWidth(width) : sizeHint().height();
    setGeometry((host->width() - width) / 2, host->height() - height - margin, width, height);
}

void NoticeArea::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(AppTheme::current().inverseSurface);
    painter.drawRoundedRect(QRectF(rect()), 4, 4);
}

// Without a NoticeArea in the window the text is dropped silently.
void showNotice(QWidget *anyWidgetInWindow, const QString &text)
{
    if (!anyWidgetInWindow)
        return;
    QWidget *window = anyWidgetInWindow->window();
    if (auto *area = window->findChild<NoticeArea *>())
        area->showNotice(text);
}

} // namespace nivora
