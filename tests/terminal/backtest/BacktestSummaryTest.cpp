// The figures printed after a back-test: returns, volatility and the
// deepest drawdown with its dates, on small hand-checked series.
#include "terminal/backtest/BacktestSummary.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

std::vector<SYieldItem> Series(const std::vector<float>& values, int32_t firstDate = 20240101)
{
    std::vector<SYieldItem> items;
    for (std::size_t i = 0; i < values.size(); ++i) {
        const float v = values[i];
        items.push_back({firstDate + static_cast<int32_t>(i), 0, 0.0, 0.0, v, v, v, v});
    }
    return items;
}

TEST(BacktestSummary, EmptySeries)
{
    const terminal::backtest::SBacktestSummary s = terminal::backtest::ComputeSummary({}, 12.5);
    EXPECT_EQ(s.days, 0);
    EXPECT_EQ(s.totalReturn, 0.0);
    EXPECT_EQ(s.maxDrawdown, 0.0);
    EXPECT_EQ(s.feesPaid, 12.5);
    EXPECT_NE(terminal::backtest::FormatSummary(s).find("days simulated:        0"), std::string::npos);
}

TEST(BacktestSummary, ReturnsAgainstTheBase)
{
    const terminal::backtest::SBacktestSummary s = terminal::backtest::ComputeSummary(Series({1100, 1210}), 0);
    EXPECT_EQ(s.days, 2);
    EXPECT_EQ(s.firstDate, 20240101);
    EXPECT_EQ(s.lastDate, 20240102);
    EXPECT_DOUBLE_EQ(s.finalIndex, 1210.0);
    EXPECT_NEAR(s.totalReturn, 0.21, 1e-12);
    EXPECT_NEAR(s.annualReturn, std::pow(1.21, 252.0 / 2.0) - 1.0, 1e-6);
    // Two daily returns of exactly 10 %: no spread.
    EXPECT_NEAR(s.annualVolatility, 0.0, 1e-9);
    EXPECT_EQ(s.maxDrawdown, 0.0);
}

TEST(BacktestSummary, VolatilityIsTheSampleDeviationAnnualised)
{
    // Daily returns +10 %, -10 %, +10 %: mean 1/30, sample deviation
    // sqrt(((2/30+... )) computed directly below.
    const std::vector<float> values = {1100.0f, 990.0f, 1089.0f};
    const terminal::backtest::SBacktestSummary s = terminal::backtest::ComputeSummary(Series(values), 0);
    const double r[] = {0.1, 990.0 / 1100.0 - 1.0, 1089.0 / 990.0 - 1.0};
    const double mean = (r[0] + r[1] + r[2]) / 3.0;
    double ss = 0.0;
    for (double x : r)
        ss += (x - mean) * (x - mean);
    EXPECT_NEAR(s.annualVolatility, std::sqrt(ss / 2.0) * std::sqrt(252.0), 1e-6);
}

struct SDrawdownCase {
    const char* name;
    std::vector<float> values;
    double drawdown;
    int32_t peakDate;
    int32_t troughDate;
};

class Drawdown : public ::testing::TestWithParam<SDrawdownCase> {};

TEST_P(Drawdown, FindsTheDeepestFallAndItsDates)
{
    const SDrawdownCase& c = GetParam();
    const terminal::backtest::SBacktestSummary s = terminal::backtest::ComputeSummary(Series(c.values), 0);
    EXPECT_NEAR(s.maxDrawdown, c.drawdown, 1e-7);
    EXPECT_EQ(s.drawdownPeakDate, c.peakDate);
    EXPECT_EQ(s.drawdownTroughDate, c.troughDate);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Drawdown,
    ::testing::Values(
        SDrawdownCase{"rising", {1001, 1002, 1003}, 0.0, 0, 0},
        // Below the base from the first day: the peak is the base, dated day one.
        SDrawdownCase{"falls_from_base", {990, 900, 950}, 0.1, 20240101, 20240102},
        // A small fall, a new high, then a deeper fall: the later one counts.
        SDrawdownCase{"deeper_later", {1100, 1045, 1200, 1140, 960, 1300}, 0.2, 20240103,
                      20240105},
        // Equal highs: the fall is dated from the last day at the peak.
        SDrawdownCase{"repeated_peak", {1100, 1100, 990}, 0.1, 20240102, 20240103}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(BacktestSummary, FormatShowsEveryFigure)
{
    const terminal::backtest::SBacktestSummary s =
        terminal::backtest::ComputeSummary(Series({1100, 1045, 1200, 1140, 960, 1300}), 1234.567);
    const std::string text = terminal::backtest::FormatSummary(s);
    for (const char* part : {"days simulated:        6 (2024-01-01 .. 2024-01-06)",
                             "final index value:     1300.00", "total return:          30.00 %",
                             "max drawdown:          20.00 % (2024-01-03 .. 2024-01-05)",
                             "fees paid:             1234.57 yuan", "annualised return:",
                             "annualised volatility:"})
        EXPECT_NE(text.find(part), std::string::npos) << part << "\n" << text;
}

} // namespace
