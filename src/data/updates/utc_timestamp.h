#pragma once

#include <chrono>
#include <optional>

#include <QString>

namespace nivora {

// A point in time in UTC with microsecond resolution.
using UtcTimestamp = std::chrono::sys_time<std::chrono::microseconds>;

// Reads an ISO 8601 date-time that ends in "Z": YYYY-MM-DD (optional sign,
// four to six year digits, hyphens optional), "T" or a blank, the hour, then
// optionally minutes, seconds and a fraction after "." or "," (colons
// optional), then "Z", optionally after a blank. Fraction digits beyond the
// microsecond are dropped. Out-of-range fields (month 13, hour 24, 30
// February) and dates beyond 100,000,000 days from 1970 give nothing.
std::optional<UtcTimestamp> parseUtcTimestamp(const QString &text);

// "YYYY-MM-DDTHH:MM:SS.mmmZ", with six fraction digits when the microseconds
// are not zero; years outside 0..9999 are written with a sign and six digits.
// parseUtcTimestamp() reads back every text this writes.
QString formatUtcTimestamp(UtcTimestamp timestamp);

} // namespace nivora
