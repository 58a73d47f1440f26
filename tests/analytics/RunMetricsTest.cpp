// The run figures against values worked out by hand: short series whose
// returns, drawdowns, benchmark figures, calendar returns, allocation and
// trading can be followed on paper, and the edge runs (flat, no trade, one
// day, no day). The realistic run is checked in RunFixtureTest.cpp.
#include "analytics/RunMetrics.h"

#include "common/CivilDate.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using analytics::ComputeMetrics;
using analytics::SBenchmarkSeries;
using analytics::SHoldingRow;
using analytics::SRunData;
using analytics::SRunMetrics;

constexpr double kTol = 1e-9;

// A run over consecutive January days (20240101 + i) with these index values,
// 70 % equity and no fixed-income rate.
SRunData DailyRun(const std::vector<double>& values, int32_t firstDate = 20240102)
{
    SRunData run;
    for (std::size_t i = 0; i < values.size(); ++i)
        run.days.push_back({firstDate + static_cast<int32_t>(i), values[i], 700.0 * values[i],
                            300.0 * values[i]});
    run.facts.totalCapital = 1e6;
    return run;
}

// NaN stands for "no value": it matches only NaN.
void ExpectFigure(double expected, double actual, const char* what)
{
    if (std::isnan(expected))
        EXPECT_TRUE(std::isnan(actual)) << what << " = " << actual;
    else
        EXPECT_NEAR(expected, actual, kTol * std::max(1.0, std::fabs(expected))) << what;
}

const double NaN = analytics::kNoValue;

struct SReturnCase {
    const char* name;
    std::vector<double> values;
    double total, annual, volatility, sharpe, sortino, maxDrawdown, calmar, winRate;
};

TEST(RunMetrics, ReturnsAndRiskOfHandSeries)
{
    const SReturnCase cases[] = {
        // r = +10 %, -10 %, +10 %: mean 1/30, sample sd 0.11547.
        {"zigzag", {1100, 990, 1089}, 0.089, 1288.2641288883594, 1.8330302779823362,
         4.58257569495584, 9.16515138991168, 0.1, 12882.641288883593, 2.0 / 3},
        // +1 % a day: no spread, no fall.
        {"steady rise", {1010, 1020.1, 1030.301}, 0.030301, 11.274002099240128, 0, NaN, NaN, 0,
         NaN, 1},
        // Flat: zero volatility, every ratio without a value.
        {"flat", {1000, 1000, 1000}, 0, 0, 0, NaN, NaN, 0, NaN, 0},
        // One day down 1 %: no sample deviation; downside √(0.01²) × √252.
        {"one day", {990}, -0.01, -0.9205545483094462, NaN, NaN, -std::sqrt(252.0), 0.01,
         -92.05545483094461, 0},
    };
    for (const SReturnCase& c : cases) {
        SCOPED_TRACE(c.name);
        const SRunMetrics m = ComputeMetrics(DailyRun(c.values), {});
        ExpectFigure(c.total, m.totalReturn, "total return");
        ExpectFigure(c.annual, m.annualReturn, "annual return");
        ExpectFigure(c.volatility, m.annualVolatility, "volatility");
        ExpectFigure(c.sharpe, m.sharpe, "sharpe");
        ExpectFigure(c.sortino, m.sortino, "sortino");
        ExpectFigure(c.maxDrawdown, m.maxDrawdown.depth, "max drawdown");
        ExpectFigure(c.calmar, m.calmar, "calmar");
        ExpectFigure(c.winRate, m.winRate, "win rate");
        EXPECT_EQ(static_cast<int32_t>(c.values.size()), m.days);
    }
}

