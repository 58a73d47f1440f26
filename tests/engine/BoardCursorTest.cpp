// The runs of a day series along a calendar and the cursor that walks them:
// each calendar position answers the bar a search of the series' dates finds
// on that day (or none), in whatever order the positions are asked.
#include "engine/BoardCursor.h"
#include "engine/CalendarRuns.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <numeric>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace std::chrono;

int32_t DateOf(sys_days day)
{
    const year_month_day ymd{day};
    return static_cast<int32_t>(int(ymd.year()) * 10000 + static_cast<int>(unsigned(ymd.month())) * 100 +
                                static_cast<int>(unsigned(ymd.day())));
}

bool Weekend(sys_days day)
{
    const weekday w{day};
    return w == Saturday || w == Sunday;
}

// Every date of count days from 2024-01-01 (a Monday), weekends included.
std::vector<sys_days> AllDays(int count)
{
    std::vector<sys_days> days;
    const sys_days first = year_month_day{year{2024}, January, day{1}};
    for (int i = 0; i < count; ++i)
        days.push_back(first + std::chrono::days{i});
    return days;
}

// The weekdays among days: the calendar.
std::vector<int32_t> CalendarOf(const std::vector<sys_days>& days)
{
    std::vector<int32_t> out;
    for (sys_days d : days)
        if (!Weekend(d))
            out.push_back(DateOf(d));
    return out;
}

// The bar of series dated calendar[t], or -1: what the cursor must answer.
std::vector<int32_t> Reference(const std::vector<int32_t>& series, const std::vector<int32_t>& calendar)
{
    std::vector<int32_t> bars;
    for (int32_t date : calendar) {
        const auto found = std::find(series.begin(), series.end(), date);
        bars.push_back(found == series.end() ? -1 : static_cast<int32_t>(found - series.begin()));
    }
    return bars;
}

SCalendarRuns RunsOf(const std::vector<int32_t>& series, const std::vector<int32_t>& calendar)
{
    return SCalendarRuns::Of(SDateArray{series.data(), static_cast<int32_t>(series.size())},
                             SDateArray{calendar.data(), static_cast<int32_t>(calendar.size())});
}

// The runs are ordered, apart, not empty, and name exactly the reference's
// bars (positions between them have none).
void ExpectRunsMatch(const SCalendarRuns& runs, const std::vector<int32_t>& series,
                     const std::vector<int32_t>& calendar, const std::string& what)
{
    SCOPED_TRACE(what);
    EXPECT_EQ(runs.calendar, calendar.data());
    std::vector<int32_t> bars(calendar.size(), -1);
    int32_t previousEnd = 0;
    for (const SCalendarRun& run : runs.runs) {
        ASSERT_LE(previousEnd, run.begin);
        ASSERT_LT(run.begin, run.end);
        ASSERT_LE(run.end, static_cast<int32_t>(calendar.size()));
        for (int32_t t = run.begin; t < run.end; ++t)
            bars[static_cast<std::size_t>(t)] = t + run.offset;
        previousEnd = run.end;
    }
    EXPECT_EQ(bars, Reference(series, calendar));
}

// Asks one cursor (attached once) for every position of order in turn.
void ExpectCursorAnswers(SBoardCursor& cursor, const std::vector<int32_t>& order,
                         const std::vector<int32_t>& expected, const std::string& what)
{
    for (std::size_t i = 0; i < order.size(); ++i) {
        const int32_t t = order[i];
        ASSERT_EQ(cursor.BarAt(t), expected[static_cast<std::size_t>(t)])
            << what << ": query " << i << ", calendar position " << t;
    }
}

std::vector<int32_t> Forward(std::size_t n)
{
    std::vector<int32_t> order(n);
    std::iota(order.begin(), order.end(), 0);
    return order;
}

std::vector<int32_t> Backward(std::size_t n)
{
    std::vector<int32_t> order = Forward(n);
    std::reverse(order.begin(), order.end());
    return order;
}

