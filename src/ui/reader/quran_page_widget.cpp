/*
 * Builds one reader page as a vertical stack and reports pointer presses on its text. The
 * constructor decides the whole arrangement from the input: outside focus mode a header, the
 * scrolling text and a range footer separated by thin lines; in focus mode the text alone, framed
 * by a counter band and a prompt band when a rakah applies. The text column sits inside the scroll
 * area, and an event filter on both and on the column's children turns presses into a signal
 * without consuming them. After construction only the current flag and the scroll position are
 * changed here, so different input or style needs a new page.
 */
#include "ui/reader/quran_page_widget.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include "ui/reader/accessible_role.h"
#include "ui/reader/quran_text_column.h"
#include "ui/reader/unit_range_label.h"

namespace nivora {

namespace {

// The check mark of a unit completed in the open plan.
class CompletedMark : public QWidget {
public:
    CompletedMark(QColor color, QWidget *parent) : QWidget(parent), m_color(std::move(color))
    {
        // The painting below uses fixed coordinates for this size: a disc 20 wide with a margin of
        // 2 on each side. Changing the size alone would leave the mark off centre.
        setFixedSize(24, 24);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setBrush(m_color);
        painter.setPen(Qt::NoPen);
        painter.drawEllipse(QRectF(2, 2, 20, 20));
        QPen pen(Qt::white, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        painter.setPen(pen);
        const QPointF points[] = {{7.0, 12.5}, {10.5, 16.0}, {17.0, 8.5}};
        painter.drawPolyline(points, 3);
    }

private:
    QColor m_color;
};

// A one-pixel line painted purely by its background fill, which is why auto-fill is on and the
// colour goes into the Window role. The caller still has to add it to a layout.
QFrame *divider(const QColor &color, QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setObjectName(QStringLiteral("reader-divider"));
    line->setFixedHeight(1);
    line->setAutoFillBackground(true);
    QPalette palette = line->palette();
    QColor faded = color;
    faded.setAlphaF(0.35f);
    palette.setColor(QPalette::Window, faded);
    line->setPalette(palette);
    return line;
}

} // namespace

// Gives a value only when focus mode, a prayer plan and its last level all coincide; the
// constructor uses that one answer for both bands, so they appear together or not at all.
std::optional<PrayerRakah> prayerRakahFor(const QuranPageInput &input)
{
    if (!input.focusMode || !input.plan || input.plan->type != PlanType::prayer || !input.plan->showsLastLevel)
        return std::nullopt;
    const int m = input.plan->sessionsPerDay;
    // Also keeps the modulo below from dividing by zero, and keeps n within 1 to m: an index of -1
    // with m = 8 would give n = 0.
    if (m < 1 || input.unitIndex < 0)
        return std::nullopt; // a plan without rakahs has nothing to count
    // With 8 rakahs, unit index 7 gives 7 % 8 + 1 = 8, the last of a night, and index 8 gives 1,
    // the first of the next.
    return PrayerRakah{input.unitIndex % m + 1, m};
}

// The order of the tests matters, because one n can meet several. With m = 8, rakah 8 is also a
// multiple of four but must end the night; with m = 3, rakah 3 is odd yet still ends it. For m =
// 8, rakah 4 brings the rest, 5 standing up and 6 the plain taslim.
QString prayerPromptKey(int n, int m)
{
    if (n == m)
        return QStringLiteral("prayerNightComplete");
    if (n % 4 == 0)
        return QStringLiteral("prayerTaslimAndRest");
    if (n % 2 == 1)
        return QStringLiteral("prayerStandForNextRakah");
    return QStringLiteral("prayerTaslim");
}

// The arguments are moved into the members, so the body reads only the members. Layout order is
// the order of the addWidget calls, from top to bottom.
QuranPageWidget::QuranPageWidget(QuranPageInput input, std::shared_ptr<const QuranCommonData> common,
                                 QuranPageStyle style, QWidget *parent)
    : QWidget(parent), m_input(std::move(input)), m_common(std::move(common)), m_style(std::move(style))
{
    setObjectName(QStringLiteral("reader-page-") + QString::number(m_input.unitIndex));
    setLayoutDirection(m_style.direction());
    setAutoFillBackground(true);
    // The theme's colours for everything on the page, scroll bar included.
    const QuranPageColors &colors = m_style.colors;
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, colors.surface);
    palette.setColor(QPalette::Base, colors.surface);
    palette.setColor(QPalette::Button, colors.surface);
    palette.setColor(QPalette::WindowText, colors.onSurface);
    palette.setColor(QPalette::Text, colors.onSurface);
    palette.setColor(QPalette::ButtonText, colors.onSurface);
    palette.setColor(QPalette::Mid, mixColors(colors.surface, colors.outline, 0.5));
    palette.setColor(QPalette::Dark, colors.outline);
    palette.setColor(QPalette::Light, colors.card);
    palette.setColor(QPalette::Highlight, colors.primary);
    setPalette(palette);