TEST(RunMetrics, RiskFreeRateLowersSharpeByItsDailyRate)
{
    // +1 %, -1 %, +2 %: rf 5 % a year is (1.05)^(1/252) - 1 a day.
    SRunData run = DailyRun({1010, 999.9, 1019.898});
    run.facts.fixedIncomeRate = 0.05;
    const double rfDaily = std::pow(1.05, 1 / 252.0) - 1;
    const double mean = (0.01 - 0.01 + 0.02) / 3;
    const double sd = std::sqrt((std::pow(0.01 - mean, 2) + std::pow(-0.01 - mean, 2) +
                                 std::pow(0.02 - mean, 2)) / 2);
    const SRunMetrics m = ComputeMetrics(run, {});
    EXPECT_NEAR(0.05, m.riskFreeRate, 1e-15);
    ExpectFigure((mean - rfDaily) / sd * std::sqrt(252.0), m.sharpe, "sharpe at the run's rate");

    analytics::SMetricOptions zero;
    zero.riskFreeRate = 0.0;
    ExpectFigure(mean / sd * std::sqrt(252.0), ComputeMetrics(run, {}, zero).sharpe,
                 "sharpe at 0");
}

TEST(RunMetrics, DrawdownsWithRecoveriesAndAnOpenFall)
{
    // Days 2..9 of January: a 10 % fall over two days recovered on the 5th,
    // a 50 % fall recovered at once on the 8th, and a fall still open.
    const SRunMetrics m =
        ComputeMetrics(DailyRun({1000, 900, 950, 1000, 1200, 600, 1300, 1250}), {});
    ASSERT_EQ(3u, m.worstDrawdowns.size());
    const analytics::SDrawdown& deepest = m.worstDrawdowns[0];
    EXPECT_NEAR(0.5, deepest.depth, kTol);
    EXPECT_EQ(20240106, deepest.peakDate);
    EXPECT_EQ(20240107, deepest.troughDate);
    EXPECT_EQ(20240108, deepest.recoveryDate);
    EXPECT_EQ(1, deepest.days);
    const analytics::SDrawdown& second = m.worstDrawdowns[1];
    EXPECT_NEAR(0.1, second.depth, kTol);
    EXPECT_EQ(20240102, second.peakDate);
    EXPECT_EQ(20240103, second.troughDate);
    EXPECT_EQ(20240105, second.recoveryDate);
    EXPECT_EQ(2, second.days);
    const analytics::SDrawdown& open = m.worstDrawdowns[2];
    EXPECT_NEAR(50.0 / 1300, open.depth, kTol);
    EXPECT_EQ(0, open.recoveryDate);
    EXPECT_EQ(1, open.days);
    EXPECT_EQ(2, m.longestDrawdownDays);
    EXPECT_EQ(deepest.troughDate, m.maxDrawdown.troughDate);
    const std::vector<double> underwater{0, -0.1, -0.05, 0, 0, -0.5, 0, -50.0 / 1300};
    ASSERT_EQ(underwater.size(), m.underwater.size());
    for (std::size_t i = 0; i < underwater.size(); ++i)
        EXPECT_NEAR(underwater[i], m.underwater[i], kTol) << i;

    // Only the deepest five of seven falls are kept.
    const SRunMetrics many = ComputeMetrics(
        DailyRun({990, 1000, 980, 1000, 970, 1000, 960, 1000, 950, 1000, 940, 1000, 930}), {});
    ASSERT_EQ(5u, many.worstDrawdowns.size());
    EXPECT_NEAR(0.07, many.worstDrawdowns[0].depth, kTol);
    EXPECT_NEAR(0.03, many.worstDrawdowns[4].depth, kTol);
}

