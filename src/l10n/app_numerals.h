#pragma once

// Digits in the user's numeral system. Display texts are written with ASCII
// digits (0-9) or Arabic-Indic digits (٠-٩); typed digits of either set, and
// of the Extended Arabic-Indic set (۰-۹) that Persian and Urdu keyboards
// produce, are read back as ordinary numbers. Every digit is one UTF-16 unit in
// all three sets, so converting never changes a text's length.

#include <concepts>
#include <optional>

#include <QString>
#include <QStringView>

#include "domain/numeral_system.h"

class QRegularExpression;

namespace nivora {

class AppNumerals {
public:
    explicit AppNumerals(NumeralSystem system = NumeralSystem::arabic) : m_system(system) {}

    NumeralSystem system() const { return m_system; }

    // The text with every Arabic-Indic and Extended Arabic-Indic digit
    // replaced by the ASCII digit of the same value.
    static QString normalize(QStringView text);

    // A display text in this numeral system: normalised, then, for the
    // Indian system, every ASCII digit written as an Arabic-Indic digit.
    // Signs, decimal points, letters and the percent sign stay as they are.
    QString format(QStringView text) const;
    template <std::integral Integer>
        requires(!std::same_as<Integer, bool>)
    QString format(Integer value) const
    {
        return format(QString::number(value));
    }
    // Shortest text that reads back as the same double, with ".0" for whole
    // numbers (10 gives 10.0, 0.25 gives 0.25).
    QString format(double value) const;
    // No value gives the empty text.
    QString format(std::nullopt_t) const { return {}; }
    template <typename T>
    QString format(const std::optional<T> &value) const
    {
        return value ? format(*value) : QString();
    }

    // `value` with exactly two decimals (0.05 gives 0.05, 10 gives 10.00),
    // halves rounded away from zero, then format().
    QString formatFixed(double value) const;

    // The integer written in `text` after normalize(): surrounding white space
    // and one leading sign are accepted, anything else gives no value, as does
    // a number outside the 64-bit range.
    static std::optional<qint64> tryParseInt(QStringView text);

    // Any single digit of the three sets: [0-9٠-٩۰-۹].
    static const QRegularExpression &supportedDigitPattern();

private:
    NumeralSystem m_system;
};

} // namespace nivora
