// SCalendarRuns: the runs of a day series along a calendar - the stretches of
// calendar positions whose bars follow the calendar one for one - made in one
// sequential sweep over both date arrays. A host may make them once for all
// the engines that read its series (ISeriesColumns::CalendarRuns), so they are
// inline here rather than in the engine's library.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

// A day series' dates as an array.
struct SDateArray {
    const int32_t* dates = nullptr;
    int32_t count = 0;
};

// Calendar positions [begin, end) have bars position + offset, dated as the
// calendar; the positions between two runs have no bar.
struct SCalendarRun {
    int32_t begin;
    int32_t end;
    int32_t offset;
};

namespace calendar_runs {

// How many leading dates a and b (of na and nb dates) have equal.
inline int32_t CommonLength(const int32_t* a, int32_t na, const int32_t* b, int32_t nb)
{
    const int32_t n = std::min(na, nb);
    // Whole blocks first: the library compares them many dates at a time.
    constexpr int32_t kBlock = 64;
    int32_t i = 0;
    while (i + kBlock <= n && std::memcmp(a + i, b + i, kBlock * sizeof(int32_t)) == 0)
        i += kBlock;
    while (i < n && a[i] == b[i])
        ++i;
    return i;
}

} // namespace calendar_runs

// A series' runs along a calendar, in calendar order.
struct SCalendarRuns {
    const int32_t* calendar = nullptr; // the calendar's dates they were made for
    std::vector<SCalendarRun> runs;

    // The runs of series along calendar, both strictly ascending.
    static SCalendarRuns Of(const SDateArray& series, const SDateArray& calendar)
    {
        SCalendarRuns out;
        out.calendar = calendar.dates;
        const int32_t* cal = calendar.dates;
        const int32_t* dates = series.dates;
        int32_t t = 0, b = 0;
        while (t < calendar.count && b < series.count) {
            if (cal[t] == dates[b]) {
                const int32_t n = calendar_runs::CommonLength(cal + t, calendar.count - t, dates + b,
                                                              series.count - b);
                out.runs.push_back({t, t + n, b - t});
                t += n;
                b += n;
            } else if (cal[t] < dates[b]) {
                // Calendar days without a bar: on to the next bar's date.
                t = static_cast<int32_t>(std::lower_bound(cal + t, cal + calendar.count, dates[b]) - cal);
            } else {
                // Bars off the calendar.
                b = static_cast<int32_t>(std::lower_bound(dates + b, dates + series.count, cal[t]) -
                                         dates);
            }
        }
        return out;
    }
};
