// Simulated futures of an allocation: a stationary block bootstrap (Politis
// and Romano) of the equity sleeve's daily returns, the fixed income growing
// at its rate, and the allocation's rebalancing rules applied at sleeve
// level each day. The result is a fan of percentile bands of the index by
// day and the distributions of the paths' annual return, maximum drawdown
// and recovery time, for one or more equity shares on the same draws.
//
// Reproducible: every path draws from its own counter-based stream (seed,
// path number), so the result does not depend on how many threads share
// the work. Memory does not grow with the number of paths for the bands:
// they come from per-day histograms whose counts are added by every thread
// (see kBandBinWidth for the accuracy); the per-path figures (three numbers
// a path and share) are kept exactly.
#pragma once

#include "analytics/RunData.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct SCalcSettings;

namespace analytics {

// Trading days of a simulated year.
inline constexpr int kForecastDaysPerYear = 252;
// The percentiles of every band and distribution, in percent.
inline constexpr std::array<double, 5> kForecastPercentiles = {5, 25, 50, 75, 95};
// Bands come from histograms of ln(value / start value) with bins this wide
// over [kBandLogLow, kBandLogHigh): a band inside that range is within half
// a bin of the exact sample percentile, i.e. within 0.25 % of its value.
inline constexpr double kBandBinWidth = 0.005;
inline constexpr double kBandLogLow = -4.0;
inline constexpr double kBandLogHigh = 4.0;
// Drawdown and recovery thresholds of the probabilities.
inline constexpr std::array<double, 3> kDrawdownLimits = {0.10, 0.20, 0.30};
inline constexpr std::array<int, 3> kRecoveryYears = {1, 2, 3};

// The allocation's rules at sleeve level.
struct SForecastRules {
    double equityShare = 0.7;        // the benchmark equity share the rules rebalance to
    double fixedIncomeRate = 0;      // annual fraction
    double feeFraction = 0;          // fee per yuan moved into or out of equity
    int periodicDays = 0;            // periodic rebalancing every so many trading days; 0 none
    double periodicMinDeviation = 0; // fraction; a periodic day moves money above it
    bool totalRule = false;          // rebalance whenever the deviation exceeds totalDeviation
    double totalDeviation = 0;       // fraction
};

// The history the bootstrap draws from.
struct SForecastHistory {
    std::vector<int32_t> dates;      // the day each return ends on
    std::vector<double> returns;     // daily returns of the equity sleeve (or the benchmark)
};

struct SForecastOptions {
    int days = 10 * kForecastDaysPerYear; // horizon in trading days (at least 1)
    int paths = 10000;
    uint64_t seed = 1;
    unsigned threads = 0;            // 0: every core
    double blockLength = 0;          // mean block length in days; 0: chosen by BlockLengthRule
    std::vector<double> shares;      // equity shares to compare; empty: the rules' own
    double startValue = kIndexBase;  // index value the paths start from
    // A stretch of the history (indexes into returns, [first, last]) every
    // path plays first, as it happened, before the bootstrap takes over.
    std::optional<std::pair<int, int>> scenario;
};

// The distribution of one figure over the paths.
struct SForecastDistribution {
    std::array<double, 5> percentiles{}; // at kForecastPercentiles
    double mean = kNoValue;
};

// The futures of one equity share.
struct SForecastShare {
    double equityShare = 0;
    // bands[d][k]: the value at the close of day d + 1 below which
    // kForecastPercentiles[k] % of the paths lie.
    std::vector<std::array<double, 5>> bands;
    SForecastDistribution annualReturn;   // (end / start) ^ (252 / days) - 1
    SForecastDistribution maxDrawdown;    // deepest fall from a running peak (start counts)
    SForecastDistribution endValue;       // exact, from the paths' last values
    double probEndBelowStart = 0;
    std::array<double, 3> probDrawdownBeyond{}; // deeper than kDrawdownLimits
    std::array<double, 3> probRecoveryLonger{}; // some fall stays under its peak longer than kRecoveryYears
    double meanEquityShare = kNoValue;          // mean over paths of the last day's equity share
};

struct SForecastResult {
    int days = 0;
    int paths = 0;
    uint64_t seed = 0;
    double blockLength = 0;
    std::string blockRule;           // how the block length was chosen
    int historyDays = 0;
    double startValue = kIndexBase;
    SForecastRules rules;
    std::vector<SForecastShare> shares;
};

// What a forecast drew from, for its reports.
struct SForecastSource {
    std::string history = "strategy";  // "strategy" or "benchmark"
    std::string benchmarkCode;         // with "benchmark"
    int32_t firstDate = 0;             // the history's first and last day
    int32_t lastDate = 0;
    int32_t scenarioFrom = 0;          // yyyymmdd; 0 without a scenario
    int32_t scenarioTo = 0;
};

// A forecast of a finished run as its front ends ask for it.
struct SRunForecastRequest {
    int days = 10 * kForecastDaysPerYear;
    int paths = 10000;
    uint64_t seed = 1;
    unsigned threads = 0;
    double blockLength = 0;            // 0: BlockLengthRule
    std::vector<double> shares;        // empty: the rules' own share
    bool fromBenchmark = false;        // draw the benchmark's returns instead of the sleeve's
    int32_t scenarioFrom = 0;          // yyyymmdd, both 0: no scenario
    int32_t scenarioTo = 0;
};

// The run's days (its index series), the rules, and the benchmark (needed
// with fromBenchmark, else may be null): the history drawn from, the
// scenario's days found in it, the paths started at the run's last index
// value. error says what is missing.
bool ForecastRun(const std::vector<SIndexDay>& days, const SForecastRules& rules,
                 const SBenchmarkSeries* benchmark, const SRunForecastRequest& request,
                 SForecastResult& result, SForecastSource& source, std::string& error,
                 const std::atomic<uint8_t>* stop = nullptr);

// Politis and White's automatic block length for the stationary bootstrap
// (Econometric Reviews 23 (2004), corrected by Patton, Politis and White,
// Econometric Reviews 28 (2009)) of one series, at least 1.
double PolitisWhiteBlockLength(const std::vector<double>& series);

// The rule the forecast uses: the larger of the Politis-White lengths of the
// returns and of their squares (the squares carry the volatility clustering
// that drawdowns depend on), between 1 and 63 days; description set to say so.
double BlockLengthRule(const std::vector<double>& returns, std::string& description);

// The equity sleeve's daily returns of a run: the change of its equity part
// with the money moved to or from the fixed income added back. The moved
// money is what the fixed income gained beyond its interest at rate.
SForecastHistory EquitySleeveHistory(const std::vector<SIndexDay>& days, double fixedIncomeRate);

// A benchmark's daily returns over the run's days (dates the benchmark lacks
// are left out).
SForecastHistory BenchmarkHistory(const std::vector<SIndexDay>& days,
                                  const SBenchmarkSeries& benchmark);

// The annual rate the fixed income of a run earned: the median over its days
// of the rate each day's growth implies (most days move no money).
double ImpliedFixedIncomeRate(const std::vector<SIndexDay>& days);

// The rules of a run's settings; the equity share is the fixed benchmark's,
// or the first day's share of the run for a varying benchmark.
SForecastRules RulesFromSettings(const SCalcSettings& settings,
                                 const std::vector<SIndexDay>& days);

// The first day's equity share of a run (0.7 without a day).
double FirstDayEquityShare(const std::vector<SIndexDay>& days);

// Runs the simulation. stop (optional) ends it early: the result then has no
// shares. error is set for bad input (no history, a horizon or path count
// below 1, a scenario outside the history, a share outside [0, 1]).
bool RunForecast(const SForecastHistory& history, const SForecastRules& rules,
                 const SForecastOptions& options, SForecastResult& result, std::string& error,
                 const std::atomic<uint8_t>* stop = nullptr);

} // namespace analytics
