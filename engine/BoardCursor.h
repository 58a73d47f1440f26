// SBoardCursor: where one board goods stands on the run's calendar, kept so
// that a switch day reads this small record for almost every goods instead
// of the goods' series. Bars mostly follow the calendar one for one, broken
// only by suspensions, so a series is described by its runs along the
// calendar (CalendarRuns.h: worked out once per series and calendar, by the
// host for all its engines or by the engine, and kept with the series'
// slot); the cursor holds the
// run it is in and the gap before it, and the report values the rows read
// with the bars they hold for (walked in the host's SRowValueRuns where it
// made them, else read from the host).
//
// Only series and calendars whose dates strictly increase are read so: the
// bar dated a day is then the one bar the series' own search finds, whatever
// the position it starts from.
#pragma once

#include "engine/CalcSettings.h"
#include "engine/CalendarRuns.h"
#include "engine/RowValueRuns.h"

#include <cstdint>

struct SBoardCursor {
    // Calendar positions [gapFrom, runBegin) have no bar in the series;
    // position runBegin + j has bar runBegin + j + offset for j below
    // runEnd - runBegin. run: that run's index in the series' runs.
    int32_t gapFrom = 0;
    int32_t runBegin = 0;
    int32_t runEnd = 0;
    int32_t offset = 0;
    int32_t run = -1;
    // Bars [valuesFrom, valuesUntil) read values on the rows.
    int32_t valuesFrom = 0;
    int32_t valuesUntil = 0;
    float values[kMaxValueIndicators] = {0, 0, 0};
    int32_t valuesPlace = 0; // the host's place in the series' values
    // The series' runs, owned by whoever made them.
    const SCalendarRun* runs = nullptr;
    int32_t runCount = 0;
    // The rows' value runs when the host made them (else the values are
    // read from the host), and the one the values are from.
    const SRowValueRun* valueRuns = nullptr;
    int32_t valueRunCount = 0;
    int32_t valueRun = -1;

    // Walks runs from the start.
    void Attach(const SCalendarRuns& table)
    {
        *this = SBoardCursor{};
        runs = table.runs.data();
        runCount = static_cast<int32_t>(table.runs.size());
    }

    // The bar of the series dated calendar position t, or -1 when it has
    // none.
    int32_t BarAt(int32_t t)
    {
        if (static_cast<uint32_t>(t - runBegin) < static_cast<uint32_t>(runEnd - runBegin))
            return t + offset;
        if (gapFrom <= t && t < runBegin)
            return -1;
        return Seek(t);
    }

    // Takes the rows' values from table from now on.
    void AttachValues(const SRowValueRuns& table)
    {
        valueRuns = table.runs.data();
        valueRunCount = static_cast<int32_t>(table.runs.size());
        valueRun = -1;
    }
    void DetachValues()
    {
        valueRuns = nullptr;
        valueRunCount = 0;
        valueRun = -1;
        valuesFrom = valuesUntil = 0;
    }

    // Whether the values hold for bar pos.
    bool ValuesHold(int32_t pos) const { return valuesFrom <= pos && pos < valuesUntil; }
    // The values of bar pos from the value runs; false without them.
    bool SeekValues(int32_t pos);

private:
    // Moves to the run that holds t, or the first one after it.
    int32_t Seek(int32_t t);
};
