// Day-number arithmetic on the proleptic Gregorian calendar.
#include "terminal/generate/CivilDate.h"

#include <charconv>
#include <string>

namespace terminal {

// Converts between yyyymmdd integers and day counts, and tests dates with the same arithmetic.
// Years are counted from March, so the leap day falls at the end, and are grouped into 400-year
// eras of 146097 days. DateFromDays inverts DaysFromDate, and the validity test depends on that
// inverse; text is accepted once its digits pass this test.
int64_t DaysFromDate(int32_t yyyymmdd)
{
    int64_t y = yyyymmdd / 10000;
    const int64_t m = (yyyymmdd / 100) % 100;
    const int64_t d = yyyymmdd % 100;
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

int32_t DateFromDays(int64_t days)
{
    days += 719468;
    const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const int64_t doe = days - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    int64_t y = yoe + era * 400;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    const int64_t d = doy - (153 * mp + 2) / 5 + 1;
    const int64_t m = mp < 10 ? mp + 3 : mp - 9;
    y += m <= 2;
    return int32_t(y * 10000 + m * 100 + d);
}

int WeekdayOf(int32_t yyyymmdd)
{
    const int64_t days = DaysFromDate(yyyymmdd);
    // The remainder lies between -6 and 6, so adding 11 keeps the sum positive: day -1 gives 10 %
    // 7 = 3, a Wednesday.
    return int(((days % 7) + 11) % 7); // 1970-01-01 was a Thursday
}

bool IsValidDate(int32_t yyyymmdd)
{
    if (yyyymmdd < 19000101 || yyyymmdd > 99991231)
        return false;
    // An impossible date comes back changed: 20230230 runs on into March and returns as 20230302.
    return DateFromDays(DaysFromDate(yyyymmdd)) == yyyymmdd;
}

bool ParseDate(std::string_view text, int32_t& out)
{
    std::string digits;
    if (text.size() == 10 && text[4] == '-' && text[7] == '-') {
        digits = std::string(text.substr(0, 4)) + std::string(text.substr(5, 2)) +
                 std::string(text.substr(8, 2));
    } else if (text.size() == 8) {
        digits = std::string(text);
    } else {
        return false;
    }
    int32_t value = 0;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // A stray character stops the parse before the end. On failure out keeps its old value.
    if (ec != std::errc() || end != digits.data() + digits.size() || !IsValidDate(value))
        return false;
    out = value;
    return true;
}

} // namespace terminal
