#pragma once

#include <optional>
#include <vector>

#include <QList>
#include <QString>
#include <QWidget>

#include "ui/icons/app_icons.h"

class QPushButton;
class QVBoxLayout;

namespace nivora {

struct SegmentItem {
    QString objectName;
    QString text;
    std::optional<AppIcon> icon = std::nullopt;
};

// A row of checkable buttons of which exactly one is checked; `chosen`
// reports the index of the segment a person chose (by click or Space).
// Each segment is a stop of its own on the Tab chain: the buttons are
// kept out of any QButtonGroup, which would leave Tab only the checked one.
class SegmentRow : public QWidget {
    Q_OBJECT

public:
    SegmentRow(const std::vector<SegmentItem> &items, int checked, QWidget *parent = nullptr);

    // Checks the segment `index` and no other, without emitting `chosen`.
    void setChecked(int index);
    int checked() const;
    const QList<QPushButton *> &buttons() const { return m_buttons; }

signals:
    void chosen(int index);

private:
    QList<QPushButton *> m_buttons;
};

// A SegmentRow made in `parent` and added to `layout`.
SegmentRow *addSegmentRow(QWidget *parent, QVBoxLayout *layout, const std::vector<SegmentItem> &items, int checked);

} // namespace nivora
