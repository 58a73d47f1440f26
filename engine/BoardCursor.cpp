// The cursor that walks a series' runs along the calendar.
#include "engine/BoardCursor.h"

#include <algorithm>
#include <climits>

int32_t SBoardCursor::Seek(int32_t t)
{
    const auto count = static_cast<std::size_t>(runCount);
    // Days go forward: the run after the cursor's is tried first.
    std::size_t i = 0;
    const auto next = static_cast<std::size_t>(run + 1);
    if (run >= 0 && next <= count && runs[next - 1].end <= t && (next == count || t < runs[next].end))
        i = next;
    else
        i = static_cast<std::size_t>(
            std::upper_bound(runs, runs + count, t,
                             [](int32_t at, const SCalendarRun& r) { return at < r.end; }) -
            runs);
    gapFrom = i > 0 ? runs[i - 1].end : 0;
    run = static_cast<int32_t>(i);
    if (i == count) {
        // No bar from the last run on.
        runBegin = runEnd = INT_MAX;
        offset = 0;
        return -1;
    }
    runBegin = runs[i].begin;
    runEnd = runs[i].end;
    offset = runs[i].offset;
    return t >= runBegin ? t + offset : -1;
}

bool SBoardCursor::SeekValues(int32_t pos)
{
    if (!valueRuns)
        return false;
    // Bars go forward: the run after the last one is tried first.
    int32_t i = valueRun + 1;
    if (!(i >= 0 && i < valueRunCount && valueRuns[i].from <= pos && pos < valueRuns[i].until))
        i = static_cast<int32_t>(
            std::upper_bound(valueRuns, valueRuns + valueRunCount, pos,
                             [](int32_t at, const SRowValueRun& r) { return at < r.until; }) -
            valueRuns);
    if (i >= valueRunCount || valueRuns[i].from > pos)
        return false;
    valueRun = i;
    valuesFrom = valueRuns[i].from;
    valuesUntil = valueRuns[i].until;
    for (int32_t k = 0; k < kMaxValueIndicators; ++k)
        values[k] = valueRuns[i].values[k];
    return true;
}
