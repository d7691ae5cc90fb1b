#pragma once

#include <QWidget>

class QPainter;

#include "engine/corpus/common_data.h"
#include "ui/reader/quran_page_style.h"

namespace nivora {

// The ornamental banner at the start of a surah: a medallion with the
// surah's number, the title between two ornaments, and a medallion with the
// number of its ayahs followed by the place of revelation. Painted in the
// accent colour of the theme. For assistive technology it is one heading
// with a spoken summary. Object names: "surah-header-<n>" and its parts
// "surah-order-<n>", "surah-title-<n>", "surah-ayah-count-<n>",
// "surah-place-<n>".
class SurahHeaderBanner : public QWidget {
    Q_OBJECT

public:
    // `ayahCount`: the number of ayahs of the surah in the narration in use.
    SurahHeaderBanner(const SurahInfo &surah, int ayahCount, const QuranPageStyle &style, QWidget *parent = nullptr);

    int surahNumber() const { return m_surahNumber; }
    // "سورة <name>" in Arabic, "Surah <name>" otherwise.
    const QString &title() const { return m_title; }
    const QString &place() const { return m_place; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_surahNumber;
    QString m_title;
    QString m_place;
    QColor m_accent;
    QColor m_fill;
};

// A horizontal line through the middle of `strip` with a stroked diamond at
// its centre and a dot inside it.
void paintBannerOrnament(QPainter &painter, const QRectF &strip, const QColor &accent);

} // namespace nivora
