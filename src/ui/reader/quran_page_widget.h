#pragma once

#include <memory>
#include <optional>
#include <utility>

#include <QPointF>
#include <QWidget>

#include "domain/app_enums.h"
#include "domain/reader_modes.h"
#include "engine/corpus/common_data.h"
#include "engine/documents/riwaya_info.h"
#include "services/reader/reader_unit.h"
#include "ui/reader/quran_page_style.h"

class QLabel;
class QScrollArea;

namespace nivora {

class QuranTextColumn;

// The plan open in the reader, as far as a page needs it.
struct QuranPagePlan {
    PlanType type = PlanType::nivora;
    int sessionsPerDay = 0;     // for a prayer plan: the rakahs of a night
    bool showsLastLevel = false; // the reader shows the plan's last level
    bool unitCompleted = false;  // this page's unit is completed in the plan
};

// What one page of the reader shows.
struct QuranPageInput {
    explicit QuranPageInput(ReaderUnit shown) : unit(std::move(shown)) {}

    ReaderUnit unit;
    int unitIndex = 0;
    int unitCount = 1;
    bool isCurrent = false;
    ReaderDisplayMode displayMode = ReaderDisplayMode::mushafPages;
    ReaderGranularity granularity = ReaderGranularity::page;
    std::optional<QuranPagePlan> plan;
    QString riwayaCode = QString::fromLatin1(kHafsCode);
    bool focusMode = false;
};

// The rakah counter of a prayer plan in focus mode: n of m, where m is the
// rakahs of a night and n = unit index mod m + 1. None outside that case.
struct PrayerRakah {
    int n = 0;
    int m = 0;
};
std::optional<PrayerRakah> prayerRakahFor(const QuranPageInput &input);

// The string key of the prompt after rakah n of m: the night is complete,
// taslim and rest every fourth rakah, otherwise stand up after an odd rakah
// and taslim after an even one.
QString prayerPromptKey(int n, int m);

// One page of the reader: header (position selector, completion mark, page
// number), the unit's text in a vertical scroll view, and the unit's range;
// in focus mode only the text, with the rakah counter and prompt of a prayer
// plan. The position selector is the screen's: it goes into
// positionSelectorSlot().
class QuranPageWidget : public QWidget {
    Q_OBJECT

public:
    QuranPageWidget(QuranPageInput input, std::shared_ptr<const QuranCommonData> common, QuranPageStyle style,
                    QWidget *parent = nullptr);

    const QuranPageInput &input() const { return m_input; }
    // Where the screen puts the position selector; none in focus mode.
    QWidget *positionSelectorSlot() const { return m_selectorSlot; }
    QScrollArea *textArea() const { return m_scroll; }
    QuranTextColumn *textColumn() const { return m_column; }

    // A page that becomes the current one scrolls back to its top after the
    // next frame, once per change.
    void setCurrent(bool current);
    bool isCurrent() const { return m_input.isCurrent; }

signals:
    // Every pointer-down in the text area, for the screen's double tap. The
    // press goes on to the text as usual.
    void textPointerPressed(QPointF globalPosition);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *buildHeader();
    QLabel *buildBand(const QString &name, const QString &text);
    void watchPointer(QWidget *widget);
    void scrollToTopSoon();

    QuranPageInput m_input;
    std::shared_ptr<const QuranCommonData> m_common;
    QuranPageStyle m_style;
    QWidget *m_selectorSlot = nullptr;
    QScrollArea *m_scroll = nullptr;
    QuranTextColumn *m_column = nullptr;
    std::pair<quint64, QPointF> m_lastPress{0, QPointF(-1e9, -1e9)};
};

} // namespace nivora
