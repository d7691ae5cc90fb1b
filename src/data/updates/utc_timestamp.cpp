/*
 * Text and microsecond counts are converted through a whole number of days from 1970-01-01 plus
 * the time within that day. Parsing matches the pattern, checks the fields, then asks
 * daysFromCivil for the day number. Formatting splits the count again and lets civilFromDays, the
 * inverse, recover the date. Both work on plain integers and share no changing state.
 */
#include "data/updates/utc_timestamp.h"

#include <cstdint>

#include <QRegularExpression>

namespace nivora {

namespace {

constexpr std::int64_t microsPerSecond = 1'000'000;
constexpr std::int64_t microsPerDay = 86'400 * microsPerSecond;
// At this limit the total is about 8.64e18 microseconds, which still fits a signed 64-bit count.
constexpr std::int64_t maxDaysFromEpoch = 100'000'000;

// Proleptic Gregorian calendar on plain integers (H. Hinnant's algorithms),
// so that six-digit years need no library support.
std::int64_t daysFromCivil(std::int64_t year, unsigned month, unsigned day)
{
    // January and February count as the end of the previous year, so a leap day is the last day of
    // its shifted year.
    year -= month <= 2;
    // Rounds down for negative years too: year -1 gives era -1 and yearOfEra 399, never a negative
    // value cast to unsigned.
    const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    const auto yearOfEra = static_cast<unsigned>(year - era * 400);
    const unsigned dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    // For 1970-01-01 the era is 4 and dayOfEra 135080, so 584388 + 135080 - 719468 gives 0.
    return era * 146097 + static_cast<std::int64_t>(dayOfEra) - 719468;
}

struct CivilDate {
    std::int64_t year;
    unsigned month;
    unsigned day;
};

CivilDate civilFromDays(std::int64_t days)
{
    days += 719468;
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const auto dayOfEra = static_cast<unsigned>(days - era * 146097);
    // Leap days are taken out before dividing: dayOfEra 1460, the leap day ending year 3, gives
    // 1459 / 365 = 3, not 4.
    const unsigned yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const unsigned shiftedMonth = (5 * dayOfYear + 2) / 153;
    const unsigned day = dayOfYear - (153 * shiftedMonth + 2) / 5 + 1;
    const unsigned month = shiftedMonth < 10 ? shiftedMonth + 3 : shiftedMonth - 9;
    return {static_cast<std::int64_t>(yearOfEra) + era * 400 + (month <= 2), month, day};
}

bool isLeapYear(std::int64_t year)
{
    return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

unsigned daysInMonth(std::int64_t year, unsigned month)
{
    static constexpr unsigned lengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && isLeapYear(year) ? 29 : lengths[month - 1];
}

const QRegularExpression &timestampPattern()
{
    // Anchoring rejects surrounding text. Without hyphens the year first takes six digits and
    // backtracks, so "20240115" splits into 2024, 01 and 15.
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(QStringLiteral(
        R"(([+-]?\d{4,6})-?(\d\d)-?(\d\d)[T ](\d\d)(?::?(\d\d)(?::?(\d\d)(?:[.,](\d+))?)?)? ?Z)")));
    return pattern;
}

QString padded(std::int64_t value, int width)
{
    return QStringLiteral("%1").arg(value, width, 10, QLatin1Char('0'));
}

} // namespace

std::optional<UtcTimestamp> parseUtcTimestamp(const QString &text)
{
    const QRegularExpressionMatch match = timestampPattern().match(text);
    if (!match.hasMatch())
        return std::nullopt;

    const std::int64_t year = match.captured(1).toLongLong();
    const unsigned month = match.captured(2).toUInt();
    const unsigned day = match.captured(3).toUInt();
    const unsigned hour = match.captured(4).toUInt();
    const unsigned minute = match.hasCaptured(5) ? match.captured(5).toUInt() : 0;
    const unsigned second = match.hasCaptured(6) ? match.captured(6).toUInt() : 0;
    std::int64_t micros = 0;
    if (match.hasCaptured(7)) {
        // Padding on the right keeps the place value: "5" becomes 500000 microseconds, and
        // "1234567" is cut to 123456.
        const QString fraction = match.captured(7).left(6).leftJustified(6, u'0');
        micros = fraction.toLongLong();
    }
    // The month is tested first because daysInMonth indexes its table with month - 1.
    if (month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month) || hour > 23 || minute > 59
        || second > 59) {
        return std::nullopt;
    }

    const std::int64_t days = daysFromCivil(year, month, day);
    if (days < -maxDaysFromEpoch || days > maxDaysFromEpoch)
        return std::nullopt;
    const std::int64_t total = days * microsPerDay + (hour * 3600 + minute * 60 + second) * microsPerSecond + micros;
    return UtcTimestamp(std::chrono::microseconds(total));
}

QString formatUtcTimestamp(UtcTimestamp timestamp)
{
    const std::int64_t total = timestamp.time_since_epoch().count();
    std::int64_t days = total / microsPerDay;
    std::int64_t ofDay = total % microsPerDay;
    // Division truncates toward zero, so times before 1970 need a borrow: -1 becomes day -1 with
    // 86399999999 microseconds, the last one of 1969-12-31.
    if (ofDay < 0) {
        ofDay += microsPerDay;
        --days;
    }
    const CivilDate date = civilFromDays(days);
    const std::int64_t seconds = ofDay / microsPerSecond;
    const std::int64_t micros = ofDay % microsPerSecond;

    QString yearText;
    // The sign is written separately and only the magnitude is padded, so year -44 becomes
    // "-000044".
    if (date.year >= 0 && date.year <= 9999)
        yearText = padded(date.year, 4);
    else
        yearText = (date.year < 0 ? u'-' : u'+') + padded(date.year < 0 ? -date.year : date.year, 6);

    QString text = yearText + u'-' + padded(date.month, 2) + u'-' + padded(date.day, 2) + u'T'
                   + padded(seconds / 3600, 2) + u':' + padded(seconds / 60 % 60, 2) + u':'
                   + padded(seconds % 60, 2) + u'.' + padded(micros / 1000, 3);
    // 1500 microseconds give ".001" and then "500"; 123000 stay at ".123".
    if (micros % 1000 != 0)
        text += padded(micros % 1000, 3);
    return text + u'Z';
}

} // namespace nivora
