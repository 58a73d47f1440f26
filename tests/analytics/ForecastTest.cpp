// The bootstrap forecast's properties: a fan without volatility is one path,
// a seed gives the same bands on any number of threads, an i.i.d. median
// meets its expectation, a 0 % deviation rule holds the share, a one-day
// horizon is the history's own distribution; and the history a run leaves.
#include "analytics/Forecast.h"

#include "common/CivilDate.h"
#include "engine/CalcSettings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace analytics {
namespace {

SForecastHistory History(std::vector<double> returns)
{
    SForecastHistory h;
    h.returns = std::move(returns);
    h.dates.assign(h.returns.size(), 20200101);
    return h;
}

// Returns whose logs are evenly spread and symmetric about mu.
std::vector<double> SymmetricReturns(double mu, double halfWidth, int count)
{
    std::vector<double> r;
    for (int i = 0; i < count; ++i)
        r.push_back(std::exp(mu - halfWidth + 2 * halfWidth * i / (count - 1)) - 1);
    return r;
}

SForecastResult Simulate(const SForecastHistory& h, const SForecastRules& rules, SForecastOptions o)
{
    SForecastResult result;
    std::string error;
    EXPECT_TRUE(RunForecast(h, rules, o, result, error)) << error;
    return result;
}

TEST(Forecast, ZeroVolatilityCollapsesTheFanToTheFixedPath)
{
    // Every day the same equity return and the fixed income at 3 %: each
    // band of each day is the one path, whatever the share and the rules.
    struct Case {
        const char* name;
        double share;
        int periodicDays;
        bool totalRule;
    } cases[] = {{"all equity", 1.0, 0, false},
                 {"70 % drifting", 0.7, 0, false},
                 {"70 % monthly", 0.7, 21, false},
                 {"50 % deviation 2 %", 0.5, 0, true}};
    const SForecastHistory h = History(std::vector<double>(50, 0.0004));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SForecastRules rules;
        rules.fixedIncomeRate = 0.03;
        rules.feeFraction = 0.001;
        rules.periodicDays = c.periodicDays;
        rules.totalRule = c.totalRule;
        rules.totalDeviation = 0.02;
        SForecastOptions o;
        o.days = 300;
        o.paths = 200;
        o.shares = {c.share};
        const SForecastResult r = Simulate(h, rules, o);
        const SForecastShare& s = r.shares.front();
        double equity = c.share, fixed = 1 - c.share;
        for (int d = 0; d < o.days; ++d) {
            equity *= 1.0004;
            fixed *= std::pow(1.03, 1.0 / 252);
            for (double band : s.bands[d])
                ASSERT_DOUBLE_EQ(band, s.bands[d][2]) << "day " << d;
        }
        if (!c.periodicDays && !c.totalRule) {
            EXPECT_NEAR(s.bands.back()[2], 1000 * (equity + fixed), 1e-9);
        }
        EXPECT_DOUBLE_EQ(s.endValue.percentiles[0], s.endValue.percentiles[4]);
        EXPECT_NEAR(s.endValue.percentiles[2], s.bands.back()[2], 1e-9);
        EXPECT_EQ(s.maxDrawdown.percentiles[4], 0.0);
        EXPECT_EQ(s.probEndBelowStart, 0.0);
    }
}