    const AppStrings &strings = m_style.strings;
    const AppNumerals &numerals = m_style.numerals;
    const std::optional<PrayerRakah> rakah = prayerRakahFor(m_input);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    if (rakah) {
        // The number is joined in as plain digits and the finished text goes through the numeral
        // formatter once, so both numbers get the same digit style.
        layout->addWidget(buildBand(QStringLiteral("reader-prayer-rakah"),
                                    numerals.format(strings.t(QStringLiteral("rakah")) + QLatin1Char(' ')
                                                    + QString::number(rakah->n) + QLatin1Char(' ')
                                                    + strings.t(QStringLiteral("of")) + QLatin1Char(' ')
                                                    + QString::number(rakah->m))));
    }
    if (!m_input.focusMode) {
        layout->addWidget(buildHeader());
        layout->addWidget(divider(m_style.colors.outline, this));
    }

    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("reader-unit-") + QString::fromStdString(m_input.unit.start().key())
                            + QLatin1Char('-') + QString::fromStdString(m_input.unit.end().key()));
    m_scroll->setFrameShape(QFrame::NoFrame);
    // The unit's text, read as a document named by its verses.
    setAccessibleRole(m_scroll, QAccessible::Document);
    m_scroll->setAccessibleName(m_style.numerals.format(QString::fromStdString(m_input.unit.start().key())
                                                        + QStringLiteral(" – ")
                                                        + QString::fromStdString(m_input.unit.end().key())));
    // The scroll area sizes the column to its viewport, so the text follows the page width and
    // only its height can exceed the view. This goes with the horizontal bar being switched off.
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_column = new QuranTextColumn(m_input.unit, *m_common, m_style, !m_input.focusMode);
    m_scroll->setWidget(m_column);
    // Has to follow setWidget, which turns the widget's auto-fill on. With it off here and on the
    // viewport, the page's own surface shows behind the text.
    m_column->setAutoFillBackground(false);
    // The stretch of 1 gives the text whatever height the bands, header and footer leave over.
    layout->addWidget(m_scroll, 1);

    watchPointer(m_scroll->viewport());
    watchPointer(m_column);
    // The column creates its banners and runs in its constructor, so they are all found here. A
    // child added later would not be watched by this loop.
    for (QWidget *child : m_column->findChildren<QWidget *>())
        watchPointer(child);

    if (!m_input.focusMode) {
        layout->addWidget(divider(m_style.colors.outline, this));
        auto *footer = new QWidget(this);
        footer->setObjectName(QStringLiteral("reader-unit-footer"));
        auto *footerLayout = new QHBoxLayout(footer);
        footerLayout->setContentsMargins(12, 6, 12, 8);
        footerLayout->addWidget(
            new UnitRangeLabel(m_input.unit.start(), m_input.unit.end(), m_common->surahs(), m_style, footer));
        layout->addWidget(footer);
    }
    if (rakah) {
        layout->addWidget(
            buildBand(QStringLiteral("reader-prayer-prompt"),
                      numerals.format(strings.t(prayerPromptKey(rakah->n, rakah->m)))));
    }
    if (m_input.isCurrent)
        scrollToTopSoon();
}

