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
class AyahRunView : public QTextEdit {
    Q_OBJECT

public:
    static constexpr qreal kTextSize = 25;
    static constexpr qreal kLineHeight = 2.05;
    static constexpr qreal kMarkerSize = 23;
    // The character property that carries a marker's ayah key ("2:255").
    static constexpr int kMarkerAyahProperty = QTextFormat::UserProperty + 1;

    AyahRunView(std::span<const QuranAyah> ayahs, const SemanticData &semantic, const QuranPageStyle &style,
                QWidget *parent = nullptr);

    // Lays the text out `width` pixels wide, justified; returns the height it
    // needs. The view's own width is set by its owner to the same value.
    int layoutForWidth(int width);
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

    std::span<const QuranAyah> m_ayahs;
    std::vector<int> m_spaces;                      // positions of breakable spaces
    // Where spaces may be widened: each ayah's words and the space after each
    // marker, never the no-break spaces that hold a marker together and to
    // its ayah. Half-open, in text order.
    std::vector<std::pair<int, int>> m_stretchable;
    std::vector<LineSpacing> m_applied;             // spaces widened now
    int m_width = -1;
    int m_height = 0;
    QHash<int, int> m_heightByWidth;
};

} // namespace nivora