TEST(RunMetrics, AgainstABenchmarkThatTheRunDoublesDayByDay)
{
    // b = 0, +1 %, -1 %, +2 % (from the first day's close); r = 2b exactly.
    SBenchmarkSeries bench{"SHHQ000001", "上证指数",
                           {{20240101, 95}, {20240102, 100}, {20240103, 101},
                            {20240104, 99.99}, {20240105, 101.9898}}};
    const SRunMetrics m = ComputeMetrics(DailyRun({1000, 1020, 999.6, 1039.584}), bench);
    EXPECT_EQ("上证指数", m.benchmarkName);
    ExpectFigure(0.019898, m.benchmarkTotalReturn, "benchmark total");
    ExpectFigure(0.039584 - 0.019898, m.excessReturn, "excess");
    ExpectFigure(2, m.beta, "beta");
    EXPECT_NEAR(0, m.alpha, 1e-12);
    ExpectFigure(1, m.correlation, "correlation");
    ExpectFigure(0.20493901531919198, m.trackingError, "tracking error");
    ExpectFigure(6.148170459575759, m.informationRatio, "information ratio");
    ExpectFigure(40.90714648893721, m.upCapture, "up capture");
    ExpectFigure(1.079619499803848, m.downCapture, "down capture");
    const std::vector<double> index{1000, 1010, 999.9, 1019.898};
    ASSERT_EQ(index.size(), m.benchmarkIndex.size());
    for (std::size_t i = 0; i < index.size(); ++i)
        EXPECT_NEAR(index[i], m.benchmarkIndex[i], 1e-9) << i;
}

TEST(RunMetrics, BenchmarkGapsTakeTheLastCloseAndAFlatBenchmarkHasNoRatios)
{
    // No bar on the 3rd: the close of the 2nd stands; none before the 2nd:
    // the first close stands for the 1st as well.
    SBenchmarkSeries gappy{"SZHQ399001", "深证成指", {{20240102, 200}, {20240104, 220}}};
    const SRunMetrics m = ComputeMetrics(DailyRun({1000, 1000, 1000, 1000}, 20240101), gappy);
    const std::vector<double> index{1000, 1000, 1000, 1100};
    ASSERT_EQ(index.size(), m.benchmarkIndex.size());
    for (std::size_t i = 0; i < index.size(); ++i)
        EXPECT_NEAR(index[i], m.benchmarkIndex[i], 1e-9) << i;

    SBenchmarkSeries flat{"SHHQ000001", "", {{20240102, 100}, {20240103, 100}}};
    const SRunMetrics f = ComputeMetrics(DailyRun({1010, 1000}), flat);
    ExpectFigure(0, f.benchmarkTotalReturn, "flat benchmark");
    ExpectFigure(NaN, f.beta, "beta");
    ExpectFigure(NaN, f.alpha, "alpha");
    ExpectFigure(NaN, f.correlation, "correlation");
    ExpectFigure(NaN, f.upCapture, "up capture");

    const SRunMetrics none = ComputeMetrics(DailyRun({1010, 1000}), {});
    EXPECT_TRUE(none.benchmarkIndex.empty());
    ExpectFigure(NaN, none.excessReturn, "excess without benchmark");
}

TEST(RunMetrics, MonthlyAndYearlyReturnsBesideTheBenchmark)
{
    SRunData run;
    const std::pair<int32_t, double> days[] = {
        {20231228, 1010}, {20231229, 1020}, {20240102, 1000}, {20240131, 1050}, {20240201, 1100}};
    for (const auto& [date, value] : days)
        run.days.push_back({date, value, value, 0});
    SBenchmarkSeries bench{"SHHQ000001", "上证指数",
                           {{20231228, 50}, {20231229, 55}, {20240102, 60}, {20240131, 60},
                            {20240201, 45}}};
    const SRunMetrics m = ComputeMetrics(run, bench);
    ASSERT_EQ(3u, m.months.size());
    EXPECT_EQ(202312, m.months[0].period);
    EXPECT_NEAR(0.02, m.months[0].value, kTol);
    EXPECT_NEAR(0.1, m.months[0].benchmark, kTol);
    EXPECT_NEAR(1050.0 / 1020 - 1, m.months[1].value, kTol);
    EXPECT_NEAR(60.0 / 55 - 1, m.months[1].benchmark, kTol);
    EXPECT_NEAR(1100.0 / 1050 - 1, m.months[2].value, kTol);
    EXPECT_NEAR(-0.25, m.months[2].benchmark, kTol);
    ASSERT_EQ(2u, m.years.size());
    EXPECT_EQ(2023, m.years[0].period);
    EXPECT_NEAR(0.02, m.years[0].value, kTol);
    EXPECT_NEAR(1100.0 / 1020 - 1, m.years[1].value, kTol);
    EXPECT_NEAR(45.0 / 55 - 1, m.years[1].benchmark, kTol);
    EXPECT_EQ(202402, m.bestMonth.date);
    EXPECT_EQ(202312, m.worstMonth.date);
    EXPECT_EQ(2024, m.bestYear.date);
    EXPECT_EQ(2023, m.worstYear.date);
    EXPECT_EQ(20240131, m.bestDay.date);
    EXPECT_NEAR(0.05, m.bestDay.value, kTol);
    EXPECT_EQ(20240102, m.worstDay.date);
}

