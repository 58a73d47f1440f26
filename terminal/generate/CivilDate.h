// Civil dates as yyyymmdd integers and as day numbers, for building calendars
// and checking dates read from the command line or from files.
#pragma once

#include <cstdint>
#include <string_view>

namespace terminal {

// Days since 1970-01-01 of a valid yyyymmdd date.
int64_t DaysFromDate(int32_t yyyymmdd);
int32_t DateFromDays(int64_t days);
// 0 = Sunday .. 6 = Saturday.
int WeekdayOf(int32_t yyyymmdd);
// True for a real calendar date between 1900-01-01 and 9999-12-31.
bool IsValidDate(int32_t yyyymmdd);
// Parses "yyyymmdd" or "yyyy-mm-dd"; false when it is not a valid date.
bool ParseDate(std::string_view text, int32_t& out);

} // namespace terminal
