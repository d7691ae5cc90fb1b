/*
 * Walks a widget's layouts depth first to list its Tab stops in layout order, then links each stop
 * to the next with QWidget::setTabOrder().
 */
#include "ui/widgets/tab_order.h"

#include <QLayout>
#include <QScrollArea>
#include <QWidget>

namespace nivora {

namespace {

void collectStops(QLayout *layout, QList<QWidget *> &stops)
{
    if (!layout)
        return;
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem *item = layout->itemAt(i);
        if (QLayout *inner = item->layout()) {
            collectStops(inner, stops);
            continue;
        }
        QWidget *widget = item->widget();
        // Spacers have no widget, and a window keeps a focus chain of its own.
        if (!widget || widget->isWindow())
            continue;
        // Added before its layout is entered, so a focusable container comes ahead of its
        // contents.
        if (widget->focusPolicy() & Qt::TabFocus)
            stops.append(widget);
        auto *scroller = qobject_cast<QScrollArea *>(widget);
        // A scroll area's content hangs on widget(), not on the area's own layout.
        collectStops(scroller && scroller->widget() ? scroller->widget()->layout() : widget->layout(), stops);
    }
}

} // namespace

QList<QWidget *> layoutTabStops(QWidget *root)
{
    QList<QWidget *> stops;
    if (!root)
        return stops;
    auto *scroller = qobject_cast<QScrollArea *>(root);
    collectStops(scroller && scroller->widget() ? scroller->widget()->layout() : root->layout(), stops);
    return stops;
}

void chainTabOrder(const QList<QWidget *> &stops)
{
    for (qsizetype i = 1; i < stops.size(); ++i)
        QWidget::setTabOrder(stops[i - 1], stops[i]);
}

} // namespace nivora
