/*
 * Checks that drawn Quran text stays inside the views that clip it, and builds the pages to check.
 * readerUnitSets collects named unit lists from the controller, and shownPage turns one unit of
 * such a list into a widget. pageGlyphFit compares the view of each run with the card and the
 * scroll area, then hands the run to glyphFit, which compares glyph ink with the viewport. Both
 * read geometry as it stands, so a page must be shown and laid out first. Misfits are gathered as
 * text in a GlyphFit, not raised as test failures.
 */
#include "glyph_fit.h"

#include <algorithm>
#include <sstream>

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QGlyphRun>
#include <QRawFont>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextLayout>

#include "services/reader/reader_modes_info.h"
#include "services/reader/reader_unit_builder.h"
#include "state/controller/app_controller.h"
#include "support/qt/wait_for_task.h"
#include "ui/reader/ayah_run_view.h"
#include "ui/reader/quran_text_column.h"

namespace nivora::test {

namespace {

// Glyph faults and merged faults stop at this number. Faults about a whole view are added without
// the check, so a list can be longer.
constexpr std::size_t kMaximumFaults = 12;

std::string runName(const AyahRunView &run)
{
    if (run.ayahs().empty())
        return "(empty run)";
    return run.ayahs().front().ref.key() + "-" + run.ayahs().back().ref.key();
}

// A QRect passed here becomes a QRectF, whose right edge is left plus width: one at 0 and 100 wide
// prints as 0.0..100.0.
std::string rect(const QRectF &r)
{
    std::ostringstream out;
    out.precision(1);
    out << std::fixed << r.left() << ".." << r.right() << " x " << r.top() << ".." << r.bottom();
    return out.str();
}

} // namespace

void GlyphFit::add(const GlyphFit &other)
{
    // The count is added in full even when the list has no room: with 10 faults held and 5 coming
    // in, the first 2 are kept.
    glyphs += other.glyphs;
    for (const std::string &fault : other.faults) {
        if (faults.size() < kMaximumFaults)
            faults.push_back(fault);
    }
}

GlyphFit glyphFit(AyahRunView &run)
{
    GlyphFit fit;
    // Right to left, a horizontal scroll value of 0 shows the document's
    // right end: the view draws the document shifted left by the range.
    const QScrollBar *across = run.horizontalScrollBar();
    // With a range of 30, value 0 gives a shift of 30 and value 30 gives none.
    const qreal dx = run.isRightToLeft() ? across->maximum() - across->value() : across->value();
    const qreal dy = run.verticalScrollBar()->value();
    // A sideways range is a fault by itself, since at some scroll positions the shifted glyphs
    // could still lie inside the view.
    if (across->maximum() > 0)
        fit.faults.push_back(runName(run) + ": the view scrolls " + std::to_string(across->maximum())
                             + " px sideways");
    const QRectF box(QPointF(0, 0), QSizeF(run.viewport()->size()));
    QTextDocument *doc = run.document();
    for (QTextBlock block = doc->firstBlock(); block.isValid(); block = block.next()) {
        const QPointF origin = doc->documentLayout()->blockBoundingRect(block).topLeft() - QPointF(dx, dy);
        const QTextLayout *layout = block.layout();
        for (int i = 0; i < layout->lineCount(); ++i) {
            const QTextLine line = layout->lineAt(i);
            for (const QGlyphRun &glyphRun : line.glyphRuns()) {
                const QRawFont font = glyphRun.rawFont();
                const QList<quint32> glyphs = glyphRun.glyphIndexes();
                const QList<QPointF> positions = glyphRun.positions();
                for (qsizetype g = 0; g < glyphs.size() && g < positions.size(); ++g) {
                    // The font gives ink relative to the glyph's own origin; the glyph's position
                    // and the block's shifted origin bring it into viewport coordinates, where box
                    // starts at 0, 0.
                    const QRectF ink = font.boundingRect(glyphs[g]).translated(positions[g] + origin);
                    // Spaces leave no ink. They are skipped before the count, and QRectF::contains
                    // would answer false for a rectangle without area and so report them.
                    if (ink.isEmpty())
                        continue;
                    ++fit.glyphs;
                    if (box.contains(ink) || fit.faults.size() >= kMaximumFaults)
                        continue;
                    const QString text = block.text().mid(line.textStart(), line.textLength()).trimmed();
                    // The word is a hint: ink past the left edge names the last word, while ink
                    // past the right, top or bottom names the first.
                    const bool left = ink.left() < box.left();
                    // Right to left, the line's last word is at its left end.
                    const QString word = left ? text.section(QLatin1Char(' '), -1) : text.section(QLatin1Char(' '), 0, 0);
                    fit.faults.push_back(runName(run) + " line " + std::to_string(i) + " (" + word.toStdString()
                                         + "): glyph " + std::to_string(glyphs[g]) + " of "
                                         + font.familyName().toStdString() + " drawn at " + rect(ink)
                                         + ", outside its view " + rect(box));
                }
            }
        }
    }
    return fit;
}

GlyphFit pageGlyphFit(QuranPageWidget &page)
{
    GlyphFit fit;
    QuranTextColumn *column = page.textColumn();
    QScrollArea *area = page.textArea();
    const QRect card = column->cardRect();
    for (AyahRunView *run : column->runs()) {
        const QRect box(run->viewport()->mapTo(column, QPoint(0, 0)), run->viewport()->size());
        if (!card.contains(box))
            fit.faults.push_back(runName(*run) + ": view " + rect(box) + " outside the card " + rect(card));
        // Only the horizontal extent is compared, as a long page may run on below the visible
        // area. A left of 10 with a width of 700 is a fault in a viewport 705 wide.
        const int left = run->viewport()->mapTo(area->viewport(), QPoint(0, 0)).x();
        if (left < 0 || left + box.width() > area->viewport()->width())
            fit.faults.push_back(runName(*run) + ": view outside the page's text area across");
        fit.add(glyphFit(*run));
    }
    return fit;
}

std::vector<UnitSet> readerUnitSets(AppController &controller)
{
    std::vector<UnitSet> sets;
    controller.openRegularReader();
    // The counter serves as enum value and as index into names, so the modes must number from 0 in
    // the order of their names.
    for (std::size_t m = 0; m < EnumNames<ReaderDisplayMode>::names.size(); ++m) {
        const auto mode = static_cast<ReaderDisplayMode>(m);
        if (!controller.readerModeAvailable(mode))
            continue;
        // Mode first, then granularity, then readerUnits(), which takes no arguments and depends
        // on what the controller was set to.
        controller.setReaderMode(mode);
        for (const ReaderGranularity granularity : granularitiesForMode(mode)) {
            controller.setGranularity(granularity);
            UnitSet set;
            set.name = std::string(EnumNames<ReaderDisplayMode>::names[m]) + "/"
                       + std::string(EnumNames<ReaderGranularity>::names[static_cast<std::size_t>(granularity)]);
            set.units = controller.readerUnits();
            set.mode = mode;
            if (!set.units.empty())
                sets.push_back(std::move(set));
        }
    }
    controller.setReaderMode(ReaderDisplayMode::mushafPages);
    for (const ReadyPlanTemplate &ready : controller.readyPlans()) {
        // This adds the plan to the controller itself and nothing here removes it, so the caller's
        // controller keeps the ready plans afterwards.
        const SavedPlan saved = waitForTask(controller.addReadyPlan(ready.id));
        const NivoraPlan &plan = saved.plan();
        for (std::size_t level = 0; level < plan.levels.size(); ++level) {
            UnitSet set;
            set.name = ready.id.toStdString() + "/level " + std::to_string(level);
            set.units = ReaderUnitBuilder::fromPlan(controller.runtimeRiwaya(), plan, std::nullopt,
                                                    static_cast<int>(level));
            set.mode = ReaderDisplayMode::tadabbur;
            QuranPagePlan shown;
            shown.type = ready.type;
            shown.sessionsPerDay = ready.sessionsPerDay;
            // In a plan of three levels this is true for level 2 alone.
            shown.showsLastLevel = level + 1 == plan.levels.size();
            set.plan = shown;
            if (!set.units.empty())
                sets.push_back(std::move(set));
        }
    }
    return sets;
}

std::unique_ptr<QuranPageWidget> shownPage(const UnitSet &set, std::size_t index,
                                           std::shared_ptr<const QuranCommonData> common,
                                           const QuranPageStyle &style, QSize size, bool focusMode)
{
    // at() throws for an index outside the list.
    QuranPageInput input(set.units.at(index));
    input.unitIndex = static_cast<int>(index);
    input.unitCount = static_cast<int>(set.units.size());
    input.displayMode = set.mode;
    input.plan = set.plan;
    input.focusMode = focusMode;
    auto page = std::make_unique<QuranPageWidget>(std::move(input), std::move(common), style);
    page->resize(size);
    page->show();
    // Lets pending layout events run, so that glyph positions read by the caller are settled.
    QApplication::processEvents();
    return page;
}

} // namespace nivora::test
