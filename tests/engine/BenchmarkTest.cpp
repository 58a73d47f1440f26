// The benchmark split between equity and fixed income (fixed and varying by
// the target index's averages) and the interest of the fixed-income part.
#include "engine/CalcEngine.h"
#include "index/YieldItem.h"
#include "tests/support/Builders.h"
#include "tests/support/CountedGoods.h"
#include "tests/support/EngineTestMarket.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>

namespace {

using enginetest::CCountedGoods;
using enginetest::CEngineTestMarket;

// Every goods of the host has a series; the target index without one is
// the host's goods seen through this, under its own id.
class CSeriesLessById final : public host::IGoodsById {
public:
    CSeriesLessById(host::IGoodsById* inner, host::IGoodsInfo& goods)
        : m_inner(inner), m_goods(goods, false), m_id(goods.GetId())
    {
    }
    host::IGoodsInfo* GetGoods(int32_t id) override
    {
        return id == m_id ? &m_goods : m_inner->GetGoods(id);
    }

private:
    host::IGoodsById* m_inner;
    CCountedGoods m_goods;
    int32_t m_id;
};

class BenchmarkTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dates = enginetest::Weekdays(20230102, 300);
        market.Calendar(dates);
    }
    void MakeEngine() { MakeEngine(market.Services()); }
    void MakeEngine(const SEngineHost& services)
    {
        engine = std::make_unique<CCalcEngine>(services);
        engine->SetSettings(settings);
    }
    int32_t IdOf(const std::string& fullCode) { return market.Get(fullCode).GetId(); }

    CEngineTestMarket market;
    std::vector<int32_t> dates;
    SCalcSettings settings = builders::BasicSettings(20230102, 20);
    std::unique_ptr<CCalcEngine> engine;
};

TEST_F(BenchmarkTest, FixedSplitOnTheFirstSwitchDaySetsFixedIncomeAndBudget)
{
    settings.configure.fixedEquityPct = 70.0f;
    settings.configure.totalCapital = 1000000.0;
    settings.configure.positionCount = 20;
    MakeEngine();
    engine->CalcBenchmark(dates[0]);
    const SRunState& run = engine->RunState();
    EXPECT_DOUBLE_EQ(run.benchEquity, 700000.0);
    EXPECT_DOUBLE_EQ(run.benchFixed, 300000.0);
    EXPECT_DOUBLE_EQ(run.fixedIncome, 300000.0);
    EXPECT_DOUBLE_EQ(run.budget, 35000.0);

    // A later switch day with another split moves only the benchmark: the
    // portfolio's fixed income and the per-position budget stay.
    engine->MutableRunState().lastSwitchDate = dates[0];
    engine->MutableRunState().fixedIncome = 310000.0;
    SCalcSettings later = settings;
    later.configure.fixedEquityPct = 40.0f;
    engine->SetSettings(later);
    engine->CalcBenchmark(dates[20]);
    EXPECT_DOUBLE_EQ(run.benchEquity, 400000.0);
    EXPECT_DOUBLE_EQ(run.benchFixed, 600000.0);
    EXPECT_DOUBLE_EQ(run.fixedIncome, 310000.0);
    EXPECT_DOUBLE_EQ(run.budget, 35000.0);
}

TEST_F(BenchmarkTest, UnknownModeKeepsThePreviousBenchmark)
{
    settings.configure.fixedEquityPct = 60.0f;
    MakeEngine();
    engine->CalcBenchmark(dates[0]);
    engine->MutableRunState().lastSwitchDate = dates[0];
    SCalcSettings other = settings;
    other.configure.configMode = 7;
    other.configure.totalCapital = 2000000.0;
    engine->SetSettings(other);
    engine->CalcBenchmark(dates[5]);
    EXPECT_DOUBLE_EQ(engine->RunState().benchEquity, 600000.0);
    EXPECT_DOUBLE_EQ(engine->RunState().benchFixed, 1400000.0);
}

// The target index: 240 bars ending on the day, in three segments of 120,
// 60 and 60 bars, so that the averages are set exactly.
struct SVaryingCase {
    const char* name;
    float early, middle, late; // closes of bars 1-120, 121-180, 181-240
    double equityPct;          // expected split (up 80, mid 50, down 20)
};

class VaryingBenchmarkTest : public BenchmarkTest,
                             public ::testing::WithParamInterface<SVaryingCase> {};

