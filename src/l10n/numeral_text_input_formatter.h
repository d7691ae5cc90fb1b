#pragma once

// Converts digits while the user types: a validator for QLineEdit that writes
// every digit typed or pasted, whatever its digit set, in the chosen numeral
// system. Numeric fields also drop everything that is not a digit.
//
// QLineEdit runs the validator after each edit and takes back the text and the
// cursor position it returns. Conversion keeps the text's length, so the
// cursor stays where the edit left it. When the text does change (a digit of
// another set was typed, or a character was dropped), QLineEdit treats it as a
// new text: it clears any selection and its undo history; edits that need no
// change keep both.

#include <QValidator>

#include "l10n/app_numerals.h"

namespace nivora {

class NumeralTextInputFormatter : public QValidator {
    Q_OBJECT

public:
    enum class Accepts {
        anyText,   // a search field: only digits are converted
        digitsOnly // a number field: characters outside supportedDigitPattern() are dropped
    };

    explicit NumeralTextInputFormatter(AppNumerals numerals, Accepts accepts = Accepts::anyText,
                                       QObject *parent = nullptr);

    AppNumerals numerals() const { return m_numerals; }
    // Applies from the next edit on; the owner reformats the current text.
    void setNumerals(AppNumerals numerals);
    Accepts accepts() const { return m_accepts; }

    // Rewrites `input` in place and moves `pos` back over dropped characters.
    // Always Acceptable: whether the number is in range is the form's check.
    State validate(QString &input, int &pos) const override;

private:
    AppNumerals m_numerals;
    Accepts m_accepts;
};

} // namespace nivora
