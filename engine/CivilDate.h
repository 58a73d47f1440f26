// Civil-date arithmetic on yyyymmdd integers: no time zone is involved, so
// no day is lost or gained at a daylight-saving change.
#pragma once

#include <cstdint>

namespace engine {

// Days since 1970-01-01 of the date yyyymmdd (proleptic Gregorian).
int64_t DaysFromCivil(int32_t ymd);
// The yyyymmdd date of a day count since 1970-01-01.
int32_t CivilFromDays(int64_t days);
// 0 = Sunday .. 6 = Saturday.
int WeekdayOf(int32_t ymd);
// The date n days after ymd.
int32_t AddDays(int32_t ymd, int32_t n);

} // namespace engine