// Called only outside focus mode, so the selector slot stays null in focus mode. The slot is
// created empty with a layout ready for the selector, and the stretches on both sides keep it and
// the optional check mark centred together.
QWidget *QuranPageWidget::buildHeader()
{
    auto *header = new QWidget(this);
    header->setObjectName(QStringLiteral("reader-unit-header"));
    auto *column = new QVBoxLayout(header);
    column->setContentsMargins(12, 8, 12, 6);
    column->setSpacing(4);

    auto *row = new QHBoxLayout;
    row->setSpacing(8);
    row->addStretch(1);
    m_selectorSlot = new QWidget(header);
    m_selectorSlot->setObjectName(QStringLiteral("reader-position-slot"));
    auto *slotLayout = new QHBoxLayout(m_selectorSlot);
    slotLayout->setContentsMargins(0, 0, 0, 0);
    row->addWidget(m_selectorSlot);
    if (m_input.plan && m_input.plan->unitCompleted) {
        auto *mark = new CompletedMark(m_style.colors.primary, header);
        mark->setObjectName(QStringLiteral("reader-unit-completed"));
        mark->setAccessibleName(m_style.strings.t(QStringLiteral("completed")));
        row->addWidget(mark);
    }
    row->addStretch(1);
    column->addLayout(row);

    // The number shown is the page on which the unit starts, even if the unit runs over several.
    // It is left out when the display mode already goes by mushaf pages.
    if (m_input.displayMode != ReaderDisplayMode::mushafPages) {
        auto *page = new QLabel(m_style.numerals.format(m_style.strings.t(QStringLiteral("page")) + QLatin1Char(' ')
                                                        + QString::number(m_input.unit.startPage())),
                                header);
        page->setObjectName(QStringLiteral("reader-unit-page"));
        page->setTextFormat(Qt::PlainText);
        page->setAlignment(Qt::AlignCenter);
        page->setFont(m_style.fonts.interfaceFont(13));
        QPalette palette = page->palette();
        palette.setColor(QPalette::WindowText, m_style.colors.onSurfaceVariant);
        page->setPalette(palette);
        column->addWidget(page);
    }
    return header;
}

// Shared by the rakah counter and the prompt so that they look alike. The label is a child of the
// page, but its place is decided by where the caller adds it to the layout.
QLabel *QuranPageWidget::buildBand(const QString &name, const QString &text)
{
    auto *band = new QLabel(text, this);
    band->setObjectName(name);
    band->setTextFormat(Qt::PlainText);
    band->setAlignment(Qt::AlignCenter);
    band->setWordWrap(true);
    band->setContentsMargins(16, 10, 16, 10);
    band->setFont(m_style.fonts.interfaceFont(17, QFont::DemiBold));
    band->setAutoFillBackground(true);
    QPalette palette = band->palette();
    QColor fill = m_style.colors.primary;
    fill.setAlphaF(0.12f);
    palette.setColor(QPalette::Window, fill);
    palette.setColor(QPalette::WindowText, m_style.colors.primary);
    band->setPalette(palette);
    return band;
}

void QuranPageWidget::watchPointer(QWidget *widget)
{
    widget->installEventFilter(this);
}

bool QuranPageWidget::eventFilter(QObject *watched, QEvent *event)
{
    // Qt delivers the second press of a double click as MouseButtonDblClick instead of
    // MouseButtonPress. Accepting both gives two signals for a double tap, where the press type
    // alone would give one.
    if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick) {
        // A press that a widget leaves unhandled travels on to its parents,
        // which are watched too: report it once.
        const auto *mouse = static_cast<QMouseEvent *>(event);
        // Timestamp and screen position together identify a press. Screen coordinates are needed
        // because the local position differs in each widget the same press passes through, which
        // would make it look new every time.
        const std::pair<quint64, QPointF> press{mouse->timestamp(), mouse->globalPosition()};
        if (press != m_lastPress) {
            m_lastPress = press;
            emit textPointerPressed(mouse->globalPosition());
        }
    }
    // The event is passed on rather than swallowed, so the text still receives its presses.
    return QWidget::eventFilter(watched, event);
}

void QuranPageWidget::setCurrent(bool current)
{
    // Repeating the same value does nothing, so a reader's scroll position is not lost when the
    // page is told again that it is current. Losing the current state does not scroll either.
    if (current == m_input.isCurrent)
        return;
    m_input.isCurrent = current;
    if (current)
        scrollToTopSoon();
}

void QuranPageWidget::scrollToTopSoon()
{
    // The zero-delay timer runs after control returns to the event loop, not within this call.
    // Using the page as its context drops the call if the page is destroyed first, and the guarded
    // pointer covers the scroll area going away on its own.
    QPointer<QScrollArea> scroll = m_scroll;
    QTimer::singleShot(0, this, [scroll] {
        if (scroll)
            scroll->verticalScrollBar()->setValue(0);
    });
}

} // namespace nivora
