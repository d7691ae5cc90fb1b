/*
 * Converts between microsecond UTC time points and ISO 8601 text. Parsing moves a cursor left to
 * right over the text: a reading step that fails leaves the position where it was, so optional
 * parts can be tried in turn, while a failed required part ends the parse with nullopt. The parts
 * are range-checked before they are added up into one time point. Formatting splits the time point
 * into a day and the time within it.
 */
#include "engine/utc_time.h"

#include <cctype>
#include <cstdio>

namespace nivora {

namespace {

using namespace std::chrono;

// Holds a view, not a copy, so the text must outlive the cursor.
class Cursor {
public:
    explicit Cursor(std::string_view text) : m_text(text) {}

    bool atEnd() const { return m_pos == m_text.size(); }
    // The NUL returned at the end matches no character the parser asks for and is no digit, so
    // callers need no end check of their own.
    char peek() const { return atEnd() ? '\0' : m_text[m_pos]; }
    bool take(char c)
    {
        if (peek() != c)
            return false;
        ++m_pos;
        return true;
    }
    // Exactly `count` decimal digits.
    std::optional<int> digits(int count)
    {
        // Checked before the loop, which indexes the text directly; a short text fails here
        // instead of being read past its end.
        if (m_pos + count > m_text.size())
            return std::nullopt;
        int value = 0;
        for (int i = 0; i < count; ++i) {
            const char c = m_text[m_pos + i];
            // isdigit is undefined for negative values, which bytes above 0x7F give where char is
            // signed; hence the cast.
            if (!std::isdigit(static_cast<unsigned char>(c)))
                return std::nullopt;
            value = value * 10 + (c - '0');
        }
        m_pos += count;
        return value;
    }
    // One or more digits of a fraction, scaled to microseconds (extra digits
    // beyond the sixth are dropped).
    std::optional<int> fractionMicros()
    {
        int value = 0;
        int seen = 0;
        while (std::isdigit(static_cast<unsigned char>(peek()))) {
            // Later digits are still consumed but no longer added, so the value stays below
            // 1,000,000 and cannot overflow however long the fraction is.
            if (seen < 6)
                value = value * 10 + (peek() - '0');
            ++seen;
            ++m_pos;
        }
        if (seen == 0)
            return std::nullopt;
        // Fewer than six digits are padded on the right: ".5" gives 5, then 500000.
        for (int i = seen; i < 6; ++i)
            value *= 10;
        return value;
    }

private:
    std::string_view m_text;
    std::size_t m_pos = 0;
};

} // namespace

UtcTime currentUtcTime()
{
    return time_point_cast<microseconds>(system_clock::now());
}

std::string formatUtcTime(UtcTime time)
{
    // floor rounds towards the past, so the time within the day is never negative, even before
    // 1970: one microsecond before the epoch gives 1969-12-31 and 23:59:59.999999.
    const auto day = floor<days>(time);
    const year_month_day date{day};
    const hh_mm_ss<microseconds> clock{time - day};
    const auto micros = clock.subseconds().count();
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, "%04d-%02u-%02uT%02d:%02d:%02d.%03d", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                  static_cast<int>(clock.hours().count()), static_cast<int>(clock.minutes().count()),
                  static_cast<int>(clock.seconds().count()), static_cast<int>(micros / 1000));
    std::string text = buffer;
    // 123456 microseconds print as "123" above and gain "456" here; 123000 stay "123".
    if (micros % 1000 != 0) {
        std::snprintf(buffer, sizeof buffer, "%03d", static_cast<int>(micros % 1000));
        text += buffer;
    }
    return text + "Z";
}

std::optional<UtcTime> parseUtcTime(std::string_view text)
{
    Cursor in(text);
    const auto y = in.digits(4);
    if (!y || !in.take('-'))
        return std::nullopt;
    const auto mo = in.digits(2);
    if (!mo || !in.take('-'))
        return std::nullopt;
    const auto d = in.digits(2);
    if (!d)
        return std::nullopt;
    const year_month_day date{year{*y}, month{static_cast<unsigned>(*mo)}, day{static_cast<unsigned>(*d)}};
    // Two digits admit month 13 or 30 February; the calendar check turns them away.
    if (!date.ok())
        return std::nullopt;

    int hour = 0, minute = 0, second = 0, micros = 0;
    int offsetMinutes = 0;
    if (in.take('T') || in.take(' ')) {
        const auto h = in.digits(2);
        if (!h || !in.take(':'))
            return std::nullopt;
        const auto mi = in.digits(2);
        if (!mi)
            return std::nullopt;
        hour = *h;
        minute = *mi;
        if (in.take(':')) {
            const auto s = in.digits(2);
            if (!s)
                return std::nullopt;
            second = *s;
            if (in.take('.') || in.take(',')) {
                const auto fraction = in.fractionMicros();
                if (!fraction)
                    return std::nullopt;
                micros = *fraction;
            }
        }
        // Neither 24:00 nor a leap second (:60) is accepted.
        if (hour > 23 || minute > 59 || second > 59)
            return std::nullopt;
        if (in.take('Z') || in.take('z')) {
        } else if (in.peek() == '+' || in.peek() == '-') {
            // The comma expression is there to consume the plus sign; peek has already shown that
            // one of the two signs is next.
            const int sign = in.take('-') ? -1 : (in.take('+'), 1);
            const auto oh = in.digits(2);
            if (!oh)
                return std::nullopt;
            int om = 0;
            if (!in.atEnd()) {
                // The result is ignored because the colon is optional: "+05:30" and "+0530" read
                // alike, but "+05:" fails for want of minutes.
                in.take(':');
                const auto parsed = in.digits(2);
                if (!parsed)
                    return std::nullopt;
                om = *parsed;
            }
            if (*oh > 23 || om > 59)
                return std::nullopt;
            offsetMinutes = sign * (*oh * 60 + om);
        }
    }
    // Also rejects whatever follows a bare date other than a time.
    if (!in.atEnd())
        return std::nullopt;

    // The text gives local time, so the offset is subtracted: 09:00+05:30 has an offset of 330
    // minutes and becomes 03:30 UTC.
    return UtcTime(sys_days(date)) + hours(hour) + minutes(minute) + seconds(second) + microseconds(micros)
        - minutes(offsetMinutes);
}

} // namespace nivora
