// Civil-date arithmetic on the proleptic Gregorian calendar: yyyymmdd integers,
// day numbers counted from 1970-01-01, weekdays and date parsing. No time zone
// is involved, so no day is lost or gained at a daylight-saving change.
#pragma once

#include <cstdint>
#include <string_view>

namespace common {

// Days since 1970-01-01 of year y, month m, day d. Months and days out of
// range roll over as a calendar would: month 13 is January of the next year,
// month 0 December of the year before, day 0 the last day of the month before.
int64_t DaysFromCivil(int64_t y, int64_t m, int64_t d);
// Days since 1970-01-01 of the date yyyymmdd, rolling over like the form above.
int64_t DaysFromCivil(int32_t yyyymmdd);
// The yyyymmdd date of a day count since 1970-01-01.
int32_t CivilFromDays(int64_t days);
// 0 = Sunday .. 6 = Saturday.
int WeekdayOf(int32_t yyyymmdd);
// The date n days after yyyymmdd (before it for a negative n).
int32_t AddDays(int32_t yyyymmdd, int32_t n);
// The date n calendar months after yyyymmdd, the day cut to that month's
// last (20160131 + 1 month is 20160229).
int32_t AddMonths(int32_t yyyymmdd, int32_t n);
// True for a real calendar date between 1900-01-01 and 9999-12-31.
bool IsValidDate(int32_t yyyymmdd);
// Parses "yyyymmdd" or "yyyy-mm-dd"; false, with out untouched, when the text
// is not a valid date.
bool ParseDate(std::string_view text, int32_t& out);

// Today as yyyymmdd in local time; when SOURCE_DATE_EPOCH is set (seconds
// since 1970, the reproducible-builds convention) that day in UTC instead,
// so that pictures and examples made on any day show the same dates.
int32_t TodayYmd();

} // namespace common
