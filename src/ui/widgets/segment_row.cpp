/*
 * Builds a row of checkable push buttons and keeps their checked states in step itself, since no
 * button group links them. A click lets the button toggle first; the handler then rewrites the
 * state of the whole row and emits the signal. The buttons' own states are the one record of the
 * choice.
 */
#include "ui/widgets/segment_row.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/widgets/accessible_roles.h"

namespace nivora {

SegmentRow::SegmentRow(const std::vector<SegmentItem> &items, int checked, QWidget *parent) : QWidget(parent)
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (const SegmentItem &item : items) {
        auto *button = new QPushButton(item.text, this);
        button->setObjectName(item.objectName);
        button->setAccessibleName(item.text);
        button->setCheckable(true);
        setAccessibleRole(button, QAccessible::RadioButton);
        button->setFocusPolicy(Qt::StrongFocus);
        if (item.icon)
            button->setIcon(appIcon(*item.icon));
        // Taken before the append, so it equals the button's place in m_buttons.
        const int index = static_cast<int>(m_buttons.size());
        // QPushButton::setChecked() does not emit clicked, so setting states here cannot call the
        // handler again.
        connect(button, &QPushButton::clicked, this, [this, index] {
            setChecked(index); // the checked segment stays checked when chosen again
            emit chosen(index);
        });
        m_buttons.append(button);
        layout->addWidget(button);
    }
    layout->addStretch(1);
    setChecked(checked);
}

void SegmentRow::setChecked(int index)
{
    // An index outside the row, such as -1, unchecks every segment; checked() then returns -1.
    for (qsizetype i = 0; i < m_buttons.size(); ++i)
        m_buttons[i]->setChecked(i == index);
}

int SegmentRow::checked() const
{
    for (qsizetype i = 0; i < m_buttons.size(); ++i)
        if (m_buttons[i]->isChecked())
            return static_cast<int>(i);
    return -1;
}

SegmentRow *addSegmentRow(QWidget *parent, QVBoxLayout *layout, const std::vector<SegmentItem> &items, int checked)
{
    auto *row = new SegmentRow(items, checked, parent);
    layout->addWidget(row);
    return row;
}

} // namespace nivora
