// The figures a sweep keeps of each run, their names in the results and how
// they sort, and the way they are computed from a finished run in memory (by
// the analytics library).
#pragma once

#include "analytics/RunData.h"
#include "engine/CalcSettings.h"
#include "index/YieldItem.h"

#include <span>
#include <string>
#include <vector>

namespace terminal::sweep {

// NaN where the analytics give no figure (too few days, no benchmark).
struct SRunFigures {
    double totalReturn = analytics::kNoValue;   // fraction
    double annualReturn = analytics::kNoValue;  // fraction
    double volatility = analytics::kNoValue;    // annualised, fraction
    double sharpe = analytics::kNoValue;
    double maxDrawdown = analytics::kNoValue;   // depth, fraction (positive)
    double calmar = analytics::kNoValue;
    double excessReturn = analytics::kNoValue;  // total return less the benchmark's
    double fees = analytics::kNoValue;          // yuan
    double turnover = analytics::kNoValue;      // traded value / 2 / mean assets, per year
};

struct SFigureInfo {
    const char* name;             // column and --sort name
    double SRunFigures::*member;
    bool higherIsBetter;          // sort order: best first
    int decimals;                 // in results.csv
};

// Every figure, in column order.
std::span<const SFigureInfo> Figures();
// The figure with the name, or null.
const SFigureInfo* FindFigure(const std::string& name);
// The default sort.
inline constexpr const char* kDefaultSort = "sharpe";

// The figures of a finished run: its index series and fees, its settings,
// and the benchmark it is compared with (the Shanghai index).
SRunFigures ComputeFigures(const std::vector<SYieldItem>& series, double feesPaid,
                           const SCalcSettings& settings, const std::string& boardPathUtf8,
                           const analytics::SBenchmarkSeries& benchmark);

} // namespace terminal::sweep
