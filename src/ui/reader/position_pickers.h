#pragma once

#include <optional>
#include <vector>

#include <QDialog>

#include "engine/corpus/common_data.h"
#include "l10n/app_numerals.h"
#include "l10n/app_strings.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;

namespace nivora {

// "Choose <label>": a drop-down of 1 .. maximum opened at the current value
// clamped into that range; "Confirm" accepts the selected value.
class NumberPickerDialog : public QDialog {
    Q_OBJECT

public:
    NumberPickerDialog(int current, const QString &label, int maximum, const AppStrings &strings,
                       const AppNumerals &numerals, QWidget *parent = nullptr);

    QComboBox *field() const { return m_field; }
    // The number selected, from 1.
    int value() const;

private:
    QComboBox *m_field = nullptr;
};

// "Go to page": a field for a page number in the chosen digits. Submitting
// (Enter or "Confirm") accepts a number from 1 to the maximum; anything else
// keeps the dialog open with the range error under the field.
class PageNumberDialog : public QDialog {
    Q_OBJECT

public:
    PageNumberDialog(int current, int maximum, const AppStrings &strings, const AppNumerals &numerals,
                     QWidget *parent = nullptr);

    QLineEdit *field() const { return m_field; }
    QLabel *errorLabel() const { return m_error; }
    // The accepted page; none until a valid number was submitted.
    std::optional<int> value() const { return m_value; }

    void submit();

private:
    int m_maximum;
    QLineEdit *m_field = nullptr;
    QLabel *m_helper = nullptr;
    QLabel *m_error = nullptr;
    std::optional<int> m_value;
};

// "Choose Surah": every surah in rows of 52 pixels (number, name, a check
// mark on the current one), opened scrolled to (current − 2) rows. Activating
// a row (click, Enter) accepts its surah.
class SurahPickerDialog : public QDialog {
    Q_OBJECT

public:
    static constexpr int kRowHeight = 52;
    static constexpr int kWidth = 380;
    static constexpr int kMaxHeight = 520;

    // `windowHeight` is the height of the window the dialog covers: the
    // dialog is 65 % of it, at most 520.
    SurahPickerDialog(int current, const std::vector<SurahInfo> &surahs, const AppStrings &strings,
                      const AppNumerals &numerals, int windowHeight, QWidget *parent = nullptr);

    QListWidget *list() const { return m_list; }
    std::optional<int> value() const { return m_value; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void scrollToInitialRow();

    int m_current;
    QListWidget *m_list = nullptr;
    std::optional<int> m_value;
};

} // namespace nivora