TEST(RunMetrics, EquityShareAndTheFixedIncomeEarnedOverAWeekend)
{
    SRunData run;
    // Friday, then Monday: three calendar days of 3 % on 300 000 is about
    // 72.89 yuan; Monday's 200 000 earns nothing more (last day).
    run.days = {{20240105, 1000, 700000, 300000}, {20240108, 1000, 800000, 200000},
                {20240109, 1000, 600000, 400000}};
    run.facts.totalCapital = 1e6;
    run.facts.fixedIncomeRate = 0.03f;
    const SRunMetrics m = ComputeMetrics(run, {});
    EXPECT_NEAR(0.7, m.equityShareMean, kTol);
    EXPECT_NEAR(0.6, m.equityShareMin, kTol);
    EXPECT_NEAR(0.8, m.equityShareMax, kTol);
    // 72.89 for the weekend, then one day on 200 000: 16.20.
    EXPECT_NEAR(72.89 + 16.20, m.fixedIncomeEarned, 0.01);

    run.facts.fixedIncomeRate = 0;
    EXPECT_EQ(0, ComputeMetrics(run, {}).fixedIncomeEarned);
}

TEST(RunMetrics, FeesAndTurnoverFromTheRunsFees)
{
    // 252 days at 1 000 000 of assets, 100 yuan of fees at 0.1 %: 100 000
    // traded, half of it a twentieth of the assets in one year.
    SRunData run;
    for (int i = 0; i < 252; ++i)
        run.days.push_back({common::AddDays(20240101, i), 1000, 700000, 300000});
    run.facts.totalCapital = 1e6;
    run.facts.feeFraction = 0.001;
    run.facts.feesPaid = 100;
    const SRunMetrics m = ComputeMetrics(run, {});
    EXPECT_NEAR(100, m.feesPaid, kTol);
    EXPECT_FALSE(m.feesEstimated);
    EXPECT_NEAR(1e-4, m.feesShareOfCapital, kTol);
    EXPECT_NEAR(100000, m.tradedValue, 1e-6);
    EXPECT_NEAR(0.05, m.turnoverPerYear, kTol);
}

SHoldingRow Row(int32_t date, const char* code, int64_t shares, double marketValue)
{
    return {date, code, std::string("股") + code, shares, marketValue};
}

