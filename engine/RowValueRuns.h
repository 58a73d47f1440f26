// SRowValueRuns: for a day series and the fields of a selection's rows, the
// stretches of bars over which every field reads one value (the bars of one
// report), with those values: what the host's ReadRows gives at each bar,
// laid out one after another so that a cursor walks them instead of reading
// each report where it lies. A host makes them once per series and fields
// for all its engines (ISeriesColumns::RowValueRuns).
#pragma once

#include "engine/CalcSettings.h"

#include <cstdint>
#include <vector>

// Bars [from, until) read values on the rows.
struct SRowValueRun {
    int32_t from;
    int32_t until;
    float values[kMaxValueIndicators];
};

struct SRowValueRuns {
    std::vector<SRowValueRun> runs; // in bar order, covering every bar
};