TEST_P(VaryingBenchmarkTest, SplitFollowsTheIndexAverages)
{
    const SVaryingCase& c = GetParam();
    std::vector<float> closes;
    for (int i = 0; i < 240; ++i)
        closes.push_back(i < 120 ? c.early : i < 180 ? c.middle : c.late);
    market.Goods("SHHQ000300", "沪深300", terminal::EGoodsKind::Index, closes);
    settings.configure.configMode = kConfigVarying;
    settings.configure.targetIndexId = IdOf("SHHQ000300");
    settings.configure.upEquityPct = 80.0f;
    settings.configure.midEquityPct = 50.0f;
    settings.configure.downEquityPct = 20.0f;
    settings.configure.positionCount = 10;
    MakeEngine();
    engine->CalcBenchmark(dates[239]);
    const double expected = c.equityPct * 1000000.0 / 100.0;
    EXPECT_DOUBLE_EQ(engine->RunState().benchEquity, expected);
    EXPECT_DOUBLE_EQ(engine->RunState().benchFixed, 1000000.0 - expected);
    EXPECT_DOUBLE_EQ(engine->RunState().fixedIncome, 1000000.0 - expected);
    EXPECT_DOUBLE_EQ(engine->RunState().budget, expected / 10.0);
}

INSTANTIATE_TEST_SUITE_P(
    Averages, VaryingBenchmarkTest,
    ::testing::Values(
        // m240 = m120 = m60: equal averages count as MA120 over MA240.
        SVaryingCase{"Flat", 10.0f, 10.0f, 10.0f, 80.0},
        SVaryingCase{"Rising", 10.0f, 12.0f, 14.0f, 80.0},
        // m120 10 < m240 15, m60 12 > m120.
        SVaryingCase{"Recovering", 20.0f, 8.0f, 12.0f, 50.0},
        // m120 10 < m240 15, m60 = m120.
        SVaryingCase{"FallenAndFlat", 20.0f, 10.0f, 10.0f, 20.0},
        SVaryingCase{"Falling", 20.0f, 14.0f, 6.0f, 20.0}),
    [](const ::testing::TestParamInfo<SVaryingCase>& info) { return std::string(info.param.name); });

TEST_F(BenchmarkTest, VaryingSplitWithAMissingAverageFallsToTheLowShare)
{
    // A close that is not a number spoils every average it enters: no
    // comparison holds.
    std::vector<terminal::SBarSpec> bars;
    for (std::size_t i = 0; i < 240; ++i) {
        const float c = i == 239 ? std::numeric_limits<float>::quiet_NaN() : 10.0f;
        bars.push_back({dates[i], c, c, c, c, 10000.0f, c * 10000.0f});
    }
    market.Builder().GoodsBars("SHHQ000300", "沪深300", terminal::EGoodsKind::Index, bars);
    settings.configure.configMode = kConfigVarying;
    settings.configure.targetIndexId = IdOf("SHHQ000300");
    settings.configure.upEquityPct = 80.0f;
    settings.configure.midEquityPct = 50.0f;
    settings.configure.downEquityPct = 20.0f;
    MakeEngine();
    engine->CalcBenchmark(dates[239]);
    EXPECT_DOUBLE_EQ(engine->RunState().benchEquity, 200000.0);
}

TEST_F(BenchmarkTest, VaryingSplitWithoutIndexOrSeriesPutsEverythingInFixedIncome)
{
    market.Goods("SHHQ000300", "沪深300", terminal::EGoodsKind::Index, {});
    SEngineHost services = market.Services();
    CSeriesLessById seriesLess(services.goodsById, market.Get("SHHQ000300")); // no day series
    services.goodsById = &seriesLess;
    struct SCase {
        int32_t indexId;
    };
    const SCase cases[] = {{IdOf("SHHQ000300")}, {9999}};
    for (const SCase& c : cases) {
        settings.configure.configMode = kConfigVarying;
        settings.configure.targetIndexId = c.indexId;
        settings.configure.upEquityPct = 80.0f;
        settings.configure.positionCount = 20;
        MakeEngine(services);
        engine->CalcBenchmark(dates[10]);
        const SRunState& run = engine->RunState();
        EXPECT_DOUBLE_EQ(run.benchEquity, 0.0) << c.indexId;
        EXPECT_DOUBLE_EQ(run.benchFixed, 1000000.0) << c.indexId;
        EXPECT_DOUBLE_EQ(run.fixedIncome, 1000000.0) << c.indexId;
        EXPECT_DOUBLE_EQ(run.budget, 0.0) << c.indexId;
    }
}

