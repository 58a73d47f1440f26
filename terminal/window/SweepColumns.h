// The columns of a sweep's results in the words and units of the result
// view: each figure's Chinese name and whether it is shown in percent. One
// table for the results file's tab and the sweep analysis's.
#pragma once

#include <span>
#include <string_view>

namespace terminal {

struct SSweepColumn {
    const char* name;  // the results file's heading
    const char* label; // the view's
    int decimals;      // -1: the text as it is
    double scale;      // 100 for fractions shown in percent
};

std::span<const SSweepColumn> SweepColumns();
// The column named name; nullptr when none.
const SSweepColumn* SweepColumnOf(std::string_view name);

} // namespace terminal
