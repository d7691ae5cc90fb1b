/*
 * Builds a ready-configured QScrollArea that the given parent owns; with a null parent the caller
 * owns it.
 */
#include "ui/widgets/frameless_scroll_area.h"

#include <QScrollArea>

namespace nivora {

QScrollArea *createFramelessScrollArea(QWidget *parent)
{
    auto *area = new QScrollArea(parent);
    area->setFrameShape(QFrame::NoFrame);
    area->setFocusPolicy(Qt::NoFocus);
    area->setWidgetResizable(true);
    return area;
}

} // namespace nivora
