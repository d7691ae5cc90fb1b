/*
 * Builds the heading strip of a surah from small widgets that paint themselves. The constructor
 * turns the surah's data into display texts once, in the style's language and digits, and hands
 * them to the children, which keep their own copies. The banner's own paint event draws just the
 * tinted, double-framed background, and Qt then paints the children over it. Fitting text to its
 * room happens while painting, from the current width, so a resize needs no further code. Nothing
 * here follows a later change of style: new language, digits or theme need a new banner.
 */
#include "ui/reader/surah_header_banner.h"

#include <algorithm>

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

#include "ui/reader/accessible_role.h"

namespace nivora {

namespace {

constexpr int kBannerHeight = 96;
// Height of the strips kept free above and below the title, one for each ornament.
constexpr qreal kOrnamentHeight = 18;

// The text, shrunk until it fits the width (never enlarged), centred.
void drawFittedText(QPainter &painter, const QRectF &rect, const QString &text, QFont font, int flags)
{
    // Measures the text at its full size first and touches the font only when that is too wide.
    // The calculation uses pixelSize(), which is -1 for a font sized in points, so callers must
    // pass a font sized in pixels.
    QFontMetricsF metrics(font);
    const qreal width = metrics.horizontalAdvance(text);
    if (width > rect.width() && width > 0) {
        // Scales by the ratio of room to text: 15 pixels with a text 60 wide in a room of 30 gives
        // 7.5, cut to 7, so rounding never makes it wider. The floor of 6 keeps it legible, and at
        // that floor a very long text can still be wider than its room.
        const qreal scaled = std::max<qreal>(6.0, font.pixelSize() * rect.width() / width);
        font.setPixelSize(std::max(1, static_cast<int>(scaled)));
    }
    // The pen is the caller's, so it must be set before the call; the font stays changed on the
    // painter afterwards.
    painter.setFont(font);
    painter.drawText(rect, flags, text);
}

// A round medallion with a number and a caption under it.
class BannerMedallion : public QWidget {
public:
    // The number and caption arrive ready to show, digits included. Colours and fonts are copied
    // out of the style, so the style need not outlive the widget.
    BannerMedallion(QString number, QString caption, QColor accent, const QuranPageStyle &style, QWidget *parent)
        : QWidget(parent), m_number(std::move(number)), m_caption(std::move(caption)), m_accent(std::move(accent)),
          m_captionColor(style.colors.onSurfaceVariant), m_numberFont(style.fonts.interfaceFont(15, QFont::DemiBold)),
          m_captionFont(style.fonts.interfaceFont(style.isArabic() ? 11.5 : 10.5))
    {
        // Room for the largest circle, 44, and the 4 pixels that painting keeps free beside it.
        setMinimumWidth(48);
    }

    QSize sizeHint() const override { return {64, 76}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const qreal captionHeight = QFontMetricsF(m_captionFont).height();
        // The circle takes the smallest of its full size, the width and the height left above the
        // caption. At 64 by 76 with a caption 16 high that is min(44, 60, 54) = 44; at a height of
        // 50 it falls to 28. The 6 pixels cover the 2 above the circle, the 3 before the caption
        // and 1 below.
        const qreal diameter = std::min<qreal>({44.0, width() - 4.0, height() - captionHeight - 6.0});
        const QRectF circle((width() - diameter) / 2.0, 2.0, diameter, diameter);

        QColor fill = m_accent;
        fill.setAlphaF(0.10f);
        painter.setBrush(fill);
        painter.setPen(QPen(m_accent, 1.6));
        painter.drawEllipse(circle);
        QColor inner = m_accent;
        inner.setAlphaF(0.55f);
        // Without this the second ring would lay the translucent fill over the middle again.
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(inner, 0.8));
        painter.drawEllipse(circle.adjusted(3.5, 3.5, -3.5, -3.5));

        // The ring's pen is translucent; the number needs the full accent.
        painter.setPen(m_accent);
        // The inset of 6 keeps the number inside the inner ring, which lies 3.5 in: a circle of 44
        // leaves it 32 pixels, and a wider number shrinks.
        drawFittedText(painter, circle.adjusted(6, 0, -6, 0), m_number, m_numberFont, Qt::AlignCenter);

