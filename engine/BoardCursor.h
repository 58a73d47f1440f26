// SBoardCursor: where one board goods stands on the run's calendar, kept so
// that a switch day reads this small record for almost every goods instead
// of the goods' series. Bars mostly follow the calendar one for one, broken
// only by suspensions, so the cursor holds the stretch of calendar positions
// whose bars are known (a run) and the report values the rows read with the
// bars they hold for. The series is read again only where a run or a report
// ends: in one sequential sweep, not once per goods and day.
//
// Only series and calendars whose dates strictly increase are read so: the
// bar dated a day is then the one bar the series' own search finds, whatever
// the position it starts from.
#pragma once

#include "engine/CalcSettings.h"

#include <cstdint>

// A day series' dates as an array.
struct SDateArray {
    const int32_t* dates = nullptr;
    int32_t count = 0;
};

struct SBoardCursor {
    // Calendar positions [knownFrom, runBegin) have no bar in the series;
    // position runBegin + j has bar runBegin + j + offset for j below
    // runEnd - runBegin.
    int32_t knownFrom = 0;
    int32_t runBegin = 0;
    int32_t runEnd = 0;
    int32_t offset = 0;
    // Bars [valuesFrom, valuesUntil) read values on the rows.
    int32_t valuesFrom = 0;
    int32_t valuesUntil = 0;
    float values[kMaxValueIndicators] = {0, 0, 0};

    // The bar of the series dated calendar position t (in the calendar),
    // or -1 when it has none; seriesDates() gives the series' SDateArray,
    // asked for only when the cursor does not tell.
    template <class SeriesDates>
    int32_t BarAt(int32_t t, const SDateArray& calendar, SeriesDates seriesDates)
    {
        if (static_cast<uint32_t>(t - runBegin) < static_cast<uint32_t>(runEnd - runBegin))
            return t + offset;
        if (knownFrom <= t && t < runBegin)
            return -1;
        return Locate(t, calendar, seriesDates());
    }

    // Whether the values hold for bar pos.
    bool ValuesHold(int32_t pos) const { return valuesFrom <= pos && pos < valuesUntil; }

private:
    // Finds the bar of position t and the run it starts, or, without such a
    // bar, the run of the next bar; the cursor then tells every position up
    // to that run's end.
    int32_t Locate(int32_t t, const SDateArray& calendar, const SDateArray& series);
};

namespace board_cursor {

// Whether count dates strictly increase.
bool IsAscending(const int32_t* dates, int32_t count);
// How many leading dates a and b (of na and nb dates) have equal.
int32_t CommonLength(const int32_t* a, int32_t na, const int32_t* b, int32_t nb);

} // namespace board_cursor
