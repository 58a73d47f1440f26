// Day numbers over 400-year eras of 146097 days, so every step is exact
// integer arithmetic and negative day counts need no special case.
#include "common/CivilDate.h"

#include <cstdlib>
#include <ctime>

namespace common {

namespace {

constexpr int64_t kDaysTo1970 = 719468; // from 0000-03-01 to 1970-01-01

// Floor division, so rolled months below 1 land in the year before.
int64_t FloorDiv(int64_t a, int64_t b)
{
    return a / b - (a % b != 0 && (a < 0) != (b < 0) ? 1 : 0);
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

} // namespace

int64_t DaysFromCivil(int64_t y, int64_t m, int64_t d)
{
    const int64_t yearShift = FloorDiv(m - 1, 12);
    y += yearShift;
    m -= yearShift * 12;
    // Years start on 1 March, so the leap day is the last day of a year.
    y -= m <= 2 ? 1 : 0;
    const int64_t era = FloorDiv(y, 400);
    const int64_t yoe = y - era * 400;
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - kDaysTo1970;
}

int64_t DaysFromCivil(int32_t yyyymmdd)
{
    return DaysFromCivil(yyyymmdd / 10000, (yyyymmdd / 100) % 100, yyyymmdd % 100);
}

int32_t CivilFromDays(int64_t days)
{
    const int64_t z = days + kDaysTo1970;
    const int64_t era = FloorDiv(z, 146097);
    const int64_t doe = z - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    const int64_t d = doy - (153 * mp + 2) / 5 + 1;
    const int64_t m = mp < 10 ? mp + 3 : mp - 9;
    const int64_t y = yoe + era * 400 + (m <= 2 ? 1 : 0);
    return static_cast<int32_t>(y * 10000 + m * 100 + d);
}

int WeekdayOf(int32_t yyyymmdd)
{
    // 1970-01-01 was a Thursday (4).
    const int64_t z = DaysFromCivil(yyyymmdd) + 4;
    return static_cast<int>(z - FloorDiv(z, 7) * 7);
}

int32_t AddDays(int32_t yyyymmdd, int32_t n)
{
    return CivilFromDays(DaysFromCivil(yyyymmdd) + n);
}

int32_t AddMonths(int32_t yyyymmdd, int32_t n)
{
    int32_t y = yyyymmdd / 10000, m = yyyymmdd / 100 % 100, d = yyyymmdd % 100;
    const int32_t total = y * 12 + (m - 1) + n;
    y = total / 12;
    m = total % 12 + 1;
    while (d > 28 && !IsValidDate(y * 10000 + m * 100 + d))
        --d;
    return y * 10000 + m * 100 + d;
}

bool IsValidDate(int32_t yyyymmdd)
{
    if (yyyymmdd < 19000101 || yyyymmdd > 99991231)
        return false;
    return CivilFromDays(DaysFromCivil(yyyymmdd)) == yyyymmdd;
}

bool ParseDate(std::string_view text, int32_t& out)
{
    const bool dashed = text.size() == 10 && text[4] == '-' && text[7] == '-';
    if (!dashed && text.size() != 8)
        return false;
    int32_t value = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (dashed && (i == 4 || i == 7))
            continue;
        if (!IsDigit(text[i]))
            return false;
        value = value * 10 + (text[i] - '0');
    }
    if (!IsValidDate(value))
        return false;
    out = value;
    return true;
}

int32_t TodayYmd()
{
    if (const char* fixed = std::getenv("SOURCE_DATE_EPOCH"); fixed != nullptr && *fixed != '\0') {
        char* end = nullptr;
        const long long seconds = std::strtoll(fixed, &end, 10);
        if (end != nullptr && *end == '\0' && seconds >= 0)
            return CivilFromDays(seconds / 86400);
    }
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return (local.tm_year + 1900) * 10000 + (local.tm_mon + 1) * 100 + local.tm_mday;
}

} // namespace common
