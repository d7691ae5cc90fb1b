#include "ui/reader/quran_text_column.h"

#include <algorithm>

#include <QAbstractScrollArea>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>

#include "ui/reader/ayah_run_view.h"
#include "ui/reader/surah_header_banner.h"

namespace nivora {

namespace {

constexpr int kOuterMargin = 12;
constexpr int kCardPaddingX = 22;
constexpr int kCardPaddingY = 16;
constexpr int kFocusPaddingX = 8;
constexpr int kFocusPaddingY = 8;
constexpr int kSpacing = 10;
constexpr qreal kCardRadius = 20;

// How many ayahs surah `surah` has in the narration, counted from its
// first ayah at `position`.
int surahAyahCount(const RiwayaData &riwaya, int position)
{
    const auto &ayahs = riwaya.ayahs();
    const int surah = ayahs[static_cast<std::size_t>(position)].ref.surah;
    int end = position;
    while (static_cast<std::size_t>(end) < ayahs.size() && ayahs[static_cast<std::size_t>(end)].ref.surah == surah)
        ++end;
    return end - position;
}

} // namespace

QuranTextColumn::QuranTextColumn(const ReaderUnit &unit, const QuranCommonData &common,
                                 const QuranPageStyle &style, bool onCard, QWidget *parent)
    : QWidget(parent), m_onCard(onCard), m_cardColor(style.colors.surface), m_outline(style.colors.outline)
{
    setObjectName(QStringLiteral("reader-text-column"));
    m_outline.setAlphaF(0.65f);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);

    // Runs of ayahs; every ayah 1 closes the run before it and opens a new
    // one after its surah's banner.
    const auto ayahs = unit.ayahs();
    const auto &surahs = common.surahs();
    std::size_t runStart = 0;
    const auto closeRun = [&](std::size_t end) {
        if (end > runStart)
            m_pieces.push_back(new AyahRunView(ayahs.subspan(runStart, end - runStart), common.semantic(), style, this));
        runStart = end;
    };
    for (std::size_t i = 0; i < ayahs.size(); ++i) {
        const QuranAyah &ayah = ayahs[i];
        if (ayah.ref.ayah != 1)
            continue;
        closeRun(i);
        const int surah = ayah.ref.surah;
        if (surah >= 1 && static_cast<std::size_t>(surah) <= surahs.size()) {
            const int count = surahAyahCount(*unit.riwaya(), unit.firstPosition() + static_cast<int>(i));
            m_pieces.push_back(new SurahHeaderBanner(surahs[static_cast<std::size_t>(surah - 1)], count, style, this));
        }
    }
    closeRun(ayahs.size());
}

std::vector<AyahRunView *> QuranTextColumn::runs() const
{
    std::vector<AyahRunView *> result;
    for (QWidget *piece : m_pieces) {
        if (auto *run = dynamic_cast<AyahRunView *>(piece))
            result.push_back(run);
    }
    return result;
}

int QuranTextColumn::stableWidth(int width) const
{
    // In a scroll view the text keeps one width whether or not the scroll
    // bar shows: the bar's room is kept free either way, so that the text is
    // not laid out (and shaped) twice when the bar comes and goes.
    for (QWidget *ancestor = parentWidget(); ancestor; ancestor = ancestor->parentWidget()) {
        if (auto *area = qobject_cast<QAbstractScrollArea *>(ancestor)) {
            const int bar = area->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, area->verticalScrollBar());
            return std::min(width, area->width() - 2 * area->frameWidth() - bar);
        }
    }
    return width;
}

QuranTextColumn::Frame QuranTextColumn::frameFor(int width) const
{
    const int cardWidth = std::clamp(stableWidth(width) - 2 * kOuterMargin, 1, kMaximumWidth);
    const int left = (width - cardWidth) / 2;
    const int padding = m_onCard ? kCardPaddingX : kFocusPaddingX;
    return {QRect(left, kOuterMargin, cardWidth, 0), left + padding, std::max(1, cardWidth - 2 * padding)};
}

int QuranTextColumn::arrange(int width, bool place) const
{
    // Until the column is shown its width is a default, not a real one:
    // answer with a guess rather than lay the text out for nothing.
    const bool guess = !place && !isVisible();
    const Frame frame = frameFor(width);
    const int paddingY = m_onCard ? kCardPaddingY : kFocusPaddingY;
    int y = frame.card.top() + paddingY;
    bool first = true;
    for (QWidget *piece : m_pieces) {
        if (!first)
            y += kSpacing;
        first = false;
        int height;
        if (auto *run = dynamic_cast<AyahRunView *>(piece))
            height = place   ? run->layoutForWidth(frame.innerWidth)
                     : guess ? run->estimatedHeight(frame.innerWidth)
                             : run->heightForLayoutWidth(frame.innerWidth);
        else
            height = piece->sizeHint().height();
        if (place && dynamic_cast<AyahRunView *>(piece)) {
            // The view reaches a little past the lines into the padding:
            // room for the glyphs at their ends.
            piece->setGeometry(frame.innerLeft - AyahRunView::kInkRoom, y,
                               AyahRunView::viewWidthFor(frame.innerWidth), height);
        } else if (place) {
            piece->setGeometry(frame.innerLeft, y, frame.innerWidth, height);
        }
        y += height;
    }
    return y + paddingY + kOuterMargin;
}

int QuranTextColumn::heightForWidth(int width) const
{
    return arrange(width, false);
}

QSize QuranTextColumn::sizeHint() const
{
    const int width = m_arrangedWidth > 0 ? m_arrangedWidth : kMaximumWidth + 2 * kOuterMargin;
    return {width, heightForWidth(width)};
}

QSize QuranTextColumn::minimumSizeHint() const
{
    return {120, 0};
}

void QuranTextColumn::resizeEvent(QResizeEvent *)
{
    m_arrangedWidth = width();
    const int needed = arrange(width(), true);
    // The scroll view may have sized the column by a guess: tell it the
    // height the laid-out text needs.
    if (needed != m_arrangedHeight) {
        m_arrangedHeight = needed;
        updateGeometry();
    }
}

QRect QuranTextColumn::cardRect() const
{
    QRect card = frameFor(width()).card;
    card.setBottom(arrange(width(), false) - kOuterMargin - 1);
    return card;
}

void QuranTextColumn::paintEvent(QPaintEvent *)
{
    if (!m_onCard)
        return;
    const QRect frame = cardRect();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(m_cardColor);
    painter.setPen(QPen(m_outline, 1.0));
    const QRectF card(frame.left() + 0.5, frame.top() + 0.5, frame.width() - 1.0, frame.height() - 1.0);
    painter.drawRoundedRect(card, kCardRadius, kCardRadius);
}

} // namespace nivora
