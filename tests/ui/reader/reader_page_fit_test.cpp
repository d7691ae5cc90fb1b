// A page inside the reader screen, with the application's style sheet: the
// justified lines of a mushaf page and its surah banner stay inside the text
// card, whatever the window's width and the interface's direction.
#include <gtest/gtest.h>

#include <QAbstractTextDocumentLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextLayout>

#include "reader_screen_fixture.h"
#include "ui/reader/ayah_run_view.h"
#include "ui/reader/quran_page_widget.h"
#include "ui/reader/quran_text_column.h"
#include "ui/reader/surah_header_banner.h"

namespace nivora {
namespace {

using namespace test;

// Pixels a line's advance may reach past its box (the overhang of the glyph
// that ends it); far less than any clipping worth seeing.
constexpr qreal kTolerance = 2.0;

struct FitCase {
    const char *language;
    AppThemeMode theme;
};

class ReaderPageFit : public ReaderScreenTest, public testing::WithParamInterface<FitCase> {};

// Where the text of `run` is drawn, line by line, in the column's coordinates.
std::vector<QRectF> drawnLines(AyahRunView *run, QWidget *column)
{
    // The view scrolls its document sideways when the document is wider than
    // it; right to left, a scroll value of 0 shows the document's right end.
    const QScrollBar *bar = run->horizontalScrollBar();
    const int offset = run->isRightToLeft() ? bar->maximum() - bar->value() : bar->value();
    const QPoint origin = run->viewport()->mapTo(column, QPoint(0, 0));
    std::vector<QRectF> lines;
    QTextDocument *doc = run->document();
    for (QTextBlock block = doc->firstBlock(); block.isValid(); block = block.next()) {
        const QPointF blockOrigin = doc->documentLayout()->blockBoundingRect(block).topLeft();
        for (int i = 0; i < block.layout()->lineCount(); ++i) {
            lines.push_back(block.layout()->lineAt(i).naturalTextRect().translated(blockOrigin).translated(
                origin.x() - offset, origin.y()));
        }
    }
    return lines;
}

TEST_P(ReaderPageFit, EveryLineAndBannerStaysInsideTheCard)
{
    for (const int width : {640, 1000, 1100, 1500}) {
        SCOPED_TRACE(width);
        useInterface(QString::fromLatin1(GetParam().language), GetParam().theme, QSize(width, 860));
        controller->setReaderIndex(49); // mushaf page 50: the banner of Al Imran, then its ayahs
        settle();
        QuranPageWidget *page = screen->pageWidget(49);
        ASSERT_TRUE(page);
        QuranTextColumn *column = page->textColumn();
        const QRectF card = column->cardRect();
        ASSERT_GT(card.width(), 200);

        const auto banners = column->findChildren<SurahHeaderBanner *>();
        ASSERT_EQ(banners.size(), 1);
        EXPECT_TRUE(card.contains(QRectF(banners.front()->geometry())));

        const std::vector<AyahRunView *> runs = column->runs();
        ASSERT_EQ(runs.size(), 1u);
        AyahRunView *run = runs.front();
        const QRectF box(run->viewport()->mapTo(column, QPoint(0, 0)), run->viewport()->size());
        EXPECT_TRUE(card.contains(box)) << "text box " << box.left() << ".." << box.right() << " card "
                                        << card.left() << ".." << card.right();
        const std::vector<QRectF> lines = drawnLines(run, column);
        ASSERT_GE(lines.size(), 5u);
        for (std::size_t i = 0; i < lines.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_GE(lines[i].left(), box.left() - kTolerance);
            EXPECT_LE(lines[i].right(), box.right() + kTolerance);
        }
        // Justified: every line but the last reaches across the box, less
        // the room the view keeps on either side of its lines for glyphs
        // that reach past them.
        const qreal across = box.width() - 2 * AyahRunView::kInkRoom;
        EXPECT_EQ(run->lineWidth(), across);
        for (std::size_t i = 0; i + 1 < lines.size(); ++i)
            EXPECT_GT(lines[i].width(), across - 12) << "line " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Interfaces, ReaderPageFit,
                         testing::Values(FitCase{"en", AppThemeMode::light}, FitCase{"ar", AppThemeMode::light},
                                         FitCase{"en", AppThemeMode::dark}, FitCase{"ar", AppThemeMode::dark}),
                         [](const testing::TestParamInfo<FitCase> &info) {
                             return std::string(info.param.language)
                                    + (info.param.theme == AppThemeMode::dark ? "Dark" : "Light");
                         });

} // namespace
} // namespace nivora
