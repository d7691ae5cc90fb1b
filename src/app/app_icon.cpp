/*
 * Paints the window icon once for each of six pixel sizes, every time from the same 128-unit
 * coordinates, and collects the pixmaps in one QIcon, so that Qt can pick by size instead of
 * shrinking one large image. QPixmap needs the application object, so that must exist first.
 */
#include "app/app_icon.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace nivora {

namespace {

// Draws desktop/org.nivora.Nivora.svg (a 128 × 128 design) at `size`.
QPixmap paintIcon(int size)
{
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // From here on coordinates are design units: at size 32 the factor is 0.25, so the 112-unit
    // square covers 28 pixels.
    painter.scale(size / 128.0, size / 128.0);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0x1f, 0x6b, 0x54));
    painter.drawRoundedRect(QRectF(8, 8, 112, 112), 26, 26);

    // `outer` multiplies each distance from the spine at x = 64: 1 puts the page's edge at 24, -1
    // mirrors it to 104.
    auto page = [](double outer) {
        QPainterPath path(QPointF(64, 40));
        path.cubicTo(64 + (52 - 64) * outer, 32, 64 + (36 - 64) * outer, 31, 64 + (24 - 64) * outer, 34);
        path.lineTo(64 + (24 - 64) * outer, 92);
        path.cubicTo(64 + (36 - 64) * outer, 89, 64 + (52 - 64) * outer, 90, 64, 98);
        path.closeSubpath();
        return path;
    };
    painter.setBrush(QColor(0xff, 0xfb, 0xf0));
    painter.drawPath(page(1));
    painter.setBrush(QColor(0xe6, 0xf2, 0xec));
    painter.drawPath(page(-1));
    painter.setPen(QPen(QColor(0x1f, 0x6b, 0x54), 3));
    painter.drawLine(QPointF(64, 40), QPointF(64, 98));
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0xf2, 0xc4, 0x6d));
    painter.drawEllipse(QPointF(64, 24), 5, 5);
    return pixmap;
}

} // namespace

QIcon nivoraWindowIcon()
{
    QIcon icon;
    for (int size : {16, 32, 48, 64, 128, 256})
        icon.addPixmap(paintIcon(size));
    return icon;
}

} // namespace nivora
