#pragma once

// Material icons, drawn by code point from the Material Icons font (Debian's
// fonts-material-design-icons-iconfont, compiled into the interface library
// as :/assets/icons/MaterialIcons-Regular.ttf). The font has only the filled
// style: the "outline" icons of the navigation take the glyph's outline where
// the font has no outlined twin.
//
// Icons are drawn at any size and device pixel ratio. Directional icons
// (arrows, chevrons) are mirrored when the application lays out right to left
// at the time the icon is made. A disabled icon is drawn at 38 % opacity.

#include <QColor>
#include <QIcon>
#include <QString>

namespace nivora {

enum class AppIcon {
    home,
    homeOutline,
    menuBook,
    menuBookOutline,
    eventNote,
    eventNoteOutline,
    formatListNumbered,
    list,
    tune,
    tuneOutline,
    hourglass,
    bolt,
    mosque,
    menu,
    errorOutline,
    info,
    infoOutline,
    check,
    checkCircle,
    close,
    add,
    deleteOutline,
    refresh,
    download,
    language,
    chevronLeft,
    chevronRight,
    expandMore,
    expandLess,
    fullscreen,
    fullscreenExit,
    helpOutline,
    palette,
    search,
    playlistAddCheck,
    restartAlt,
    moreVert,
    arrowBack,
    arrowForward,
    libraryBooks,
    autoStories,
    gridView,
};
inline constexpr int appIconCount = static_cast<int>(AppIcon::gridView) + 1;
// The icons' usual size, in device-independent pixels.
inline constexpr int appIconSize = 24;

// The icon in `color`; an invalid colour takes the current theme's
// onSurfaceVariant. Registers the icon font on first use.
QIcon appIcon(AppIcon icon, const QColor &color = QColor());

// The font's code point of the icon.
char32_t appIconCodePoint(AppIcon icon);
// Whether the icon is drawn as the outline of its glyph.
bool appIconIsOutlined(AppIcon icon);
// The resource path of the icon font, and its family once registered (the
// empty text when the font cannot be loaded).
QString appIconFontResource();
QString appIconFontFamily();

} // namespace nivora
