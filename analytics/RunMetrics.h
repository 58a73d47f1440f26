// The performance figures of a finished run: returns and risk, drawdowns,
// comparison with a benchmark, calendar returns, allocation and trading.
// Each figure's definition is written beside it. Daily returns r(t) =
// value(t) / value(t-1) - 1, the first against the base of 1000; the
// benchmark b(t) likewise, from its close on the run's first day (the run
// buys at that close, so both start from the same moment). Figures that
// cannot be given (too few days, a zero divisor) are NaN.
#pragma once

#include "analytics/RunData.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace analytics {

// One fall from a peak. Dates are yyyymmdd; the base before the first day
// counts as a peak dated the first day.
struct SDrawdown {
    double depth = 0;          // (peak - trough) / peak, a fraction
    int32_t peakDate = 0;      // last day at the peak before the fall
    int32_t troughDate = 0;    // day of the lowest value of the fall
    int32_t recoveryDate = 0;  // first day back at or above the peak; 0 = not recovered
    int32_t days = 0;          // trading days below the peak (to the last day when not recovered)
};

// The return of one calendar month (period yyyymm) or year (period yyyy).
struct SPeriodReturn {
    int32_t period = 0;
    double value = kNoValue;      // run: last value of the period / last value before it - 1
    double benchmark = kNoValue;  // the benchmark over the same days
};

// A figure with the day, month or year it belongs to.
struct SDatedFigure {
    int32_t date = 0;             // yyyymmdd, yyyymm or yyyy; 0 when there is none
    double value = kNoValue;
};

// A stock and how long the run held it.
struct SHoldingStay {
    std::string code;
    std::string name;
    int32_t days = 0;             // trading days held
    int32_t firstDate = 0;
    int32_t lastDate = 0;
};

struct SMetricOptions {
    std::optional<double> riskFreeRate; // annual fraction; unset: the run's fixed-income rate
    int longestHeldCount = 10;          // entries of longestHeld
    int worstDrawdownCount = 5;         // entries of worstDrawdowns
};

struct SRunMetrics {
    // Period.
    int32_t days = 0;                 // simulated days
    int32_t firstDate = 0;
    int32_t lastDate = 0;
    double finalIndex = kIndexBase;   // index value on the last day

    // Returns and risk.
    double totalReturn = 0;           // final index / 1000 - 1
    double annualReturn = 0;          // (1 + total return) ^ (252 / days) - 1
    double annualVolatility = kNoValue; // sample standard deviation of r × √252 (2 days at least)
    double riskFreeRate = 0;          // annual; daily rf = (1 + annual) ^ (1/252) - 1
    double sharpe = kNoValue;         // mean(r - rf) / sd(r) × √252
    double sortino = kNoValue;        // mean(r - rf) × 252 / (√mean(min(r - rf, 0)²) × √252)
    double calmar = kNoValue;         // annual return / max drawdown depth

    // Drawdowns.
    SDrawdown maxDrawdown;            // the deepest fall; depth 0 without any
    int32_t longestDrawdownDays = 0;  // the most trading days any fall stayed below its peak
    std::vector<SDrawdown> worstDrawdowns; // the deepest falls, deepest first, one per fall

    // Against the benchmark (all NaN without one).
    std::string benchmarkCode;
    std::string benchmarkName;
    double benchmarkTotalReturn = kNoValue;  // last close / first-day close - 1
    double benchmarkAnnualReturn = kNoValue; // (1 + benchmark total) ^ (252 / days) - 1
    double excessReturn = kNoValue;     // total return - benchmark total return
    double beta = kNoValue;             // cov(r, b) / var(b)
    double alpha = kNoValue;            // (1 + mean(r - rf) - beta × mean(b - rf)) ^ 252 - 1
    double correlation = kNoValue;      // cov(r, b) / (sd(r) × sd(b))
    double trackingError = kNoValue;    // sd(r - b) × √252
    double informationRatio = kNoValue; // mean(r - b) / sd(r - b) × √252
    double upCapture = kNoValue;        // annualised r over days with b > 0 / annualised b over them
    double downCapture = kNoValue;      // annualised r over days with b < 0 / annualised b over them

    // Days, months and years.
    double winRate = kNoValue;          // days with r > 0 / days
    SDatedFigure bestDay, worstDay;     // highest and lowest r
    SDatedFigure bestMonth, worstMonth; // highest and lowest monthly return
    SDatedFigure bestYear, worstYear;   // highest and lowest yearly return
    std::vector<SPeriodReturn> months;  // every calendar month of the run, in order
    std::vector<SPeriodReturn> years;   // every calendar year of the run, in order

    // Allocation and trading.
    double equityShareMean = kNoValue;  // mean of equity / (equity + fixed income) over the days
    double equityShareMin = kNoValue;
    double equityShareMax = kNoValue;
    double fixedIncomeEarned = 0;       // Σ over days after the first: previous day's fixed income × ((1 + rate) ^ (calendar days / 365) - 1)
    double feesPaid = kNoValue;         // the run's fees; without them: traded value × fee fraction
    bool feesEstimated = false;         // feesPaid comes from the holdings, not from the run
    double feesShareOfCapital = kNoValue; // fees paid / starting capital
    double tradedValue = kNoValue;      // yuan bought and sold: fees / fee fraction, else Σ |Δ shares| × close from the holdings
    double turnoverPerYear = kNoValue;  // traded value / 2 / mean total assets / (days / 252)
    int32_t switchDays = 0;             // days whose held stocks differ from the day before's (the first day with stocks counts)
    int32_t rebalanceDays = 0;          // days with the same stocks as the day before but other share counts
    double holdingsMean = kNoValue;     // mean number of stocks held at the close
    int32_t holdingsMin = 0;
    int32_t holdingsMax = 0;
    std::vector<SHoldingStay> longestHeld; // most days held first, then by code
    int32_t lastSwitchDate = 0;         // the last switch day; 0 without any
    std::vector<SHoldingRow> lastSwitchHoldings; // what was held at its close, largest first

    // Daily series for charts, one entry per day of the run.
    std::vector<double> dailyReturns;   // r
    std::vector<double> underwater;     // value / running peak - 1 (0 or negative)
    std::vector<double> benchmarkIndex; // the benchmark from 1000; empty without one
    std::vector<double> equityShare;    // equity / (equity + fixed income)
    std::vector<int32_t> holdingsCount; // stocks held at the close
};

// The figures of a run against a benchmark (an empty series: none).
SRunMetrics ComputeMetrics(const SRunData& run, const SBenchmarkSeries& benchmark,
                           const SMetricOptions& options = {});

} // namespace analytics
