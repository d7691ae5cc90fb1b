/*
 * Checks that times are written as UTC text with three or six fractional digits, that such text
 * and common ISO forms read back to the same instant, and that invalid text gives no value.
 */
#include <gtest/gtest.h>

#include "engine/utc_time.h"

using namespace nivora;
using namespace std::chrono;

TEST(UtcTime, WritesMillisecondsAndMicrosecondsOnlyWhenPresent)
{
    const UtcTime base = sys_days(year{2026} / 12 / 14) + hours(9) + minutes(0) + seconds(43);
    EXPECT_EQ(formatUtcTime(base), "2026-12-14T09:00:43.000Z");
    EXPECT_EQ(formatUtcTime(base + milliseconds(123)), "2026-12-14T09:00:43.123Z");
    EXPECT_EQ(formatUtcTime(base + microseconds(123456)), "2026-12-14T09:00:43.123456Z");
}

TEST(UtcTime, ParsesWhatItWritesAndCommonIsoForms)
{
    const UtcTime time = sys_days(year{2026} / 12 / 14) + hours(9) + minutes(0) + seconds(43) + microseconds(123456);
    EXPECT_EQ(parseUtcTime(formatUtcTime(time)), time);
    // 11:00 at two hours ahead of UTC is 09:00 UTC.
    EXPECT_EQ(parseUtcTime("2026-12-14T11:00:43.123456+02:00"), time);
    EXPECT_EQ(parseUtcTime("2026-12-14"), UtcTime(sys_days(year{2026} / 12 / 14)));
    EXPECT_EQ(parseUtcTime("2026-12-14 09:00"), UtcTime(sys_days(year{2026} / 12 / 14) + hours(9)));
}

TEST(UtcTime, RefusesTextThatIsNoDate)
{
    // Impossible days and hours, trailing text and single-digit months are refused, not corrected.
    for (const char *text : {"", "yesterday", "2026-02-30", "2026-12-14T25:00:00Z", "2026-12-14T09:00:00Zjunk",
                             "2026-1-4"})
        EXPECT_FALSE(parseUtcTime(text).has_value()) << text;
}