class InterestTest : public ::testing::Test {
protected:
    // Accrues 300 000 yuan from the calendar's previous day to `day`.
    double Gain(const std::vector<int32_t>& calendarDates, int32_t day, float rate)
    {
        CEngineTestMarket market;
        market.Calendar(calendarDates);
        SCalcSettings settings = builders::BasicSettings(calendarDates.front(), 10);
        settings.condition.fixedIncomeRate = rate;
        CCalcEngine engine(market.Services());
        engine.SetSettings(settings);
        double fixedIncome = 300000.0;
        engine.AccrueFixedIncome(day, engine.GetKline(market.Find("SHHQ000001")), fixedIncome);
        return fixedIncome - 300000.0;
    }
};

TEST_F(InterestTest, CompoundsOverCalendarDays)
{
    // 2024-01-04 Thursday, 01-05 Friday, 01-08 Monday.
    const std::vector<int32_t> week = {20240103, 20240104, 20240105, 20240108};
    struct SCase {
        const char* what;
        std::vector<int32_t> calendar;
        int32_t day;
        float rate;
        double low, high;
    };
    const SCase cases[] = {
        {"one day", week, 20240104, 0.03f, 24.29, 24.31},
        {"Friday to Monday", week, 20240108, 0.03f, 72.88, 72.90},
        // Just under 3 %: the rate is a single-precision value.
        {"a whole year", {20230104, 20240104}, 20240104, 0.03f, 8999.98, 8999.995},
        {"a leap-year February", {20240228, 20240301}, 20240301, 0.03f, 48.58, 48.60},
        {"no rate", week, 20240108, 0.0f, 0.0, 0.0},
        {"negative rate", week, 20240108, -0.02f, 0.0, 0.0},
        {"the calendar's first day", week, 20240103, 0.03f, 0.0, 0.0},
        {"before the calendar", week, 20231229, 0.03f, 0.0, 0.0},
    };
    for (const SCase& c : cases) {
        const double gain = Gain(c.calendar, c.day, c.rate);
        EXPECT_GE(gain, c.low) << c.what;
        EXPECT_LE(gain, c.high) << c.what;
    }
}

TEST_F(InterestTest, SameWeekendAcrossAClockChange)
{
    // The weekend of 2024-03-30/31 moves central European clocks forward:
    // a day of 23 hours must still count as a whole day.
    const char* old = std::getenv("TZ");
    const std::string saved = old ? old : "";
    ::setenv("TZ", "Europe/Berlin", 1);
    ::tzset();
    const double acrossChange = Gain({20240329, 20240401}, 20240401, 0.03f);
    if (old)
        ::setenv("TZ", saved.c_str(), 1);
    else
        ::unsetenv("TZ");
    ::tzset();
    const double plainWeekend = Gain({20240105, 20240108}, 20240108, 0.03f);
    EXPECT_DOUBLE_EQ(acrossChange, plainWeekend);
}

TEST(InterestInARun, FirstDayEarnsNothingAndLaterDaysEarnTheirCalendarDays)
{
    namespace fs = std::filesystem;
    CEngineTestMarket market; // in a folder of its own, removed with the host
    // The run starts on 01-15, after a holiday of 13 days; 01-19 is a Friday.
    market.Calendar({20240102, 20240115, 20240116, 20240119, 20240122, 20240123});
    SCalcSettings settings = builders::BasicSettings(20240115, 1);
    settings.configure.fixedEquityPct = 0.0f; // everything in fixed income
    settings.condition.fixedIncomeRate = 0.03f;
    CCalcEngine engine(market.Services());
    engine.SetSettings(settings);
    engine.SetBoard(market.Board());
    engine.RunSimulation(nullptr);
    ASSERT_TRUE(engine.LastRun().saved);

    std::ifstream in(fs::path(market.Host().HomeDir()) / "Quantor" / "External" /
                         "AtvIdx900001.dat",
                     std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_EQ(bytes.size(), 4 * sizeof(SYieldItem));
    SYieldItem days[4];
    std::memcpy(days, bytes.data(), bytes.size());

    EXPECT_EQ(days[0].nDate, 20240115);
    EXPECT_EQ(days[0].dFixIncome, 1000000.0);
    EXPECT_EQ(days[0].fClose, 1000.0f);
    const double oneDay = 1000000.0 * (std::pow(1.03, 1.0 / 365.0) - 1.0); // about 80.99
    struct SStep {
        int from, to;
        double calendarDays;
    };
    const SStep steps[] = {{0, 1, 1}, {1, 2, 3}, {2, 3, 3}};
    for (const SStep& step : steps) {
        const double gain = days[step.to].dFixIncome - days[step.from].dFixIncome;
        EXPECT_NEAR(gain, oneDay * step.calendarDays, 0.05 * step.calendarDays) << days[step.to].nDate;
    }
    EXPECT_GT(days[3].fClose, 1000.0f);
}

} // namespace
