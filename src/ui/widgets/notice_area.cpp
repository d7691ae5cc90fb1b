/*
 * Shows one short notice at a time, floating over the bottom of a host widget, with an optional
 * action button. The free functions at the end find the area in a widget's window and hand the
 * text to it. A new notice replaces the current one and restarts the hide timer; the timer and the
 * button both end in dismiss(). place() works out the position by hand, as the area belongs to no
 * layout, and so runs again when the notice or the host's size changes.
 */
#include "ui/widgets/notice_area.h"

#include <algorithm>
#include <utility>

#include <QAccessible>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>

#include "ui/theme/app_theme.h"
#include "ui/widgets/accessible_roles.h"

namespace nivora {

namespace {

constexpr int maximumNoticeWidth = 560;
// Used at the sides, below the notice and as the gap above a widget it must not cover.
constexpr int margin = 16;

} // namespace

NoticeArea::NoticeArea(QWidget *host)
    : QWidget(host), m_label(new QLabel(this)), m_actionButton(new QPushButton(this))
{
    setObjectName(QStringLiteral("noticeArea"));
    setAccessibleRole(this, QAccessible::AlertMessage);
    setAttribute(Qt::WA_StyledBackground, false);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(16, 14, 16, 14);
    m_label->setWordWrap(true);
    layout->addWidget(m_label, 1);
    m_actionButton->setObjectName(QStringLiteral("notice-action"));
    m_actionButton->setProperty("flat", true);
    m_actionButton->hide();
    layout->addWidget(m_actionButton);
    // Moving the action out first means it runs at most once, and keeps the function alive while
    // it runs even if it shows another notice, which clears m_action.
    connect(m_actionButton, &QPushButton::clicked, this, [this] {
        if (std::function<void()> action = std::exchange(m_action, {}))
            action();
        dismiss();
    });
    m_hideTimer.setSingleShot(true);
    connect(&m_hideTimer, &QTimer::timeout, this, &NoticeArea::dismiss);
    // Lets eventFilter() follow the host's size.
    if (host)
        host->installEventFilter(this);
    hide();
}

void NoticeArea::showNotice(const QString &text, const QString &actionText, std::function<void()> action)
{
    // Must come first: it ends the previous action, so one stored earlier would be erased.
    showNotice(text);
    m_action = std::move(action);
    m_actionButton->setText(actionText);
    m_actionButton->setAccessibleName(actionText);
    m_actionButton->setStyleSheet(QStringLiteral("color: %1;").arg(AppTheme::css(AppTheme::current().inversePrimary)));
    m_actionButton->show();
    // Placed a second time because the button takes width from the text, which may now wrap onto
    // more lines.
    place();
    // Replaces the time just started by the plain overload, giving at least actionDuration to
    // reach the button.
    m_hideTimer.start(std::max(m_duration, actionDuration));
}

void NoticeArea::endAction()
{
    // Also releases what the action captured.
    m_action = {};
    m_actionButton->hide();
}

void NoticeArea::showNotice(const QString &text)
{
    endAction(); // a notice it replaces ends here

    const AppColorScheme &colors = AppTheme::current();
    QPalette palette = m_label->palette();
    palette.setColor(QPalette::WindowText, colors.inverseOnSurface);
    m_label->setPalette(palette);
    m_label->setStyleSheet(QStringLiteral("color: %1;").arg(AppTheme::css(colors.inverseOnSurface)));
    m_label->setText(text);
    setAccessibleName(text);
    // Needs the new text in the label, since the height depends on how it wraps.
    place();
    show();
    // Siblings created later would otherwise be drawn over the notice.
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
    // A call with nothing showing emits no noticeHidden().
    if (isHidden())
        return;
    hide();
    m_label->clear();
    endAction();
    emit noticeHidden();
}

QString NoticeArea::currentText() const
{
    return isShowing() ? m_label->text() : QString();
}

bool NoticeArea::isShowing() const
{
    // isHidden() tells whether the notice itself was hidden, so one shown in a window not yet on
    // screen counts as showing.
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
    // A host 1000 wide gives 560, placed at x = 220; one 400 wide gives 368 at x = 16. Below 32
    // the width stays at 0 instead of going negative.
    const int width = std::min(maximumNoticeWidth, std::max(0, host->width() - 2 * margin));
    // heightForWidth() is not positive when the layout has no width-dependent height; the size
    // hint serves then.
    const int height = layout()->heightForWidth(width) > 0 ? layout()->heightForWidth(width) : sizeHint().height();
    QRect area((host->width() - width) / 2, host->height() - height - margin, width, height);
    // Above any primary action it would cover.
    for (const QWidget *keep : host->findChildren<QWidget *>()) {
        // Widgets opt in through the property, and those hidden within the host take no space
        // worth keeping.
        if (!keep->property(noticeClearanceProperty).toBool() || !keep->isVisibleTo(host))
            continue;
        // Mapped to the host because the widget may be nested at any depth. If its top is at 730,
        // the notice's bottom edge moves up to 714; later widgets are tested against the moved
        // area.
        const QRect kept(keep->mapTo(host, QPoint(0, 0)), keep->size());
        if (area.intersects(kept))
            area.moveBottom(kept.top() - margin);
    }
    setGeometry(area);
}

void NoticeArea::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // Read at each paint, so the colour follows the current theme.
    painter.setBrush(AppTheme::current().inverseSurface);
    painter.drawRoundedRect(QRectF(rect()), 4, 4);
}

bool showNotice(QWidget *anyWidgetInWindow, const QString &text, const QString &actionText,
                std::function<void()> action)
{
    // False means that nothing was shown and the action was dropped.
    if (!anyWidgetInWindow)
        return false;
    // window() stops at the nearest top-level window, so a widget in a dialog finds an area inside
    // that dialog and not in the window behind it.
    auto *area = anyWidgetInWindow->window()->findChild<NoticeArea *>();
    if (!area)
        return false;
    area->showNotice(text, actionText, std::move(action));
    return true;
}

void showNotice(QWidget *anyWidgetInWindow, const QString &text)
{
    if (!anyWidgetInWindow)
        return;
    QWidget *window = anyWidgetInWindow->window();
    if (auto *area = window->findChild<NoticeArea *>())
        area->showNotice(text);
}

} // namespace nivora
