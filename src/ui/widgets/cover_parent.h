#pragma once

class QWidget;

namespace nivora {

// Makes `page` a page covering its parent widget: it keeps the parent's
// size, and while it is shown the parent's other children are disabled, so
// that neither the keyboard (Tab, Space, Enter) nor the mouse reaches what
// it covers. When the page hides or goes, they are enabled again (those
// that were disabled before stay so) and the keyboard focus goes back to
// the widget that had it, if it is still there. The window's notices stay
// as they are: they float over every page.
void coverParent(QWidget *page);

} // namespace nivora
