#pragma once

#include <QWidget>

namespace nivora {

// Takes a widget that is being replaced out of its screen at once; it is
// deleted once the event being handled is over, since it may be that
// event's sender.
inline void retire(QWidget *widget)
{
    widget->hide();
    widget->setParent(nullptr);
    widget->deleteLater();
}

} // namespace nivora
