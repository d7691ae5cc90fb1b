#pragma once

#include <functional>
#include <vector>

#include <QWidget>

#include "engine/corpus/common_data.h"
#include "l10n/app_numerals.h"
#include "l10n/app_strings.h"
#include "ui/reader/reader_position.h"

class QPushButton;

namespace nivora {

// The buttons of a page header that name where the unit lies (page 12; hizb
// 5 and quarter hizb 3 of 4; day 3 and reading 2 of 5). Each opens its picker;
// a choice is turned into a unit index and handed to `moveTo`.
class ReaderPositionSelector : public QWidget {
    Q_OBJECT

public:
    using MoveTo = std::function<void(int index)>;

    ReaderPositionSelector(std::vector<ReaderPositionChoice> choices, const std::vector<SurahInfo> &surahs,
                           AppStrings strings, AppNumerals numerals, MoveTo moveTo, QWidget *parent = nullptr);

    const std::vector<ReaderPositionChoice> &choices() const { return m_choices; }
    QPushButton *button(int position) const { return m_buttons.at(static_cast<std::size_t>(position)); }

    // Opens the picker of a button; the dialog is returned for tests and
    // deletes itself when closed.
    QDialog *openPicker(int position);

private:
    std::vector<ReaderPositionChoice> m_choices;
    std::vector<SurahInfo> m_surahs; // kept only for a surah picker
    AppStrings m_strings;
    AppNumerals m_numerals;
    MoveTo m_moveTo;
    std::vector<QPushButton *> m_buttons;
};

} // namespace nivora
