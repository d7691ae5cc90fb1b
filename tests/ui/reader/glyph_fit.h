#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QSize>

#include "domain/app_enums.h"
#include "services/reader/reader_unit.h"
#include "ui/reader/quran_page_widget.h"

namespace nivora {
class AppController;
class AyahRunView;
} // namespace nivora

namespace nivora::test {

// What a check of drawn Quran text found: how many glyphs it looked at, and
// each glyph (or text view) found outside the box that shows it.
struct GlyphFit {
    long glyphs = 0;
    std::vector<std::string> faults;
    void add(const GlyphFit &other);
};

// Every glyph of `run` where its view draws it (after any sideways scroll of
// the view), against the view's rectangle, which clips what reaches past it.
GlyphFit glyphFit(AyahRunView &run);

// Every run of the page: its view inside the card (the text box in focus
// mode) and inside what the page's scroll area shows across, and its glyphs
// inside its view.
GlyphFit pageGlyphFit(QuranPageWidget &page);

// A list of units the reader can show.
struct UnitSet {
    std::string name;
    std::vector<ReaderUnit> units;
    ReaderDisplayMode mode = ReaderDisplayMode::mushafPages;
    std::optional<QuranPagePlan> plan; // for the units of a plan
};

// Every unit list of the reader: each available mode with each of its
// granularities, and each level of every ready plan. Leaves the controller
// in free reading, mushaf pages.
std::vector<UnitSet> readerUnitSets(AppController &controller);

// A page for unit `index` of `set`, as the reader makes it, `size` large
// and shown.
std::unique_ptr<QuranPageWidget> shownPage(const UnitSet &set, std::size_t index,
                                           std::shared_ptr<const QuranCommonData> common,
                                           const QuranPageStyle &style, QSize size, bool focusMode);

} // namespace nivora::test