        painter.setPen(m_captionColor);
        // The caption may use the whole width of the widget, not just the circle's, so it shrinks
        // later than the number would.
        const QRectF captionRect(0, circle.bottom() + 3.0, width(), captionHeight);
        drawFittedText(painter, captionRect, m_caption, m_captionFont, Qt::AlignHCenter | Qt::AlignTop);
    }

private:
    QString m_number;
    QString m_caption;
    QColor m_accent;
    QColor m_captionColor;
    QFont m_numberFont;
    QFont m_captionFont;
};

// The title, one centred line cut with an ellipsis, between two ornaments.
class BannerTitle : public QWidget {
public:
    // The script decides the font and also how a long title is treated: an Arabic one keeps its
    // size of 27 and is only cut, any other starts at 19 and may shrink before it is cut.
    BannerTitle(QString title, QColor accent, const QuranPageStyle &style, QWidget *parent)
        : QWidget(parent), m_title(std::move(title)), m_accent(std::move(accent)), m_color(style.colors.onSurface),
          m_font(style.isArabic() ? style.fonts.font(style.fonts.marker, 27)
                                  : style.fonts.interfaceFont(19, QFont::DemiBold)),
          m_shrinks(!style.isArabic())
    {
        setMinimumWidth(60);
    }

    QSize sizeHint() const override { return {220, 80}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF area = rect();
        paintBannerOrnament(painter, QRectF(area.left() + 4, area.top(), area.width() - 8, kOrnamentHeight),
                            m_accent);
        paintBannerOrnament(painter,
                            QRectF(area.left() + 4, area.bottom() - kOrnamentHeight, area.width() - 8,
                                   kOrnamentHeight),
                            m_accent);
        // What remains between the ornaments: at a height of 80 the title gets 80 - 2 * 18 = 44
        // pixels.
        const QRectF textRect = area.adjusted(4, kOrnamentHeight, -4, -kOrnamentHeight);
        // A Latin title too long for its part gives up a little of its size
        // before it is cut: English names with their meaning run long.
        QFont font = m_font;
        if (m_shrinks) {
            const qreal advance = QFontMetricsF(font).horizontalAdvance(m_title);
            if (advance > textRect.width() && advance > 0) {
                // A title 300 wide in a room of 240 goes from 19 to 15.2, cut to 15. One 400 wide
                // would need 11.4, so it stops at the smallest size and the ellipsis takes the
                // rest.
                const qreal scaled = font.pixelSize() * textRect.width() / advance;
                font.setPixelSize(std::max(kSmallestTitle, static_cast<int>(scaled)));
            }
        }
        // Measured after the size is final, because the cut below must be worked out with the font
        // that is drawn.
        QFontMetricsF metrics(font);
        painter.setFont(font);
        painter.setPen(m_color);
        painter.drawText(textRect, Qt::AlignCenter | Qt::TextSingleLine,
                         metrics.elidedText(m_title, Qt::ElideRight, textRect.width()));
    }

private:
    static constexpr int kSmallestTitle = 14;

    QString m_title;
    QColor m_accent;
    QColor m_color;
    QFont m_font;
    bool m_shrinks;
};

// The place of revelation, shrunk to fit its part of the banner.
class BannerPlace : public QWidget {
public:
    BannerPlace(QString place, const QuranPageStyle &style, QWidget *parent)
        : QWidget(parent), m_place(std::move(place)), m_color(style.colors.onSurfaceVariant),
          m_font(style.fonts.interfaceFont(13, QFont::Medium))
    {
        setMinimumWidth(24);
    }

    QSize sizeHint() const override
    {
        // Asks for the text at full size plus a little air; when the layout grants less, painting
        // shrinks the text instead of cutting it.
        return {static_cast<int>(QFontMetricsF(m_font).horizontalAdvance(m_place)) + 4, 40};
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setPen(m_color);
        drawFittedText(painter, QRectF(rect()), m_place, m_font, Qt::AlignCenter);
    }

private:
    QString m_place;
    QColor m_color;
    QFont m_font;
};

} // namespace

// Only the strip's middle height matters for the drawing; its own height just places that middle.
// The painter's pen and brush are restored at the end, while antialiasing is left to the caller.
void paintBannerOrnament(QPainter &painter, const QRectF &strip, const QColor &accent)
{
    constexpr qreal kDiamond = 4.0;
    const QPointF centre = strip.center();
    QColor stroke = accent;
    stroke.setAlphaF(0.82f);
    painter.save();
    painter.setPen(QPen(stroke, 1.2));
    painter.setBrush(Qt::NoBrush);
    // The lines stop at the diamond's corners so they don't cross it: a strip from 0 to 100 gets
    // lines from 0 to 46 and from 54 to 100.
    painter.drawLine(QPointF(strip.left(), centre.y()), QPointF(centre.x() - kDiamond, centre.y()));
    painter.drawLine(QPointF(centre.x() + kDiamond, centre.y()), QPointF(strip.right(), centre.y()));
    QPainterPath diamond;
    diamond.moveTo(centre.x(), centre.y() - kDiamond);
    diamond.lineTo(centre.x() + kDiamond, centre.y());
    diamond.lineTo(centre.x(), centre.y() + kDiamond);
    diamond.lineTo(centre.x() - kDiamond, centre.y());
    diamond.closeSubpath();
    painter.drawPath(diamond);
    painter.setPen(Qt::NoPen);
    painter.setBrush(accent);
    painter.drawEllipse(centre, 1.6, 1.6);
    painter.restore();
}