TEST(RunMetrics, HoldingsGiveSwitchAndRebalanceDaysAndAnEstimateOfTrading)
{
    // Day 1 buys A and B, day 2 adds 100 B (a rebalance), day 3 swaps B for
    // C (a switch), day 4 holds nothing (sells all: a switch too).
    SRunData run = DailyRun({1000, 1000, 1000, 1000});
    run.facts.feeFraction = 0.001;
    run.holdingsListed = true;
    run.holdings = {Row(20240102, "A", 100, 1000), Row(20240102, "B", 200, 1000),
                    Row(20240103, "A", 100, 1100), Row(20240103, "B", 300, 1500),
                    Row(20240104, "A", 100, 1000), Row(20240104, "C", 50, 500)};
    const SRunMetrics m = ComputeMetrics(run, {});
    EXPECT_EQ(3, m.switchDays);
    EXPECT_EQ(1, m.rebalanceDays);
    EXPECT_EQ((std::vector<int32_t>{2, 2, 2, 0}), m.holdingsCount);
    EXPECT_NEAR(1.5, m.holdingsMean, kTol);
    EXPECT_EQ(0, m.holdingsMin);
    EXPECT_EQ(2, m.holdingsMax);
    // 2000 bought, 100 B at 5, 50 C at 10 and 300 B sold at 5, then 100 A
    // and 50 C sold at 10.
    EXPECT_NEAR(2000 + 500 + 500 + 1500 + 1000 + 500, m.tradedValue, 1e-9);
    EXPECT_TRUE(m.feesEstimated);
    EXPECT_NEAR(6.0, m.feesPaid, 1e-9);
    EXPECT_EQ(20240104, m.lastSwitchDate);
    ASSERT_EQ(2u, m.lastSwitchHoldings.size());
    EXPECT_EQ("A", m.lastSwitchHoldings[0].code);
    EXPECT_EQ("C", m.lastSwitchHoldings[1].code);
    ASSERT_EQ(3u, m.longestHeld.size());
    EXPECT_EQ("A", m.longestHeld[0].code);
    EXPECT_EQ(3, m.longestHeld[0].days);
    EXPECT_EQ(20240102, m.longestHeld[0].firstDate);
    EXPECT_EQ(20240104, m.longestHeld[0].lastDate);
    EXPECT_EQ("B", m.longestHeld[1].code);
    EXPECT_EQ(2, m.longestHeld[1].days);
    EXPECT_EQ("股C", m.longestHeld[2].name);

    // The run's own fees win over the estimate.
    run.facts.feesPaid = 7;
    const SRunMetrics exact = ComputeMetrics(run, {});
    EXPECT_FALSE(exact.feesEstimated);
    EXPECT_NEAR(7000, exact.tradedValue, 1e-9);
}

TEST(RunMetrics, ARunWithoutATradeAndARunWithoutADay)
{
    SRunData idle = DailyRun(std::vector<double>(30, 1000.0));
    idle.holdingsListed = true;
    idle.facts.feeFraction = 0.001;
    idle.facts.feesPaid = 0;
    const SRunMetrics m = ComputeMetrics(idle, {});
    EXPECT_EQ(0, m.totalReturn);
    EXPECT_EQ(0, m.annualVolatility);
    EXPECT_TRUE(std::isnan(m.sharpe));
    EXPECT_EQ(0, m.maxDrawdown.depth);
    EXPECT_TRUE(m.worstDrawdowns.empty());
    EXPECT_EQ(0, m.switchDays);
    EXPECT_EQ(0, m.rebalanceDays);
    EXPECT_EQ(0, m.lastSwitchDate);
    EXPECT_TRUE(m.longestHeld.empty());
    EXPECT_EQ(0, m.holdingsMax);
    EXPECT_EQ(0, m.tradedValue);
    EXPECT_EQ(0, m.turnoverPerYear);
    EXPECT_EQ(0, m.feesPaid);

    // Without holdings and without a fee rate there is nothing to tell trading by.
    SRunData bare = DailyRun({1000, 1001});
    EXPECT_TRUE(std::isnan(ComputeMetrics(bare, {}).turnoverPerYear));
    EXPECT_TRUE(ComputeMetrics(bare, {}).holdingsCount.empty());

    const SRunMetrics empty = ComputeMetrics(SRunData{}, {});
    EXPECT_EQ(0, empty.days);
    EXPECT_EQ(0, empty.totalReturn);
    EXPECT_TRUE(empty.months.empty());
}

} // namespace