TEST(Forecast, AFixedSeedGivesTheSameFiguresOnAnyNumberOfThreads)
{
    const SForecastHistory h = History(SymmetricReturns(0.0003, 0.03, 37));
    SForecastRules rules;
    rules.fixedIncomeRate = 0.025;
    rules.feeFraction = 0.0005;
    rules.periodicDays = 21;
    rules.periodicMinDeviation = 0.01;
    rules.totalRule = true;
    rules.totalDeviation = 0.05;
    SForecastOptions o;
    o.days = 400;
    o.paths = 1000;
    o.seed = 42;
    o.shares = {0.5, 0.7, 0.9};
    o.threads = 1;
    const SForecastResult one = Simulate(h, rules, o);
    for (unsigned threads : {2u, 3u, 8u}) {
        SCOPED_TRACE(threads);
        o.threads = threads;
        const SForecastResult many = Simulate(h, rules, o);
        ASSERT_EQ(many.shares.size(), one.shares.size());
        for (std::size_t s = 0; s < one.shares.size(); ++s) {
            EXPECT_EQ(many.shares[s].bands, one.shares[s].bands);
            EXPECT_EQ(many.shares[s].annualReturn.percentiles, one.shares[s].annualReturn.percentiles);
            EXPECT_EQ(many.shares[s].maxDrawdown.percentiles, one.shares[s].maxDrawdown.percentiles);
            EXPECT_EQ(many.shares[s].probRecoveryLonger, one.shares[s].probRecoveryLonger);
        }
    }
    // Another seed draws other paths.
    o.seed = 43;
    EXPECT_NE(Simulate(h, rules, o).shares[0].bands, one.shares[0].bands);
}

TEST(Forecast, MedianOfAnIidBootstrapMeetsItsExpectation)
{
    // Block length 1 draws i.i.d. days; with logs symmetric about mu the
    // median of the sum of H logs is H mu. The sample median's standard
    // error is about 1.2533 sd sqrt(H / N) (sd of a uniform spread: half
    // width / sqrt 3); the tolerance is four of them.
    struct Case {
        double mu;
        double halfWidth;
        int days;
    } cases[] = {{0.0004, 0.02, 252}, {-0.0002, 0.035, 504}, {0.001, 0.01, 60}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.days);
        SForecastRules rules;
        SForecastOptions o;
        o.days = c.days;
        o.paths = 20000;
        o.blockLength = 1;
        o.shares = {1.0};
        const SForecastResult r = Simulate(History(SymmetricReturns(c.mu, c.halfWidth, 41)), rules, o);
        const double expected = 1000 * std::exp(c.mu * c.days);
        const double error = 1.2533 * c.halfWidth / std::sqrt(3.0) * std::sqrt(c.days / double(o.paths));
        EXPECT_NEAR(std::log(r.shares[0].endValue.percentiles[2] / expected), 0.0, 4 * error);
        // The band of the last day agrees with the exact median within a bin.
        EXPECT_NEAR(r.shares[0].bands.back()[2] / r.shares[0].endValue.percentiles[2], 1.0,
                    kBandBinWidth);
    }
}

TEST(Forecast, ZeroDeviationRebalancingKeepsTheShare)
{
    struct Case {
        const char* name;
        int periodicDays;
        bool totalRule;
        double expectDrift; // some distance from the share expected after drifting
    } cases[] = {{"total-asset rule at 0 %", 0, true, 0},
                 {"daily periodic at 0 %", 1, false, 0},
                 {"no rule drifts", 0, false, 0.01}};
    const SForecastHistory h = History(SymmetricReturns(0.0005, 0.03, 25));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SForecastRules rules;
        rules.fixedIncomeRate = 0.03;
        rules.periodicDays = c.periodicDays;
        rules.totalRule = c.totalRule;
        SForecastOptions o;
        o.days = 252;
        o.paths = 300;
        o.shares = {0.6};
        const SForecastResult r = Simulate(h, rules, o);
        if (c.expectDrift == 0)
            EXPECT_NEAR(r.shares[0].meanEquityShare, 0.6, 1e-12);
        else
            EXPECT_GT(std::fabs(r.shares[0].meanEquityShare - 0.6), c.expectDrift);
    }
}

