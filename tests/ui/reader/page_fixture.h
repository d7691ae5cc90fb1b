#pragma once

#include <memory>

#include <QString>

#include "domain/numeral_system.h"
#include "services/reader/reader_unit.h"
#include "ui/reader/quran_page_style.h"
#include "ui/reader/quran_page_widget.h"

class QWidget;

namespace nivora::test {

// The Quran and interface fonts of the system (Debian's fonts-hosny-amiri
// and fonts-roboto), registered once under the families the page uses.
const QuranPageFonts &pageFonts();

QuranPageStyle pageStyle(const QString &language = QStringLiteral("en"),
                         NumeralSystem numerals = NumeralSystem::arabic, Brightness brightness = Brightness::light,
                         bool colorMarkers = true);

std::shared_ptr<const QuranCommonData> commonData();
// The verses from `start` to `end` of the real Hafs text.
ReaderUnit hafsUnit(const AyahRef &start, const AyahRef &end, const QString &label = QStringLiteral("1"));
// Mushaf page `page` (from 1) of the real Hafs text.
ReaderUnit mushafPage(int page);

QuranPageInput pageInput(ReaderUnit unit);

// The folder that screenshot tests write to (NIVORA_SCREENSHOT_DIR), empty
// when none is asked for.
QString screenshotDir();
// Saves what `widget` shows as <name>.png in that folder; fails the test when
// it cannot.
void save(QWidget &widget, const QString &name);

// Lays the widget out at `size` and lets pending layout run, offscreen.
void showAt(QWidget &widget, QSize size);

} // namespace nivora::test
