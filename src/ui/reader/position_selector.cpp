/*
 * Shows a centred row of buttons, one per choice, and turns what is picked into a move. A click
 * calls openPicker() with the button's position, which opens the dialog matching the choice's
 * kind. When that dialog is accepted, targetFor() converts its value to an index and the move
 * callback receives it. Buttons and choices share the same order, so one position serves for both.
 */
#include "ui/reader/position_selector.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>

#include "ui/icons/app_icons.h"
#include "ui/reader/position_pickers.h"

namespace nivora {

ReaderPositionSelector::ReaderPositionSelector(std::vector<ReaderPositionChoice> choices,
                                               const std::vector<SurahInfo> &surahs, AppStrings strings,
                                               AppNumerals numerals, MoveTo moveTo, QWidget *parent)
    : QWidget(parent), m_choices(std::move(choices)), m_strings(std::move(strings)), m_numerals(numerals),
      m_moveTo(std::move(moveTo))
{
    setObjectName(QStringLiteral("reader-position-selector"));
    // The list is copied because openPicker() needs it long after the constructor's reference may
    // have ended.
    for (const ReaderPositionChoice &choice : m_choices) {
        if (choice.picker == ReaderPickerKind::surah)
            m_surahs = surahs;
    }
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addStretch(1);
    for (std::size_t position = 0; position < m_choices.size(); ++position) {
        const ReaderPositionChoice &choice = m_choices[position];
        // An outlined button with a drop-down arrow.
        auto *button = new QPushButton(choice.label, this);
        // The arrow after the label: the button lays out against the text.
        button->setIcon(appIcon(AppIcon::expandMore));
        // A button places its icon on the leading side, so the direction is the reverse of the
        // interface's: the arrow then follows the label in reading order.
        button->setLayoutDirection(m_strings.isArabic() ? Qt::LeftToRight : Qt::RightToLeft);
        button->setObjectName(choice.objectName);
        button->setAccessibleName(choice.label);
        button->setProperty("outlined", true);
        button->setCursor(Qt::PointingHandCursor);
        // Captures the position by value, as the loop variable is gone by the time of the click.
        connect(button, &QPushButton::clicked, this, [this, position] { openPicker(static_cast<int>(position)); });
        layout->addWidget(button);
        m_buttons.push_back(button);
    }
    layout->addStretch(1);
}

QDialog *ReaderPositionSelector::openPicker(int position)
{
    // at() throws for a position out of range; a negative one becomes a huge index and throws too.
    const ReaderPositionChoice &choice = m_choices.at(static_cast<std::size_t>(position));
    // The dialog's parent is the top-level window, not this selector, so deleting the selector
    // does not take an open dialog with it.
    QWidget *window = this->window();
    QDialog *dialog = nullptr;
    // The selector may be rebuilt while the dialog is open: the dialog keeps
    // its own copy of the choice and of the move.
    const ReaderPositionChoice chosen = choice;
    const MoveTo moveTo = m_moveTo;
    switch (choice.picker) {
    case ReaderPickerKind::number: {
        auto *picker = new NumberPickerDialog(choice.current, choice.pickerLabel, choice.maximum, m_strings,
                                              m_numerals, window);
        // The picker is also the connection's context, and the handler captures no `this`, so it
        // works after the selector is gone.
        connect(picker, &QDialog::accepted, picker,
                [picker, chosen, moveTo] { moveTo(chosen.targetFor(picker->value())); });
        dialog = picker;
        break;
    }
    case ReaderPickerKind::pageNumber: {
        auto *picker = new PageNumberDialog(choice.current, choice.maximum, m_strings, m_numerals, window);
        connect(picker, &QDialog::accepted, picker, [picker, chosen, moveTo] {
            // value() is optional, and no move is made without a number.
            if (picker->value())
                moveTo(chosen.targetFor(*picker->value()));
        });
        dialog = picker;
        break;
    }
    case ReaderPickerKind::surah: {
        auto *picker = new SurahPickerDialog(choice.current, m_surahs, m_strings, m_numerals, window->height(), window);
        connect(picker, &QDialog::accepted, picker, [picker, chosen, moveTo] {
            if (picker->value())
                moveTo(chosen.targetFor(*picker->value()));
        });
        dialog = picker;
        break;
    }
    }
    // Deletion is deferred to the event loop, so the accepted handlers can still read the picker.
    // Callers must not keep the returned pointer past closing.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // open() returns at once, unlike exec(), so the result arrives only through the signal.
    dialog->open();
    return dialog;
}

} // namespace nivora
