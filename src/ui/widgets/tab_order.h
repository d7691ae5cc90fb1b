#pragma once

#include <QList>

class QWidget;

namespace nivora {

// The keyboard stops under `root` (those that take focus by Tab) in the
// order its layouts show them: a column's items from the top, a row's from
// its start, each item's own stops in place; a scroll area's content where
// the scroll area stands. In right to left the rows' layouts are mirrored,
// and so is the order. Widgets outside any layout are left out.
QList<QWidget *> layoutTabStops(QWidget *root);

// Makes Tab go through `stops` in their order.
void chainTabOrder(const QList<QWidget *> &stops);

} // namespace nivora
