/*
 * Builds the legend once, in the constructor, from the page style: a wrapped description followed
 * by one row per legend entry. Each row pairs a painted sample marker with a text label, and the
 * sample takes its colour from the same status lookup that markers in the text use. Text, fonts
 * and colours are read from the style only during construction, so a changed style needs a new
 * legend.
 */
#include "ui/reader/ayah_marker_legend.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QTextLayout>
#include <QTextOption>
#include <QVBoxLayout>

#include "ui/reader/accessible_role.h"
#include "ui/reader/ayah_marker_appearance.h"

namespace nivora {

namespace {

// A sample marker, drawn right to left as in the text whatever the
// interface language (a left-to-right label would turn its brackets round).
class MarkerSample : public QLabel {
public:
    MarkerSample(const QString &text, QWidget *parent) : QLabel(text, parent) {}

    QSize sizeHint() const override
    {
        // Measures the drawn glyphs rather than the line box and adds 4 pixels on each side: ink
        // of 30 by 20 asks for 38 by 28. The font is read at each call, so setting it after
        // construction still counts.
        const QRectF ink = QFontMetricsF(font()).tightBoundingRect(text());
        return QSizeF(ink.width() + 8, ink.height() + 8).toSize();
    }
    // Keeps a layout from squeezing the sample below the size of its ink.
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        // Centred on its ink: the Quran font's line box is much taller than
        // the marker itself.
        const QRectF ink = QFontMetricsF(font()).tightBoundingRect(text());
        QTextLayout layout(text(), font());
        QTextOption option(Qt::AlignHCenter);
        option.setTextDirection(Qt::RightToLeft);
        layout.setTextOption(option);
        layout.beginLayout();
        QTextLine line = layout.createLine();
        // Centring works within this width, so it must be set before the line is drawn.
        line.setLineWidth(width());
        layout.endLayout();
        // ink.top() is measured from the baseline and is negative above it. With height 40, ink
        // height 20 and top -16, the baseline lands at 10 + 16 = 26 and the ink fills 10 to 30.
        const qreal baseline = (height() - ink.height()) / 2.0 - ink.top();
        // A line is positioned by its top edge, so the ascent is taken off the baseline.
        line.setPosition(QPointF(0, baseline - line.ascent()));
        QPainter painter(this);
        painter.setPen(palette().color(QPalette::WindowText));
        layout.draw(&painter, QPointF(0, 0));
    }
};

} // namespace

AyahMarkerLegend::AyahMarkerLegend(const QuranPageStyle &style, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("ayah-marker-legend"));
    setLayoutDirection(style.direction());
    const AppStrings &strings = style.strings;
    const AppNumerals &numerals = style.numerals;
    setAccessibleName(numerals.format(strings.t(QStringLiteral("boundaryColorLegend"))));
    setAccessibleRole(this, QAccessible::Grouping);

    QPalette palette = this->palette();
    palette.setColor(QPalette::WindowText, style.colors.onSurface);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);

    auto *description =
        new QLabel(numerals.format(strings.t(QStringLiteral("boundaryColorLegendDescription"))), this);
    description->setObjectName(QStringLiteral("ayah-marker-legend-description"));
    description->setTextFormat(Qt::PlainText);
    description->setWordWrap(true);
    description->setFont(style.fonts.interfaceFont(14));
    description->setPalette(palette);
    layout->addWidget(description);

    // One text serves all the rows, so the samples differ only in colour.
    const QString sample = ayahMarkerText(numerals.format(1));
    const QFont markerFont = style.fonts.font(style.fonts.marker, 22, QFont::DemiBold);
    for (const AyahMarkerLegendEntry &entry : ayahMarkerLegendEntries()) {
        auto *row = new QWidget(this);
        row->setObjectName(QStringLiteral("ayah-marker-legend-") + QLatin1String(entry.keySuffix));
        auto *rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(0, 0, 0, 0);
        rowLayout->setSpacing(10);

        auto *marker = new MarkerSample(sample, row);
        marker->setObjectName(QStringLiteral("ayah-marker-legend-sample"));
        marker->setTextFormat(Qt::PlainText);
        marker->setFont(markerFont);
        QPalette markerPalette = palette;
        // paintEvent takes its pen from WindowText. No confidence is passed, so the topicForbidden
        // sample shows the mix for the default 0.75.
        markerPalette.setColor(QPalette::WindowText,
                               ayahMarkerAppearanceForStatus(entry.status, style.colors.brightness).color);
        marker->setPalette(markerPalette);

        const QString labelText = numerals.format(strings.t(QLatin1String(entry.labelKey)));
        auto *label = new QLabel(labelText, row);
        label->setObjectName(QStringLiteral("ayah-marker-legend-label"));
        label->setTextFormat(Qt::PlainText);
        label->setFont(style.fonts.interfaceFont(14));
        label->setPalette(palette);
        // AlignLeading follows the layout direction, putting the label beside its sample in either
        // direction.
        label->setAlignment(Qt::AlignLeading | Qt::AlignVCenter);
        row->setAccessibleName(labelText);

        rowLayout->addWidget(marker, 0, Qt::AlignVCenter);
        rowLayout->addWidget(label, 1);
        layout->addWidget(row);
    }
}

} // namespace nivora
