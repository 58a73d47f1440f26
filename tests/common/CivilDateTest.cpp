// Civil dates: day numbers of known dates, leap and century rules, every day
// of years 1..9999 in order, weekdays, rolled months and days, date checks
// and parsing.
#include "common/CivilDate.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

using common::AddDays;
using common::CivilFromDays;
using common::DaysFromCivil;
using common::IsValidDate;
using common::ParseDate;
using common::WeekdayOf;

// Month lengths written out independently of the day-number arithmetic.
int DaysInMonth(int32_t year, int32_t month)
{
    static const int kLength[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : kLength[month - 1];
}

TEST(CivilDate, KnownDayNumbers)
{
    struct SCase {
        int32_t date;
        int64_t days;
    };
    const SCase cases[] = {
        {19700101, 0},       {19691231, -1},       {20000301, 11017},   {19000101, -25567},
        {99991231, 2932896}, {10101, -719162},     {16000229, -135081}, {20240229, 19782},
        {15821015, -141427}, {20380119, 24855},
    };
    for (const SCase& c : cases) {
        EXPECT_EQ(DaysFromCivil(c.date), c.days) << c.date;
        EXPECT_EQ(DaysFromCivil(c.date / 10000, c.date / 100 % 100, c.date % 100), c.days) << c.date;
        EXPECT_EQ(CivilFromDays(c.days), c.date) << c.date;
    }
}

TEST(CivilDate, LeapYearsFollowTheCenturyRules)
{
    struct SCase {
        int32_t year;
        bool leap;
    };
    const SCase cases[] = {
        {2024, true},  {2023, false}, {1996, true}, {1900, false}, {2000, true},
        {2100, false}, {2400, true},  {1600, true}, {1700, false}, {9996, true},
    };
    for (const SCase& c : cases) {
        const int32_t leapDay = c.year * 10000 + 229;
        EXPECT_EQ(CivilFromDays(DaysFromCivil(leapDay)) == leapDay, c.leap) << c.year;
        if (c.year >= 1900) {
            EXPECT_EQ(IsValidDate(leapDay), c.leap) << c.year;
        }
        EXPECT_EQ(DaysFromCivil(c.year, 3, 1) - DaysFromCivil(c.year, 2, 1), c.leap ? 29 : 28) << c.year;
        EXPECT_EQ(DaysFromCivil(c.year + 1, 1, 1) - DaysFromCivil(c.year, 1, 1), c.leap ? 366 : 365)
            << c.year;
        EXPECT_EQ(AddDays(c.year * 10000 + 228, 1), c.year * 10000 + (c.leap ? 229 : 301)) << c.year;
    }
}

TEST(CivilDate, EveryDayFromYearOneToNineThousandNineHundredNinetyNine)
{
    // Walks the day numbers and checks each date is the calendar successor of
    // the one before, so era and century boundaries are all crossed.
    const int64_t first = DaysFromCivil(10101);
    const int64_t last = DaysFromCivil(99991231);
    int32_t year = 1, month = 1, day = 1;
    int weekday = WeekdayOf(10101);
    ASSERT_EQ(weekday, 1);
    for (int64_t z = first; z <= last; ++z) {
        const int32_t expected = year * 10000 + month * 100 + day;
        const int32_t date = CivilFromDays(z);
        if (date != expected) {
            FAIL() << "day " << z << " gave " << date << ", expected " << expected;
        }
        if (DaysFromCivil(date) != z) {
            FAIL() << date << " gave day " << DaysFromCivil(date) << ", expected " << z;
        }
        if (WeekdayOf(date) != weekday) {
            FAIL() << date << " weekday " << WeekdayOf(date) << ", expected " << weekday;
        }
        weekday = (weekday + 1) % 7;
        if (++day > DaysInMonth(year, month)) {
            day = 1;
            if (++month > 12) {
                month = 1;
                ++year;
            }
        }
    }
    EXPECT_EQ(year, 10000);
}

TEST(CivilDate, Weekdays)
{
    struct SCase {
        int32_t date;
        int weekday;
    };
    const SCase cases[] = {
        {19700101, 4}, {20150105, 1}, {20000101, 6}, {19000101, 1}, {19691228, 0},
        {20240229, 4}, {16000301, 3}, {99991231, 5}, {10101, 1},    {20240106, 6},
    };
    for (const SCase& c : cases) {
        EXPECT_EQ(WeekdayOf(c.date), c.weekday) << c.date;
    }
}

TEST(CivilDate, MonthsAndDaysOutOfRangeRollOver)
{
    struct SCase {
        int64_t y, m, d;
        int32_t date;
    };
    const SCase cases[] = {
        {2024, 13, 1, 20250101},  {2024, 14, 0, 20250131},  {2024, 25, 1, 20260101},
        {2024, 0, 1, 20231201},   {2024, -11, 1, 20230101}, {2024, -12, 1, 20221201},
        {2024, -13, 15, 20221115}, {2024, -10, 1, 20230201}, {2024, -22, 3, 20220203},
        {2024, 2, 30, 20240301},  {2023, 2, 29, 20230301},
        {2024, 3, 0, 20240229},   {2023, 3, 0, 20230228},   {2024, 1, -30, 20231201},
        {2024, 12, 32, 20250101}, {2024, 1, 366, 20241231}, {2000, 24, 60, 20020129},
    };
    for (const SCase& c : cases) {
        EXPECT_EQ(CivilFromDays(DaysFromCivil(c.y, c.m, c.d)), c.date)
            << c.y << "-" << c.m << "-" << c.d;
    }
    // The yyyymmdd form rolls the same way.
    EXPECT_EQ(DaysFromCivil(20240231), DaysFromCivil(20240302));
    EXPECT_EQ(DaysFromCivil(20241301), DaysFromCivil(20250101));
    EXPECT_EQ(DaysFromCivil(20240100), DaysFromCivil(20231231));
}

TEST(CivilDate, AddsDays)
{
    struct SCase {
        int32_t from, n, to;
    };
    const SCase cases[] = {
        {20240228, 1, 20240229},   {20240229, 1, 20240301},  {20000229, 1, 20000301},  {20231231, 1, 20240101},
        {20240301, -1, 20240229},  {19000228, 1, 19000301},  {20000228, 1, 20000229},
        {20240101, 366, 20250101}, {20250101, -365, 20240102}, {20240615, 0, 20240615},
        {19700101, -1, 19691231},  {20240131, 30, 20240301}, {99991231, -2932896, 19700101},
    };
    for (const SCase& c : cases) {
        EXPECT_EQ(AddDays(c.from, c.n), c.to) << c.from << " + " << c.n;
    }
}

TEST(CivilDate, ValidDates)
{
    struct SCase {
        int32_t date;
        bool valid;
    };
    const SCase cases[] = {
        {19000101, true},  {99991231, true},  {20240229, true},   {20241231, true},
        {18991231, false}, {100000101, false}, {0, false},        {-20240101, false},
        {20241301, false}, {20240001, false}, {20240100, false},  {20240431, false},
        {20240230, false}, {20230229, false}, {19000229, false},  {20240132, false},
    };
    for (const SCase& c : cases) {
        EXPECT_EQ(IsValidDate(c.date), c.valid) << c.date;
    }
}

TEST(CivilDate, ParsesAndRejects)
{
    struct SCase {
        const char* text;
        bool ok;
        int32_t date;
    };
    const SCase cases[] = {
        {"20150105", true, 20150105}, {"2015-01-05", true, 20150105}, {"20240229", true, 20240229},
        {"19000101", true, 19000101}, {"9999-12-31", true, 99991231},
        {"20230229", false, 0},       {"20151301", false, 0},         {"2015015", false, 0},
        {"2015-1-05", false, 0},      {"abcdefgh", false, 0},         {"", false, 0},
        {"2024-02-30", false, 0},     {"2024/01/05", false, 0},       {"20240105 ", false, 0},
        {" 2024010", false, 0},       {"+2024010", false, 0},         {"-2024010", false, 0},
        {"2024-01-0x", false, 0},     {"18991231", false, 0},         {"202401-05", false, 0},
        {"2024-0105-", false, 0},     {"2024--0105", false, 0},       {"00000000", false, 0},
    };
    for (const SCase& c : cases) {
        int32_t out = -7;
        EXPECT_EQ(ParseDate(c.text, out), c.ok) << '"' << c.text << '"';
        EXPECT_EQ(out, c.ok ? c.date : -7) << '"' << c.text << '"';
    }
    // A string_view need not end at the date.
    const std::string longer = "20240105tail";
    int32_t out = 0;
    EXPECT_TRUE(ParseDate(std::string_view(longer).substr(0, 8), out));
    EXPECT_EQ(out, 20240105);
}

} // namespace

// SOURCE_DATE_EPOCH fixes "today" (in UTC) for reproducible pictures; text
// that is no count of seconds is ignored.
TEST(CivilDate, TodayFollowsSourceDateEpoch)
{
    const char* saved = std::getenv("SOURCE_DATE_EPOCH");
    const std::string keep = saved != nullptr ? saved : "";
    struct SCase {
        const char* epoch;
        int32_t expected; // 0: the clock's day
    };
    const SCase cases[] = {
        {"0", 19700101},       {"1735689599", 20241231}, {"1735689600", 20250101},
        {"not a number", 0},   {"-5", 0},                {"", 0},
    };
    for (const SCase& c : cases) {
        setenv("SOURCE_DATE_EPOCH", c.epoch, 1);
        const int32_t today = common::TodayYmd();
        if (c.expected != 0) {
            EXPECT_EQ(today, c.expected) << c.epoch;
        } else {
            EXPECT_TRUE(common::IsValidDate(today) && today >= 20240101) << c.epoch << " gave " << today;
        }
    }
    if (saved != nullptr)
        setenv("SOURCE_DATE_EPOCH", keep.c_str(), 1);
    else
        unsetenv("SOURCE_DATE_EPOCH");
}
