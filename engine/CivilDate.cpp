// Civil-date arithmetic (days-from-civil over 400-year eras).
#include "engine/CivilDate.h"

namespace engine {

int64_t DaysFromCivil(int32_t ymd)
{
    int64_t y = ymd / 10000;
    const int64_t m = (ymd / 100) % 100;
    const int64_t d = ymd % 100;
    // The year is counted from March, so a leap day comes last and shifts no other month. 20240301
    // gives era 5, yoe 24, doy 0, doe 8766 and the result 19783.
    y -= m <= 2 ? 1 : 0;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

int32_t CivilFromDays(int64_t z)
{
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    // Leap days are taken out before dividing by 365. On an era's last day, doe 146096, this gives
    // 145999 / 365 = 399; undivided leap days would give 400.
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    int64_t y = yoe + era * 400;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    const int64_t d = doy - (153 * mp + 2) / 5 + 1;
    const int64_t m = mp < 10 ? mp + 3 : mp - 9;
    y += m <= 2 ? 1 : 0;
    return static_cast<int32_t>(y * 10000 + m * 100 + d);
}

int WeekdayOf(int32_t ymd)
{
    // Days before 1970 are negative, and so is their % 7; the second + 7 and % 7 bring day -5 to
    // 6, a Saturday.
    const int64_t z = DaysFromCivil(ymd);
    // 1970-01-01 was a Thursday (4).
    return static_cast<int>(((z + 4) % 7 + 7) % 7);
}

int32_t AddDays(int32_t ymd, int32_t n)
{
    return CivilFromDays(DaysFromCivil(ymd) + n);
}

} // namespace engine
