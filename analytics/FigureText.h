// Figures as text for people: dates, percents and plain numbers, with a dash
// for a figure that has no value. Shared by the command line's summary and
// the HTML report. Numbers keep a decimal point whatever the process locale
// (a window or a Python session may run under a decimal comma).
#pragma once

#include <cstdint>
#include <string>

namespace analytics {

// yyyymmdd as "yyyy-mm-dd"; "" for 0.
std::string DateText(int32_t yyyymmdd);
// A fraction as a percent with the decimals, e.g. "12.34 %"; "—" without a value.
std::string PercentText(double fraction, int decimals = 2);
// A number with the decimals; "—" without a value.
std::string NumberText(double value, int decimals = 2);
// A number with at most the decimals, trailing zeros dropped ("70", "0.1").
std::string ShortNumberText(double value, int decimals);

} // namespace analytics
