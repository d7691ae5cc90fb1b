/*
 * Draws a whole card as one button and makes it respond to mouse and keyboard alike. Size hints
 * come from the layout placed inside it, and children handed to passClicksThrough leave hover and
 * clicks to the card. Painting reads the current theme each time, so a repaint is enough to take
 * up new colours.
 */
#include "ui/home/card_button.h"

#include <QKeyEvent>
#include <QLayout>
#include <QPainter>
#include <QPainterPath>

#include "ui/theme/app_theme.h"

namespace nivora {

CardButton::CardButton(QWidget *parent) : QAbstractButton(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    // Repaints the card when the pointer enters or leaves, which the underMouse() overlay depends
    // on.
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

void CardButton::passClicksThrough(QWidget *child)
{
    child->setAttribute(Qt::WA_TransparentForMouseEvents);
    child->setFocusPolicy(Qt::NoFocus);
}

QSize CardButton::sizeHint() const
{
    return layout() ? layout()->sizeHint() : QSize(200, 72);
}

QSize CardButton::minimumSizeHint() const
{
    return layout() ? layout()->minimumSize() : QSize(100, 48);
}

void CardButton::paintEvent(QPaintEvent *)
{
    const AppColorScheme &colors = AppTheme::current();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The inset of 1 keeps the 2-pixel focus pen, centred on the path, inside the widget.
    const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
    QPainterPath path;
    path.addRoundedRect(box, AppTheme::cardRadius, AppTheme::cardRadius);
    painter.fillPath(path, colors.card);
    if (isDown() || underMouse()) {
        QColor overlay = colors.primary;
        overlay.setAlphaF(isDown() ? 0.12 : 0.06);
        painter.fillPath(path, overlay);
    }
    const bool focused = hasFocus();
    painter.setPen(QPen(focused ? colors.primary : colors.cardBorder, focused ? 2.0 : 1.0));
    painter.drawPath(path);
}

void CardButton::keyPressEvent(QKeyEvent *event)
{
    // The base class clicks on Space but not on Enter.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

} // namespace nivora
