// The cursor of a board goods on the run's calendar: finding a bar and the
// run of bars it starts.
#include "engine/BoardCursor.h"

#include <algorithm>
#include <cstring>

namespace board_cursor {

bool IsAscending(const int32_t* dates, int32_t count)
{
    // No early exit, so that the loop runs over whole vectors.
    bool falls = false;
    for (int32_t i = 1; i < count; ++i)
        falls |= dates[i - 1] >= dates[i];
    return !falls;
}

int32_t CommonLength(const int32_t* a, int32_t na, const int32_t* b, int32_t nb)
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

} // namespace board_cursor

int32_t SBoardCursor::Locate(int32_t t, const SDateArray& calendar, const SDateArray& series)
{
    const int32_t day = calendar.dates[t];
    // Days go forward: the bar sought lies past the run before, usually a
    // few bars on, so gallop from there before halving.
    int32_t low = 0;
    if (t >= runBegin && knownFrom <= t)
        low = std::clamp(runEnd + offset, 0, series.count);
    int32_t high = low, step = 1;
    while (high < series.count && series.dates[high] < day) {
        low = high + 1;
        high += step;
        step *= 2;
    }
    high = std::min(high, series.count);
    const int32_t bar =
        static_cast<int32_t>(std::lower_bound(series.dates + low, series.dates + high, day) - series.dates);
    knownFrom = t;
    if (bar == series.count) {
        // No bar from here on.
        runBegin = runEnd = calendar.count;
        return -1;
    }
    // The calendar position of the bar found or the next one: t itself, or
    // the first position dated on or after that bar.
    const int32_t next = series.dates[bar];
    const int32_t at = next == day ? t
                                   : static_cast<int32_t>(std::lower_bound(calendar.dates + t + 1,
                                                                           calendar.dates + calendar.count,
                                                                           next) -
                                                          calendar.dates);
    runBegin = runEnd = at;
    offset = bar - at;
    if (at < calendar.count && calendar.dates[at] == next)
        runEnd = at + board_cursor::CommonLength(calendar.dates + at, calendar.count - at,
                                                 series.dates + bar, series.count - bar);
    return at == t ? bar : -1;
}
