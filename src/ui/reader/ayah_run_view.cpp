#include "ui/reader/ayah_run_view.h"

#include <cmath>

#include <QAbstractScrollArea>
#include <QAbstractTextDocumentLayout>
#include <QCoreApplication>
#include <QGlyphRun>
#include <QLoggingCategory>
#include <QRawFont>
#include <QTextFrame>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextLayout>
#include <QWheelEvent>

#include "ui/reader/ayah_marker_appearance.h"
#include "ui/theme/app_theme.h"

namespace nivora {

namespace {

Q_LOGGING_CATEGORY(readerTextLog, "nivora.ui.reader")

constexpr QChar kNoBreakSpace(0x00A0);
// Left unfilled at the end of a justified line so that rounding of the
// widened spaces never pushes its last word onto the next line.
constexpr qreal kJustifySlack = 0.5;
// Above the first line: the marks over it reach a few pixels higher.
constexpr qreal kTopRoom = 6;

} // namespace

AyahRunView::AyahRunView(std::span<const QuranAyah> ayahs, const SemanticData &semantic,
                         const QuranPageStyle &style, QWidget *parent)
    : QTextEdit(parent), m_ayahs(ayahs)
{
    setObjectName(QStringLiteral("ayah-run"));
    // Named by the verses it holds ("2:255 – 2:257").
    if (!ayahs.empty())
        setAccessibleName(style.numerals.format(QString::fromStdString(ayahs.front().ref.key()) + QStringLiteral(" – ")
                                                + QString::fromStdString(ayahs.back().ref.key())));
    setReadOnly(true);
    setTextInteractionFlags(Qt::TextSelectableByMouse);
    setUndoRedoEnabled(false);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setLineWrapMode(QTextEdit::FixedPixelWidth);
    setLayoutDirection(Qt::RightToLeft);
    setViewportMargins(0, 0, 0, 0);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    viewport()->setAutoFillBackground(false);

    QPalette palette = this->palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    palette.setColor(QPalette::Text, style.colors.onSurface);
    QColor highlight = style.colors.primary;
    highlight.setAlphaF(0.28f);
    palette.setColor(QPalette::Highlight, highlight);
    palette.setColor(QPalette::HighlightedText, style.colors.onSurface);
    setPalette(palette);
    // The application's style sheet draws every text edit as an input field,
    // with a border and padding. This one is a paragraph: the text must fill
    // exactly the width it is laid out for, or its justified lines are cut
    // at the left.
    setStyleSheet(QStringLiteral("QTextEdit, QTextEdit:focus { border: none; padding: 0px; margin: 0px; "
                                 "background: transparent; selection-background-color: %1; selection-color: %2; }")
                      .arg(AppTheme::css(highlight), AppTheme::css(style.colors.onSurface)));

    buildDocument(semantic, style);
}

void AyahRunView::buildDocument(const SemanticData &semantic, const QuranPageStyle &style)
{
    QTextDocument *doc = document();
    // No layout until the owner gives the text its width.
    doc->setPageSize(QSizeF(0, 0));
    doc->setUndoRedoEnabled(false);
    doc->setDocumentMargin(0);
    QTextOption option = doc->defaultTextOption();
    option.setTextDirection(Qt::RightToLeft);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    doc->setDefaultTextOption(option);

    QTextCharFormat text;
    text.setFont(style.fonts.font(style.fonts.text, kTextSize), QTextCharFormat::FontPropertiesAll);
    text.setForeground(style.colors.onSurface);
    doc->setDefaultFont(text.font());

    const QFont markerFont = style.fonts.font(style.fonts.marker, kMarkerSize, QFont::DemiBold);
    const Brightness brightness = style.colors.brightness;

    // Lines are 2.05 times the text size high; the glyphs sit in the middle
    // of the first line rather than at its top.
    const qreal lineHeight = kTextSize * kLineHeight;
    const QFontMetricsF metrics(text.font());
    QTextBlockFormat block;
    block.setLayoutDirection(Qt::RightToLeft);
    block.setAlignment(Qt::AlignRight | Qt::AlignAbsolute);
    block.setLineHeight(lineHeight, QTextBlockFormat::FixedHeight);
    block.setTopMargin(std::max<qreal>(0.0, (lineHeight - metrics.ascent() - metrics.descent()) / 2.0));
    block.setLeftMargin(kInkRoom);
    block.setRightMargin(kInkRoom);

    // Every stretch of one format that a line may begin with starts with the
    // space the line breaks at: the space before an ayah is the ayah's, not
    // its marker's (and a justified line's spacing starts at the space
    // before it). Qt's line breaking takes the overhang at the end of a line
    // from the wrong glyph when the next line starts a new stretch of format
    // with a letter: such a line comes out wider than the others, and the
    // view then scrolls every line sideways, cutting their left ends.
    QTextCursor cursor(doc);
    cursor.beginEditBlock();
    cursor.setBlockFormat(block);
    cursor.setBlockCharFormat(text);
    for (std::size_t i = 0; i < m_ayahs.size(); ++i) {
        const QuranAyah &ayah = m_ayahs[i];
        const int start = cursor.position();
        if (i > 0)
            cursor.insertText(QStringLiteral(" "), text);
        // The marker stays on the line of the ayah's last word.
        const QString words = QString::fromStdString(ayah.text);
        m_stretchable.emplace_back(start, cursor.position() + static_cast<int>(words.size()));
        cursor.insertText(words + kNoBreakSpace, text);

        QTextCharFormat marker;
        marker.setFont(markerFont, QTextCharFormat::FontPropertiesAll);
        marker.setForeground(style.colorAyahMarkers
                                 ? ayahMarkerAppearanceForVerseEnd(semantic, ayah, brightness).color
                                 : style.colors.onSurface);
        marker.setProperty(kMarkerAyahProperty, QString::fromStdString(ayah.ref.key()));
        cursor.insertText(ayahMarkerText(style.numerals.format(ayah.ref.ayah)), marker);
    }
    if (!m_ayahs.empty())
        cursor.insertText(QStringLiteral(" "), text);
    cursor.endEditBlock();

    // Keep the shaped glyphs after each layout: they are needed again for
    // justifying and for every paint, and shaping Quran text is costly.
    for (QTextBlock b = doc->firstBlock(); b.isValid(); b = b.next())
        b.layout()->setCacheEnabled(true);

    const QString all = doc->firstBlock().text();
    const int base = doc->firstBlock().position();
    for (int i = 0; i < all.size(); ++i) {
        if (all.at(i) == QLatin1Char(' '))
            m_spaces.push_back(base + i);
    }
}

std::vector<int> AyahRunView::lineStarts() const
{
    std::vector<int> starts;
    for (QTextBlock block = document()->firstBlock(); block.isValid(); block = block.next()) {
        const QTextLayout *layout = block.layout();
        for (int i = 0; i < layout->lineCount(); ++i)
            starts.push_back(block.position() + layout->lineAt(i).textStart());
    }
    return starts;
}

qreal AyahRunView::overhangAtEnd(const QTextLine &line, int lastCharacter)
{
    // Qt breaks a line early when the glyph that ends it draws past its
    // advance; keep that much of the width free. The base glyph of the last
    // cluster decides, not the marks above or below it.
    qreal base = -1;
    qreal any = 0;
    for (const QGlyphRun &run : line.glyphRuns(lastCharacter, 1)) {
        const QRawFont font = run.rawFont();
        const QList<quint32> glyphs = run.glyphIndexes();
        const QList<QPointF> advances = font.advancesForGlyphIndexes(glyphs);
        for (qsizetype g = 0; g < glyphs.size() && g < advances.size(); ++g) {
            const qreal overhang = std::max<qreal>(0.0, font.boundingRect(glyphs[g]).right() - advances[g].x());
            any = std::max(any, overhang);
            if (advances[g].x() > 0)
                base = std::max(base, overhang);
        }
    }
    return base >= 0 ? base : any;
}

std::vector<AyahRunView::LineSpacing> AyahRunView::justification() const
{
    std::vector<LineSpacing> lines;
    for (QTextBlock block = document()->firstBlock(); block.isValid(); block = block.next()) {
        const QTextLayout *layout = block.layout();
        const QString text = block.text();
        auto space = std::lower_bound(m_spaces.begin(), m_spaces.end(), block.position());
        for (int i = 0; i + 1 < layout->lineCount(); ++i) {
            const QTextLine line = layout->lineAt(i);
            const int start = line.textStart();
            int end = start + line.textLength();
            while (end > start && text.at(end - 1).isSpace())
                --end;
            const int lineStart = block.position() + start;
            const int lineEnd = block.position() + end;
            LineSpacing spacing;
            for (; space != m_spaces.end() && *space < block.position() + start + line.textLength(); ++space) {
                if (*space < lineEnd)
                    ++spacing.spaces;
            }
            if (spacing.spaces == 0 || end == start)
                continue;
            // Whole stretches of words take the wider spaces, rather than
            // each space alone: fewer pieces of text for Qt to shape again.
            // They start at the space the line breaks at: the trailing
            // space of the line before, which is drawn nowhere.
            int from = lineStart;
            while (i > 0 && from > block.position() && text.at(from - block.position() - 1) == QLatin1Char(' '))
                --from;
            spacing.lineStart = lineStart;
            auto range = std::lower_bound(m_stretchable.begin(), m_stretchable.end(), from,
                                          [](const auto &r, int position) { return r.second <= position; });
            for (; range != m_stretchable.end() && range->first < lineEnd; ++range)
                spacing.ranges.emplace_back(std::max(range->first, from), std::min(range->second, lineEnd));
            const qreal spare =
                line.width() - line.naturalTextWidth() - overhangAtEnd(line, end - 1) - kJustifySlack;
            if (spare <= 0)
                continue;
            spacing.extra = spare / static_cast<qreal>(spacing.spaces);
            lines.push_back(std::move(spacing));
        }
    }
    return lines;
}

void AyahRunView::applySpacing(const std::vector<LineSpacing> &lines, bool relayout)
{
    if (lines.empty() && m_applied.empty())
        return;
    QTextDocument *doc = document();
    if (!relayout)
        doc->setPageSize(QSizeF(0, 0)); // no layout until the caller sets a width
    QTextCursor cursor(doc);
    cursor.beginEditBlock();
    const auto widen = [&](const std::pair<int, int> &range, qreal extra) {
        QTextCharFormat format;
        format.setFontWordSpacing(extra);
        cursor.setPosition(range.first);
        cursor.setPosition(range.second, QTextCursor::KeepAnchor);
        cursor.mergeCharFormat(format);
    };
    for (const LineSpacing &line : m_applied) {
        for (const auto &range : line.ranges)
            widen(range, 0);
    }
    for (const LineSpacing &line : lines) {
        for (const auto &range : line.ranges)
            widen(range, line.extra);
    }
    cursor.endEditBlock();
    m_applied = lines;
}

int AyahRunView::layoutForWidth(int width)
{
    width = std::max(width, 1);
    if (width == m_width)
        return m_height;
    m_width = width;
    m_viewWidth = viewWidthFor(width);

    // Rarely a glyph still reaches past the sides of the view (the long
    // stroke over a word of prostration at a line's end, say), or Qt makes
    // one line wider than the others: narrower lines then, until everything
    // fits. Marks below the last line only make the view taller.
    constexpr int kAttempts = 6;
    int lineWidth = width;
    qreal topRoom = 0;
    qreal height = 0;
    InkReach reach;
    for (int attempt = 1;; ++attempt) {
        height = layoutLines(lineWidth, topRoom);
        reach = inkReach(lineWidth);
        if (reach.sides <= 0 && reach.top <= 0)
            break;
        if (attempt == kAttempts) {
            qCWarning(readerTextLog) << "Glyphs of" << accessibleName() << "reach" << reach.sides << "px past the sides"
                                     << "and" << reach.top << "px past the top of their view at" << width << "px";
            break;
        }
        if (reach.sides > 0)
            lineWidth = std::max(1, lineWidth - 2 * static_cast<int>(std::ceil(reach.sides)));
        if (reach.top > 0)
            topRoom += std::ceil(reach.top);
        qCDebug(readerTextLog) << "Laying" << accessibleName() << "out again in lines" << lineWidth << "px wide";
    }
    m_lineWidth = lineWidth;
    m_height = static_cast<int>(std::ceil(std::max(height, reach.bottom)));
    m_heightByWidth.insert(width, m_height);
    return m_height;
}

qreal AyahRunView::layoutLines(int lineWidth, qreal topRoom)
{
    QTextDocument *doc = document();

    // Natural line breaks first, without widened spaces, in the middle of
    // the view.
    applySpacing({}, false);
    doc->setPageSize(QSizeF(0, 0)); // no layout until the width is set below
    const qreal margin = (m_viewWidth - lineWidth) / 2.0;
    if (doc->firstBlock().blockFormat().leftMargin() != margin) {
        QTextBlockFormat format;
        format.setLeftMargin(margin);
        format.setRightMargin(margin);
        QTextCursor cursor(doc);
        cursor.select(QTextCursor::Document);
        cursor.mergeBlockFormat(format);
    }
    // Room above the first line for the marks over it (the first block's
    // own top margin does not count).
    QTextFrameFormat frame = doc->rootFrame()->frameFormat();
    if (frame.topMargin() != kTopRoom + topRoom) {
        frame.setTopMargin(kTopRoom + topRoom);
        doc->rootFrame()->setFrameFormat(frame);
    }
    setLineWrapColumnOrWidth(m_viewWidth);
    doc->documentLayout()->documentSize(); // finishes a lazy layout
    const std::vector<int> natural = lineStarts();
    const qreal naturalHeight = doc->size().height();

    std::vector<LineSpacing> lines = justification();
    for (int attempt = 0; attempt < 3 && !lines.empty(); ++attempt) {
        applySpacing(lines, true);
        doc->documentLayout()->documentSize();
        const std::vector<int> justified = lineStarts();
        if (justified == natural)
            break;
        // A line still broke early: leave the first line that changed as it
        // was, and try again.
        std::size_t changed = 1;
        while (changed < natural.size() && changed < justified.size() && natural[changed] == justified[changed])
            ++changed;
        if (attempt == 2 || changed >= natural.size()) {
            applySpacing({}, true);
            break;
        }
        const int brokenStart = natural[changed - 1];
        std::erase_if(lines, [&](const LineSpacing &line) { return line.lineStart == brokenStart; });
        if (lines.empty())
            applySpacing({}, true);
    }
    return std::max(naturalHeight, doc->size().height());
}

AyahRunView::InkReach AyahRunView::inkReach(int lineWidth) const
{
    QTextDocument *doc = document();
    InkReach reach;
    reach.sides = std::max<qreal>(0.0, doc->size().width() - m_viewWidth);
    for (QTextBlock block = doc->firstBlock(); block.isValid(); block = block.next()) {
        const QTextLayout *layout = block.layout();
        const QPointF origin = doc->documentLayout()->blockBoundingRect(block).topLeft();
        for (int i = 0; i < layout->lineCount(); ++i) {
            const QTextLine line = layout->lineAt(i);
            reach.sides = std::max(reach.sides, line.width() - lineWidth);
            for (const QGlyphRun &run : line.glyphRuns()) {
                const QRawFont font = run.rawFont();
                const QList<quint32> glyphs = run.glyphIndexes();
                const QList<QPointF> positions = run.positions();
                for (qsizetype g = 0; g < glyphs.size() && g < positions.size(); ++g) {
                    const QRectF ink = font.boundingRect(glyphs[g]).translated(positions[g] + origin);
                    if (ink.isEmpty())
                        continue;
                    reach.sides = std::max({reach.sides, -ink.left(), ink.right() - m_viewWidth});
                    reach.top = std::max(reach.top, -ink.top());
                    reach.bottom = std::max(reach.bottom, ink.bottom());
                }
            }
        }
    }
    return reach;
}

int AyahRunView::heightForLayoutWidth(int width)
{
    const auto known = m_heightByWidth.constFind(std::max(width, 1));
    if (known != m_heightByWidth.constEnd())
        return *known;
    return layoutForWidth(width);
}

int AyahRunView::estimatedHeight(int width) const
{
    const auto known = m_heightByWidth.constFind(std::max(width, 1));
    if (known != m_heightByWidth.constEnd())
        return *known;
    constexpr qreal kAverageAdvance = 10.5; // per character of Quran text at its size
    const qreal lines = std::ceil(document()->characterCount() * kAverageAdvance / std::max(width, 1));
    return static_cast<int>(std::ceil(std::max<qreal>(1.0, lines) * kTextSize * kLineHeight));
}

std::vector<AyahRunView::Marker> AyahRunView::markers() const
{
    std::vector<Marker> result;
    for (QTextBlock block = document()->firstBlock(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QTextCharFormat format = fragment.charFormat();
            if (!format.hasProperty(kMarkerAyahProperty))
                continue;
            const QString key = format.property(kMarkerAyahProperty).toString();
            QString text = fragment.text();
            // A widened space after the marker forms a fragment of its own.
            if (!result.empty() && result.back().ayahKey == key) {
                result.back().text += text;
                continue;
            }
            result.push_back({key, text, format.foreground().color()});
        }
    }
    for (Marker &marker : result)
        marker.text = marker.text.trimmed();
    return result;
}

void AyahRunView::wheelEvent(QWheelEvent *event)
{
    // The text never scrolls by itself: the page around it does.
    for (QWidget *ancestor = parentWidget(); ancestor; ancestor = ancestor->parentWidget()) {
        auto *area = qobject_cast<QAbstractScrollArea *>(ancestor);
        if (!area)
            continue;
        QWidget *viewport = area->viewport();
        QWheelEvent forwarded(viewport->mapFromGlobal(event->globalPosition()), event->globalPosition(),
                              event->pixelDelta(), event->angleDelta(), event->buttons(), event->modifiers(),
                              event->phase(), event->inverted(), event->source());
        QCoreApplication::sendEvent(viewport, &forwarded);
        event->setAccepted(forwarded.isAccepted());
        return;
    }
    event->ignore();
}

} // namespace nivora
