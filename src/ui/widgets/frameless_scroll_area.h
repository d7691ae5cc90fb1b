#pragma once

class QScrollArea;
class QWidget;

namespace nivora {

// A scroll area without a frame that keeps its widget as wide as itself
// (widget-resizable) and takes no focus of its own: Tab goes straight to the
// controls inside. Callers set the widget and any scroll-bar policies.
QScrollArea *createFramelessScrollArea(QWidget *parent);

} // namespace nivora
