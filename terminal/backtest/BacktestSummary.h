// The figures printed after a back-test, computed from the run's daily
// series of the custom index.
#pragma once

#include "analytics/RunData.h"
#include "index/YieldItem.h"

#include <cstdint>
#include <string>
#include <vector>

namespace terminal::backtest {

// Trading days per year used to annualise.
inline constexpr double kTradingDaysPerYear = analytics::kTradingDaysPerYear;
// The custom index starts at this value before the first day.
inline constexpr double kIndexBase = analytics::kIndexBase;

struct SBacktestSummary {
    int32_t days = 0;
    int32_t firstDate = 0;
    int32_t lastDate = 0;
    double finalIndex = kIndexBase;
    double totalReturn = 0.0;      // fraction
    double annualReturn = 0.0;     // fraction, compounded over days / 252 years
    double annualVolatility = 0.0; // sample deviation of daily returns × √252
    double maxDrawdown = 0.0;      // fraction of the peak, 0 without any fall
    int32_t drawdownPeakDate = 0;  // last day at the peak before the deepest fall
    int32_t drawdownTroughDate = 0;
    double feesPaid = 0.0;         // yuan
    bool nothingSelected = false;  // no stock passed the selection on any day
    // The run began on the market's first trading day, which has no close
    // before it for the rules to read: nothing is bought before the next
    // switch day.
    bool startsOnMarketFirstDay = false;
};

// Daily returns are taken between consecutive index values, the first one
// against the base of 1000. The peak before the first day is the base,
// dated the first day.
SBacktestSummary ComputeSummary(const std::vector<SYieldItem>& series, double feesPaid);

// yyyymmdd as "yyyy-mm-dd".
std::string FormatDate(int32_t yyyymmdd);

// The summary as lines of text (UTF-8).
std::string FormatSummary(const SBacktestSummary& summary);

} // namespace terminal::backtest
