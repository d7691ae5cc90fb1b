#pragma once

#include <span>
#include <vector>

#include <QHash>
#include <QTextEdit>
#include <QTextLine>

#include "engine/corpus/riwaya_data.h"
#include "engine/corpus/semantic_data.h"
#include "ui/reader/quran_page_style.h"

namespace nivora {

// One paragraph of Quran text: consecutive ayahs of one surah, right to left,
// each followed by its number marker. Selectable with the usual menu, never
// editable. The owner sets its width through layoutForWidth(), which also
// justifies the lines: Qt's own justification spreads Arabic letters apart
// and breaks their joins, so the spaces between words are widened instead,
// line by line, the last line left as it is.
//
// The view is kInkRoom wider than its lines on either side: glyphs may reach
// past the ends of their line (marks, the tails of letters), and the view
// clips whatever reaches past its own edges. Every layout is checked glyph
// by glyph; one that still leaves a glyph outside the view, or a line wider
// than the rest, is laid out again in narrower lines.
class AyahRunView : public QTextEdit {
    Q_OBJECT

public:
    static constexpr qreal kTextSize = 25;
    static constexpr qreal kLineHeight = 2.05;
    static constexpr qreal kMarkerSize = 23;
    // The character property that carries a marker's ayah key ("2:255").
    static constexpr int kMarkerAyahProperty = QTextFormat::UserProperty + 1;
    // Pixels of the view on either side of its lines.
    static constexpr int kInkRoom = 4;
    // The width of a view whose lines are `lineWidth` wide.
    static constexpr int viewWidthFor(int lineWidth) { return lineWidth + 2 * kInkRoom; }

    AyahRunView(std::span<const QuranAyah> ayahs, const SemanticData &semantic, const QuranPageStyle &style,
                QWidget *parent = nullptr);

    // Lays the text out in lines `width` pixels wide (narrower only when a
    // glyph would not fit otherwise), justified; returns the height it needs.
    // The owner makes the view viewWidthFor(width) wide.
    int layoutForWidth(int width);
    // The width of the lines as laid out: the width asked for, or less when
    // a glyph did not fit otherwise.
    int lineWidth() const { return m_lineWidth; }
    // The height the text needs at `width`, remembered per width.
    int heightForLayoutWidth(int width);
    // A guess of that height without laying anything out.
    int estimatedHeight(int width) const;

    std::span<const QuranAyah> ayahs() const { return m_ayahs; }

    struct Marker {
        QString ayahKey;
        QString text;
        QColor color;
    };
    // The markers in text order, as drawn.
    std::vector<Marker> markers() const;

protected:
    void wheelEvent(QWheelEvent *event) override;

private:
    // The stretches of one line whose spaces are widened, how many spaces
    // they hold and how much each is widened.
    struct LineSpacing {
        int lineStart = 0;
        std::vector<std::pair<int, int>> ranges;
        int spaces = 0;
        qreal extra = 0;
    };

    void buildDocument(const SemanticData &semantic, const QuranPageStyle &style);
    // Widens the spaces of `lines` (and resets those widened before).
    // Without `relayout` the document is left without a width and laid out
    // only when the caller gives it one.
    void applySpacing(const std::vector<LineSpacing> &lines, bool relayout);
    std::vector<LineSpacing> justification() const;
    std::vector<int> lineStarts() const;
    static qreal overhangAtEnd(const QTextLine &line, int lastCharacter);
    // Lays the text out justified in lines `lineWidth` wide, in the middle
    // of the view's width, `topRoom` lower than usual; returns the height.
    qreal layoutLines(int lineWidth, qreal topRoom);
    // How far the laid-out text reaches past the sides and the top of the
    // view, in pixels (zero when it does not): its glyphs, and any line Qt
    // made wider than the others (it does when it misjudges the end of a
    // line, which then scrolls the whole view sideways). And where its
    // lowest glyph ends.
    struct InkReach {
        qreal sides = 0;
        qreal top = 0;
        qreal bottom = 0;
    };
    InkReach inkReach(int lineWidth) const;

    std::span<const QuranAyah> m_ayahs;
    std::vector<int> m_spaces;                      // positions of breakable spaces
    // Where spaces may be widened: each ayah's words with the space before
    // them, never the no-break spaces that hold a marker together and to its
    // ayah. Half-open, in text order.
    std::vector<std::pair<int, int>> m_stretchable;
    std::vector<LineSpacing> m_applied;             // spaces widened now
    int m_width = -1;
    int m_viewWidth = -1;
    int m_lineWidth = -1;
    int m_height = 0;
    QHash<int, int> m_heightByWidth;
};

} // namespace nivora
