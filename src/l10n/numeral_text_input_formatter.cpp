/*
 * Rewrites the edited text in place: an optional filter first drops characters that are not
 * digits, then the rest is converted to the chosen numeral system.
 */
#include "l10n/numeral_text_input_formatter.h"

#include <QRegularExpression>

namespace nivora {
namespace {

bool isSupportedDigit(QChar c)
{
    return AppNumerals::supportedDigitPattern().match(QStringView(&c, 1)).hasMatch();
}

} // namespace

NumeralTextInputFormatter::NumeralTextInputFormatter(AppNumerals numerals, Accepts accepts, QObject *parent)
    : QValidator(parent), m_numerals(numerals), m_accepts(accepts)
{
}

void NumeralTextInputFormatter::setNumerals(AppNumerals numerals)
{
    // Setting the same system again emits no changed() signal.
    if (numerals.system() == m_numerals.system())
        return;
    m_numerals = numerals;
    emit changed();
}

QValidator::State NumeralTextInputFormatter::validate(QString &input, int &pos) const
{
    if (m_accepts == Accepts::digitsOnly) {
        QString digits;
        digits.reserve(input.size());
        int droppedBeforeCursor = 0;
        for (qsizetype i = 0; i < input.size(); ++i) {
            // Digits of all three sets are kept here and converted below.
            if (isSupportedDigit(input[i]))
                digits += input[i];
            else if (i < pos)
                ++droppedBeforeCursor;
        }
        if (digits.size() != input.size()) {
            input = digits;
            // Only characters dropped before the cursor move it: "a1b2" with pos 3 becomes "12"
            // with pos 1.
            pos -= droppedBeforeCursor;
        }
    }
    const QString formatted = m_numerals.format(input);
    if (formatted != input)
        input = formatted;
    return Acceptable;
}

} // namespace nivora