SurahHeaderBanner::SurahHeaderBanner(const SurahInfo &surah, int ayahCount, const QuranPageStyle &style,
                                     QWidget *parent)
    : QWidget(parent), m_surahNumber(surah.surahNumber), m_accent(style.colors.accent())
{
    const bool arabic = style.isArabic();
    // Object names use plain digits whatever the interface's numerals, so they stay the same in
    // every language.
    const QString suffix = QString::number(surah.surahNumber);
    const AppStrings &strings = style.strings;
    const AppNumerals &numerals = style.numerals;

    const QString name = strings.surahName(QString::fromStdString(surah.nameAr), QString::fromStdString(surah.nameEn));
    m_title = numerals.format(strings.unit(QStringLiteral("surahNamed"), name));
    // The Arabic place is shown as the data has it. Otherwise the data only selects a translated
    // text, and whatever is not exactly "meccan" counts as Medinan.
    if (arabic)
        m_place = QString::fromStdString(surah.revelationPlaceAr);
    else
        m_place = strings.t(surah.revelationPlaceEn == "meccan" ? QStringLiteral("meccan")
                                                                 : QStringLiteral("medinan"));
    m_place = numerals.format(m_place);
    m_fill = m_accent;
    // The tint is a little stronger on a dark theme.
    m_fill.setAlphaF(style.colors.brightness == Brightness::dark ? 0.10f : 0.06f);

    const QString number = numerals.format(surah.surahNumber);
    const QString count = numerals.format(ayahCount);
    const QString comma = joinedForSpeech({QString(), QString()}, strings.languageCode());
    setObjectName(QStringLiteral("surah-header-") + suffix);
    // Reads as title, order, number of ayahs and place. The child widgets get no accessible names,
    // so a value added to the banner must be added here too to be announced.
    setAccessibleName(m_title + comma + numerals.format(strings.t(QStringLiteral("surahOrder"))) + QStringLiteral(": ")
                      + number + comma + numerals.format(strings.t(QStringLiteral("ayahCount")))
                      + QStringLiteral(": ") + count + comma + m_place);
    setAccessibleRole(this, QAccessible::Heading);
    // The children inherit the direction and the row follows it, so right to left puts the order
    // medallion on the right.
    setLayoutDirection(style.direction());
    setFixedHeight(kBannerHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

    auto *order = new BannerMedallion(number, strings.t(QStringLiteral("bannerOrder")),
                                      m_accent, style, this);
    order->setObjectName(QStringLiteral("surah-order-") + suffix);
    auto *title = new BannerTitle(m_title, m_accent, style, this);
    title->setObjectName(QStringLiteral("surah-title-") + suffix);

    // The count and the place share one container so that together they weigh as much as the order
    // medallion alone.
    auto *end = new QWidget(this);
    auto *endLayout = new QHBoxLayout(end);
    endLayout->setContentsMargins(0, 0, 0, 0);
    endLayout->setSpacing(2);
    auto *ayahs = new BannerMedallion(count, strings.t(QStringLiteral("bannerAyahs")), m_accent,
                                      style, end);
    ayahs->setObjectName(QStringLiteral("surah-ayah-count-") + suffix);
    auto *place = new BannerPlace(m_place, style, end);
    place->setObjectName(QStringLiteral("surah-place-") + suffix);
    endLayout->addWidget(ayahs, 3);
    endLayout->addWidget(place, 2);

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(10, 8, 10, 8);
    layout->setSpacing(6);
    // Equal weights on both sides keep the title in the middle. At a width of 560, margins and
    // gaps take 32, and the remaining 528 split into about 158, 211 and 158.
    layout->addWidget(order, 3);
    layout->addWidget(title, 4);
    layout->addWidget(end, 3);
}

QSize SurahHeaderBanner::sizeHint() const
{
    return {560, kBannerHeight};
}

QSize SurahHeaderBanner::minimumSizeHint() const
{
    return {200, kBannerHeight};
}

void SurahHeaderBanner::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The pen is centred on the outline, so 0.7 of its 1.4 pixels fall outside it; the inset keeps
    // them from being cut at the widget's edge.
    const QRectF frame = QRectF(rect()).adjusted(1, 1, -1, -1);
    painter.setBrush(m_fill);
    painter.setPen(QPen(m_accent, 1.4));
    painter.drawRoundedRect(frame, 16, 16);
    QColor inner = m_accent;
    inner.setAlphaF(0.35f);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(inner, 0.8));
    // Four pixels further in with a radius smaller by four, 12 against 16, so the corners of both
    // frames run parallel.
    painter.drawRoundedRect(frame.adjusted(4, 4, -4, -4), 12, 12);
}

} // namespace nivora
