#pragma once

#include <chrono>
#include <functional>

class QWidget;

namespace nivora {

// Changes the look of a window with a cross-fade: the window as it looks
// now is laid over it and fades out while the new look shows through.
// `apply` changes the look (palette, style sheet) and runs at once; the
// overlay ignores input and goes away when the fade ends. A hidden window
// changes without a fade.
class ThemeTransition {
public:
    static constexpr std::chrono::milliseconds duration{200};
    // The overlay's object name, for tests.
    static constexpr const char *overlayName = "themeTransitionOverlay";

    static void run(QWidget *window, const std::function<void()> &apply);
};

} // namespace nivora