TEST(BoardCursor, TableOfSeriesAgreesWithTheDatesSearch)
{
    // Nine weeks: 45 calendar days, weekends off the calendar.
    const std::vector<sys_days> days = AllDays(63);
    const std::vector<int32_t> calendar = CalendarOf(days);
    ASSERT_EQ(calendar.size(), 45u);
    auto without = [&](std::vector<std::size_t> gone) {
        std::vector<int32_t> out;
        for (std::size_t i = 0; i < calendar.size(); ++i)
            if (std::find(gone.begin(), gone.end(), i) == gone.end())
                out.push_back(calendar[i]);
        return out;
    };
    auto slice = [&](std::size_t from, std::size_t until) {
        return std::vector<int32_t>(calendar.begin() + static_cast<std::ptrdiff_t>(from),
                                    calendar.begin() + static_cast<std::ptrdiff_t>(until));
    };
    // Every date of the nine weeks: Saturdays and Sundays are bars off the calendar.
    std::vector<int32_t> withWeekends;
    for (sys_days d : days)
        withWeekends.push_back(DateOf(d));
    std::vector<int32_t> beforeFirst = calendar;
    beforeFirst.insert(beforeFirst.begin(), {20231228, 20231229});
    std::vector<int32_t> oneSaturday = without({});
    oneSaturday.insert(oneSaturday.begin() + 5, 20240106); // between Friday 5th and Monday 8th
    std::vector<int32_t> afterLast = slice(40, 45);
    afterLast.push_back(20240303); // a Sunday after the calendar's last day
    afterLast.push_back(20240304);

    struct SCase {
        const char* name;
        std::vector<int32_t> series;
    };
    const SCase cases[] = {
        {"every day", calendar},
        {"one day suspended", without({7})},
        {"many days suspended", without({10, 11, 12, 13, 14, 15, 16, 17, 18})},
        {"first and last day missing", without({0, 44})},
        {"every other day", without({1, 3, 5, 7, 9, 11, 13, 15, 17, 19, 21, 23})},
        {"bars before the first calendar day", beforeFirst},
        {"a Saturday bar", oneSaturday},
        {"bars on weekends too", withWeekends},
        {"listed late", slice(20, 45)},
        {"ends early", slice(0, 12)},
        {"a single day", slice(30, 31)},
        {"bars after the last calendar day", afterLast},
        {"no bars", {}},
        {"only off-calendar bars", {20231230, 20240106, 20240107, 20240113}},
    };
    for (const SCase& c : cases) {
        const SCalendarRuns runs = RunsOf(c.series, calendar);
        ExpectRunsMatch(runs, c.series, calendar, c.name);
        const std::vector<int32_t> expected = Reference(c.series, calendar);
        SBoardCursor cursor;
        cursor.Attach(runs);
        const std::string name = c.name;
        ExpectCursorAnswers(cursor, Forward(calendar.size()), expected, name + " forward");
        ExpectCursorAnswers(cursor, Backward(calendar.size()), expected, name + " backward");
        ExpectCursorAnswers(cursor, Forward(calendar.size()), expected, name + " again");
    }
    // A series that follows the calendar one for one is one run.
    EXPECT_EQ(RunsOf(calendar, calendar).runs.size(), 1u);
    EXPECT_TRUE(RunsOf({}, calendar).runs.empty());
    EXPECT_TRUE(RunsOf(calendar, {}).runs.empty());
}

TEST(BoardCursor, RandomSeriesAgreeInAnyQueryOrder)
{
    // About two years: long runs cross the 64-date blocks of the comparison.
    const std::vector<sys_days> days = AllDays(730);
    const std::vector<int32_t> calendar = CalendarOf(days);
    const std::size_t n = calendar.size();
    for (const uint32_t seed : {1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u}) {
        std::mt19937 random(seed);
        // From a few bars to nearly every day, and from none to many weekend bars.
        const double onDay = std::array{0.03, 0.5, 0.9, 0.99}[seed % 4];
        const double offDay = std::array{0.0, 0.02, 0.3}[seed % 3];
        std::bernoulli_distribution kept(onDay), weekend(offDay);
        std::vector<int32_t> series;
        // A late listing and an early end, for some.
        const std::size_t from = seed % 2 ? random() % (days.size() / 3) : 0;
        const std::size_t until = seed % 3 ? days.size() - random() % (days.size() / 3) : days.size();
        for (std::size_t i = from; i < until; ++i)
            if (Weekend(days[i]) ? weekend(random) : kept(random))
                series.push_back(DateOf(days[i]));
        const std::string what = "seed " + std::to_string(seed);
        const SCalendarRuns runs = RunsOf(series, calendar);
        ExpectRunsMatch(runs, series, calendar, what);
        const std::vector<int32_t> expected = Reference(series, calendar);

        SBoardCursor cursor;
        cursor.Attach(runs);
        ExpectCursorAnswers(cursor, Forward(n), expected, what + " forward");
        ExpectCursorAnswers(cursor, Backward(n), expected, what + " backward");
        std::vector<int32_t> shuffled = Forward(n);
        std::shuffle(shuffled.begin(), shuffled.end(), random);
        ExpectCursorAnswers(cursor, shuffled, expected, what + " shuffled");
        // Switch days: forward by a few positions at a time, now and then
        // back to an earlier one, and the same position twice.
        std::vector<int32_t> steps;
        std::uniform_int_distribution<int32_t> step(0, 25);
        for (int32_t t = 0; t < static_cast<int32_t>(n); t += step(random)) {
            steps.push_back(t);
            if (step(random) == 0)
                steps.push_back(t / 2);
        }
        ExpectCursorAnswers(cursor, steps, expected, what + " steps");
    }
}

TEST(CalendarRuns, CommonLengthAcrossTheBlocks)
{
    std::vector<int32_t> a(200);
    std::iota(a.begin(), a.end(), 1000);
    // The first difference on either side of a 64-date block's end.
    for (const int32_t at : {0, 1, 62, 63, 64, 65, 127, 128, 129, 191, 192, 199}) {
        std::vector<int32_t> b = a;
        b[static_cast<std::size_t>(at)] += 1;
        EXPECT_EQ(calendar_runs::CommonLength(a.data(), 200, b.data(), 200), at) << at;
        EXPECT_EQ(calendar_runs::CommonLength(b.data(), 200, a.data(), 200), at) << at;
    }
    // Equal throughout: the shorter one's length, whole blocks or not.
    for (const int32_t length : {0, 1, 63, 64, 65, 128, 130, 200}) {
        EXPECT_EQ(calendar_runs::CommonLength(a.data(), length, a.data(), 200), length) << length;
        EXPECT_EQ(calendar_runs::CommonLength(a.data(), 200, a.data(), length), length) << length;
    }
    // The blocks never read past either end.
    std::vector<int32_t> shortCopy(a.begin(), a.begin() + 70);
    EXPECT_EQ(calendar_runs::CommonLength(a.data(), 200, shortCopy.data(), 70), 70);
}

} // namespace
