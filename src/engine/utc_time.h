#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace nivora {

using UtcTime = std::chrono::sys_time<std::chrono::microseconds>;

UtcTime currentUtcTime();

// ISO 8601 extended form with milliseconds, the microseconds only when they
// are not zero, and a trailing "Z": 2026-12-14T09:00:43.123Z.
std::string formatUtcTime(UtcTime time);

// Reads an ISO 8601 date or date-time: "YYYY-MM-DD", optionally followed by
// "T" or a space, "HH:MM", optional ":SS" and fraction, and an optional zone
// ("Z", "+HH:MM", "+HHMM", "+HH"). A time without a zone is taken as UTC.
// Returns nothing for any other text or an impossible date.
std::optional<UtcTime> parseUtcTime(std::string_view text);

} // namespace nivora
