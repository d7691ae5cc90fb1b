#pragma once

#include <QString>

#include "ui/reader/quran_page_style.h"

namespace nivora {

class AppController;

// The families a page draws a narration's text and markers with, with the
// application's interface families as fallback. The one place the reader
// asks for them.
QuranPageFonts readerPageFonts(const AppController &controller, const QString &riwayaCode);

// Whether the application's palette is a dark one (the theme sets it).
Brightness applicationBrightness();

// The page style of the session: fonts of the narration in use, the theme's
// colours, digits, language and coloured markers.
QuranPageStyle readerPageStyle(const AppController &controller);

} // namespace nivora
