#pragma once

#include <vector>

#include <QWidget>

#include "engine/corpus/common_data.h"
#include "services/reader/reader_unit.h"
#include "ui/reader/quran_page_style.h"

namespace nivora {

class AyahRunView;

// The text of one reader unit, centred and at most 820 logical pixels wide:
// runs of ayahs, with a surah banner before every ayah 1. Outside focus mode
// the text sits on a card. Lays its pieces out itself, so that each run is
// laid out (and justified) once per width.
class QuranTextColumn : public QWidget {
    Q_OBJECT

public:
    static constexpr int kMaximumWidth = 820;

    QuranTextColumn(const ReaderUnit &unit, const QuranCommonData &common, const QuranPageStyle &style,
                    bool onCard, QWidget *parent = nullptr);

    // Banners and runs in the order they are shown.
    const std::vector<QWidget *> &pieces() const { return m_pieces; }
    std::vector<AyahRunView *> runs() const;
    // The card the text sits on (the text box in focus mode), as painted.
    QRect cardRect() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    struct Frame {
        QRect card;     // the card (or the text box in focus mode)
        int innerLeft;
        int innerWidth;
    };
    Frame frameFor(int width) const;
    int stableWidth(int width) const;
    int arrange(int width, bool place) const;

    bool m_onCard;
    QColor m_cardColor;
    QColor m_outline;
    std::vector<QWidget *> m_pieces;
    int m_arrangedWidth = -1;
    int m_arrangedHeight = -1;
};

} // namespace nivora
