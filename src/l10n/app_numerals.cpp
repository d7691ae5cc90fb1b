/*
 * Writes numbers in ASCII or Arabic-Indic digits and reads integers written in either, or in
 * extended Arabic-Indic digits. A double first becomes ASCII text through to_chars, which ignores
 * the locale; the text overload of format then converts the digits alone, leaving signs, points,
 * exponents and words as they are. Parsing starts from the same normalize step.
 */
#include "l10n/app_numerals.h"

#include <charconv>
#include <cmath>
#include <limits>

#include <QRegularExpression>

namespace nivora {
namespace {

constexpr char16_t kArabicIndicZero = u'\u0660';
constexpr char16_t kExtendedArabicIndicZero = u'\u06F0';

// to_chars writes no terminating NUL, so the end has to be passed explicitly.
QString fromAscii(const char *first, const char *last)
{
    return QString::fromLatin1(first, static_cast<qsizetype>(last - first));
}

QString nonFiniteText(double value)
{
    if (std::isnan(value))
        return QStringLiteral("NaN");
    return value < 0 ? QStringLiteral("-Infinity") : QStringLiteral("Infinity");
}

// The shortest round-trip text; plain decimal notation from 1e-6 up to 1e21,
// exponent notation ("1e+21", "1e-7") outside.
QString shortestText(double value)
{
    // Large enough that the result needs no error check: plain notation has at most 21 integer
    // digits here, or 22 decimals for the smallest values.
    char buffer[64];
    const double magnitude = std::fabs(value);
    // Zero lies below 1e-6 and would otherwise come out in exponent notation.
    const bool plain = magnitude == 0 || (magnitude >= 1e-6 && magnitude < 1e21);
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value,
                                      plain ? std::chars_format::fixed : std::chars_format::scientific);
    QString text = fromAscii(buffer, result.ptr);
    if (plain) {
        // Whole numbers keep a decimal: 5 becomes "5.0".
        if (!text.contains(u'.'))
            text += QStringLiteral(".0");
        return text;
    }
    // to_chars pads the exponent to two digits ("1e-07"); drop the padding.
    const qsizetype exponent = text.indexOf(u'e') + 2;
    // The index starts past the "e" and the sign; the bound keeps the last digit in place.
    while (exponent < text.size() - 1 && text[exponent] == u'0')
        text.remove(exponent, 1);
    return text;
}

} // namespace

QString AppNumerals::normalize(QStringView text)
{
    QString normalized = text.toString();
    for (QChar &c : normalized) {
        const char16_t unit = c.unicode();
        if (unit >= kArabicIndicZero && unit <= kArabicIndicZero + 9)
            c = QChar(u'0' + (unit - kArabicIndicZero));
        else if (unit >= kExtendedArabicIndicZero && unit <= kExtendedArabicIndicZero + 9)
            c = QChar(u'0' + (unit - kExtendedArabicIndicZero));
    }
    return normalized;
}

QString AppNumerals::format(QStringView text) const
{
    // Normalising first gives mixed input a single digit set: under the indian system both "5" and
    // U+06F5 end as U+0665.
    QString formatted = normalize(text);
    if (m_system == NumeralSystem::indian) {
        for (QChar &c : formatted) {
            if (c >= u'0' && c <= u'9')
                c = QChar(kArabicIndicZero + (c.unicode() - u'0'));
        }
    }
    return formatted;
}

QString AppNumerals::format(double value) const
{
    return format(std::isfinite(value) ? shortestText(value) : nonFiniteText(value));
}

QString AppNumerals::formatFixed(double value) const
{
    if (!std::isfinite(value))
        return format(nonFiniteText(value));
    // A double lies exactly halfway between two hundredths only when it is an
    // odd multiple of 1/8 (0.125, 0.375, ...). to_chars rounds such a tie to
    // even; nudge it one step away from zero so that it rounds away instead.
    const double eighths = value * 8;
    // 0.125 gives 1, an odd whole number, and is nudged to print "0.13"; 0.25 gives 2 and stays.
    // The finite check matters for huge values: infinity equals its own floor and its fmod is NaN,
    // so they would be nudged too, and the largest double would become infinity.
    if (std::isfinite(eighths) && std::floor(eighths) == eighths && std::fmod(eighths, 2.0) != 0)
        value = std::nextafter(value, std::copysign(std::numeric_limits<double>::infinity(), value));
    // The largest double has 309 integer digits; sign, point and two decimals bring it to 313
    // characters.
    char buffer[400];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 2);
    return format(fromAscii(buffer, result.ptr));
}

std::optional<qint64> AppNumerals::tryParseInt(QStringView text)
{
    const QString trimmed = normalize(text).trimmed();
    qsizetype digitsStart = 0;
    if (!trimmed.isEmpty() && (trimmed[0] == u'+' || trimmed[0] == u'-'))
        digitsStart = 1;
    // Catches both an empty text and a lone sign.
    if (digitsStart == trimmed.size())
        return std::nullopt;
    // Leaves toLongLong nothing but an optional sign and digits, so "1e3", "1,000" and "- 5" fail
    // here.
    for (qsizetype i = digitsStart; i < trimmed.size(); ++i) {
        if (trimmed[i] < u'0' || trimmed[i] > u'9')
            return std::nullopt;
    }
    bool ok = false;
    const qint64 value = trimmed.toLongLong(&ok, 10);
    // With the form already checked, ok is false only when the number is out of range, such as
    // 9223372036854775808.
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

// Matches one digit from the same three sets that normalize understands; a set added to one
// belongs in the other. The pattern is built once and shared.
const QRegularExpression &AppNumerals::supportedDigitPattern()
{
    static const QRegularExpression pattern(QStringLiteral("[0-9\u0660-\u0669\u06F0-\u06F9]"));
    return pattern;
}

} // namespace nivora