TEST(Forecast, OneDayHorizonIsTheEmpiricalOneDayDistribution)
{
    // 20 returns from -4.75 % to +4.75 %: a day's paths draw each alike, so
    // the percentiles are the history's within one step (0.5 %) of it.
    std::vector<double> returns;
    for (int i = 0; i < 20; ++i)
        returns.push_back(-0.0475 + 0.005 * i);
    SForecastOptions o;
    o.days = 1;
    o.paths = 40000;
    o.shares = {1.0};
    const SForecastResult r = Simulate(History(returns), SForecastRules(), o);
    std::vector<double> sorted = returns;
    for (std::size_t k = 0; k < kForecastPercentiles.size(); ++k) {
        const double p = kForecastPercentiles[k] / 100.0;
        const double empirical = sorted[static_cast<std::size_t>(p * 19 + 0.5)];
        SCOPED_TRACE(kForecastPercentiles[k]);
        EXPECT_NEAR(r.shares[0].endValue.percentiles[k] / 1000 - 1, empirical, 0.0051);
        EXPECT_NEAR(r.shares[0].bands[0][k] / 1000 - 1, empirical, 0.0051 + 0.003);
    }
    // Half of the returns are losses.
    EXPECT_NEAR(r.shares[0].probEndBelowStart, 0.5, 0.015);
}

TEST(Forecast, ScenarioPlaysTheChosenStretchFirst)
{
    // A stretch of ten -3 % days put first: every path falls by it, so the
    // fan's top band on day 10 is the stretch's value.
    std::vector<double> returns(100, 0.01);
    for (int i = 40; i < 50; ++i)
        returns[i] = -0.03;
    SForecastOptions o;
    o.days = 30;
    o.paths = 500;
    o.shares = {1.0};
    o.scenario = std::make_pair(40, 49);
    const SForecastResult r = Simulate(History(returns), SForecastRules(), o);
    EXPECT_NEAR(r.shares[0].bands[9][4], 1000 * std::pow(0.97, 10), 1e-6);
    EXPECT_GT(r.shares[0].maxDrawdown.percentiles[0], 0.26);
    EXPECT_EQ(r.shares[0].probDrawdownBeyond[0], 1.0);
}

