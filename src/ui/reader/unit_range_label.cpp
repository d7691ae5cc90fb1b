/*
 * Builds the page footer once, in the constructor, as a centred row of small labels, and records
 * the same texts in m_pieces and in a spoken summary. Names come from surahDisplayName and
 * references are formatted as surah:ayah in the interface's numerals.
 */
#include "ui/reader/unit_range_label.h"

#include <QHBoxLayout>
#include <QLabel>

#include "ui/reader/accessible_role.h"

namespace nivora {

// Surah numbers count from 1, so surah 2 is read from index 1. A number below 1 or past the end
// gives an empty string; the lower bound is tested first, before the cast to an unsigned type.
QString surahDisplayName(const std::vector<SurahInfo> &surahs, int surah, bool arabic)
{
    if (surah < 1 || static_cast<std::size_t>(surah) > surahs.size())
        return {};
    const SurahInfo &info = surahs[static_cast<std::size_t>(surah - 1)];
    return QString::fromStdString(arabic ? info.nameAr : info.nameEn);
}

UnitRangeLabel::UnitRangeLabel(const AyahRef &start, const AyahRef &end, const std::vector<SurahInfo> &surahs,
                               const QuranPageStyle &style, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("reader-unit-range"));
    const bool arabic = style.isArabic();
    const AppNumerals &numerals = style.numerals;
    const auto reference = [&](const AyahRef &ref) {
        return numerals.format(QString::number(ref.surah) + QLatin1Char(':') + QString::number(ref.ayah));
    };
    const bool sameSurah = start.surah == end.surah;
    const QString startName = numerals.format(surahDisplayName(surahs, start.surah, arabic));
    const QString endName = numerals.format(surahDisplayName(surahs, end.surah, arabic));

    setLayoutDirection(style.direction());
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    layout->addStretch(1);
    QPalette palette = this->palette();
    palette.setColor(QPalette::WindowText, style.colors.onSurfaceVariant);
    const QFont font = style.fonts.interfaceFont(14);
    // Adds to the layout and to m_pieces together, so the order of these calls is the reading
    // order of both. A unit from 2:280 to 3:5 gives five pieces, one from 2:1 to 2:5 gives four.
    const auto add = [&](const QString &text, const char *name, bool leftToRight) {
        auto *label = new QLabel(text, this);
        label->setObjectName(QLatin1String(name));
        label->setTextFormat(Qt::PlainText);
        label->setFont(font);
        label->setPalette(palette);
        // Keeps the surah number before the colon when the row itself runs right to left.
        if (leftToRight)
            label->setLayoutDirection(Qt::LeftToRight);
        layout->addWidget(label);
        m_pieces << text;
    };
    add(startName, "reader-unit-range-start-name", false);
    add(reference(start), "reader-unit-range-start", true);
    add(QStringLiteral("—"), "reader-unit-range-dash", false);
    if (!sameSurah)
        add(endName, "reader-unit-range-end-name", false);
    add(reference(end), "reader-unit-range-end", true);
    layout->addStretch(1);

    QString spoken = startName + QLatin1Char(' ') + reference(start) + QStringLiteral(" — ");
    if (!sameSurah)
        spoken += endName + QLatin1Char(' ');
    spoken += reference(end);
    setAccessibleName(spoken);
    setAccessibleRole(this, QAccessible::StaticText);
}

} // namespace nivora