TEST(Forecast, BadInputIsRefusedWithAReason)
{
    struct Case {
        const char* name;
        std::vector<double> returns;
        int days;
        int paths;
        std::vector<double> shares;
        std::optional<std::pair<int, int>> scenario;
        const char* says;
    } cases[] = {
        {"no history", {}, 10, 10, {}, {}, "no daily return"},
        {"no day", {0.01}, 0, 10, {}, {}, "horizon"},
        {"no path", {0.01}, 10, 0, {}, {}, "path"},
        {"share above 100 %", {0.01}, 10, 10, {1.2}, {}, "between 0 and 100"},
        {"scenario past the end", {0.01, 0.02}, 10, 10, {}, std::make_pair(1, 2), "scenario"},
        {"a total loss in the history", {0.01, -1.0}, 10, 10, {}, {}, "-100 %"},
        {"bands beyond 1 GB", {0.01}, 30000, 10, {0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8}, {}, "1 GB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SForecastOptions o;
        o.days = c.days;
        o.paths = c.paths;
        o.shares = c.shares;
        o.scenario = c.scenario;
        SForecastResult r;
        std::string error;
        EXPECT_FALSE(RunForecast(History(c.returns), SForecastRules(), o, r, error));
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
    }
}

TEST(Forecast, StopEndsTheRunWithoutFigures)
{
    std::atomic<uint8_t> stop{1};
    SForecastResult r;
    std::string error;
    EXPECT_FALSE(RunForecast(History({0.01, -0.01}), SForecastRules(), SForecastOptions(), r,
                             error, &stop));
    EXPECT_TRUE(r.shares.empty());
}

TEST(ForecastBlockLength, FollowsTheSeriesDependence)
{
    // White noise wants short blocks; a slowly mean-reverting AR(1) long ones.
    uint64_t state = 7;
    auto normal = [&] {
        double sum = 0;
        for (int i = 0; i < 12; ++i) {
            state = state * 6364136223846793005ULL + 1442695040888963407ULL;
            sum += static_cast<double>(state >> 11) * 0x1.0p-53;
        }
        return sum - 6;
    };
    std::vector<double> noise, ar;
    double x = 0;
    for (int i = 0; i < 2000; ++i) {
        noise.push_back(normal());
        x = 0.9 * x + normal();
        ar.push_back(x);
    }
    EXPECT_LT(PolitisWhiteBlockLength(noise), 3.0);
    EXPECT_GT(PolitisWhiteBlockLength(ar), 15.0);
    std::string rule;
    const double b = BlockLengthRule(noise, rule);
    EXPECT_GE(b, 1.0);
    EXPECT_NE(rule.find("Politis-White"), std::string::npos);
}

TEST(ForecastHistoryOfARun, BacksOutTheMoneyMovedBetweenSleeves)
{
    // Day 2: equity rose 2 %, then 10 000 moved to fixed income; day 3 (a
    // Monday, three calendar days) equity fell 1 % and nothing moved, nor
    // on day 4: the rate is the one most days show.
    const double rate = 0.03;
    const auto growth = [&](int days) {
        return std::pow(static_cast<double>(static_cast<float>(1 + rate)),
                        static_cast<double>(static_cast<float>(days / 365.0)));
    };
    std::vector<SIndexDay> days(4);
    days[0] = {20240104, 1000, 700000, 300000};
    days[1] = {20240105, 1000, 700000 * 1.02 - 10000, 300000 * growth(1) + 10000};
    days[2] = {20240108, 1000, days[1].equity * 0.99, days[1].fixedIncome * growth(3)};
    days[3] = {20240109, 1000, days[2].equity, days[2].fixedIncome * growth(1)};
    const SForecastHistory h = EquitySleeveHistory(days, rate);
    ASSERT_EQ(h.returns.size(), 3u);
    EXPECT_NEAR(h.returns[0], 0.02, 1e-12);
    EXPECT_NEAR(h.returns[1], -0.01, 1e-12);
    EXPECT_EQ(h.dates[1], 20240108);
    EXPECT_NEAR(ImpliedFixedIncomeRate(days), rate, 1e-6);
    EXPECT_NEAR(FirstDayEquityShare(days), 0.7, 1e-12);
}

TEST(ForecastHistoryOfARun, BenchmarkReturnsOnTheRunsDays)
{
    std::vector<SIndexDay> days = {{20240104, 1000, 1, 0}, {20240105, 1000, 1, 0},
                                   {20240108, 1000, 1, 0}, {20240109, 1000, 1, 0}};
    SBenchmarkSeries b;
    b.points = {{20240103, 90}, {20240104, 100}, {20240105, 110}, {20240109, 99}};
    const SForecastHistory h = BenchmarkHistory(days, b);
    ASSERT_EQ(h.returns.size(), 2u);
    EXPECT_NEAR(h.returns[0], 0.10, 1e-12);
    EXPECT_NEAR(h.returns[1], -0.10, 1e-12); // over the day the benchmark lacks
}

TEST(ForecastRules, ComeFromTheRunsSettings)
{
    SCalcSettings settings;
    std::memset(&settings, 0, sizeof settings);
    settings.configure.configMode = kConfigFixed;
    settings.configure.fixedEquityPct = 70;
    settings.condition.fixedIncomeRate = 0.03f;
    settings.condition.equityFeeBp = 15;
    settings.condition.rebalanceFlags = kRebalancePeriodic | kRebalanceTotal | kRebalanceSingle;
    settings.condition.rebalancePeriod = kPeriodMonthly;
    settings.condition.periodicMinDeviationPct = 5;
    settings.condition.totalDeviationPct = 10;
    const SForecastRules rules = RulesFromSettings(settings, {});
    EXPECT_NEAR(rules.equityShare, 0.7, 1e-12);
    EXPECT_NEAR(rules.fixedIncomeRate, 0.03, 1e-7);
    EXPECT_NEAR(rules.feeFraction, 0.0015, 1e-12);
    EXPECT_EQ(rules.periodicDays, 21);
    EXPECT_NEAR(rules.periodicMinDeviation, 0.05, 1e-9);
    EXPECT_TRUE(rules.totalRule);
    EXPECT_NEAR(rules.totalDeviation, 0.10, 1e-9);
}

} // namespace
} // namespace analytics
