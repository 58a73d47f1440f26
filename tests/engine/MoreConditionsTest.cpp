// The more technical conditions: each filter on planted bars that it keeps or
// drops, windows shorter than their days, the parameter rules, and their
// place in the selection chain of a switch day (after the value rows and the
// technical row, gaps not refilled, unused with "仅价值选股").
#include "engine/CalcEngine.h"
#include "engine/MoreConditions.h"
#include "tests/support/Builders.h"
#include "tests/support/EngineTestMarket.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using enginetest::CEngineTestMarket;
using enginetest::kField1;

SMoreCondition Condition(uint8_t kind, int32_t n, int32_t m = 0, float low = 0, float high = 0)
{
    SMoreCondition c{};
    c.kind = kind;
    c.n = n;
    c.m = m;
    c.low = low;
    c.high = high;
    return c;
}

std::vector<float> Ramp(float from, float step, int count)
{
    std::vector<float> v;
    for (int i = 0; i < count; ++i)
        v.push_back(from + step * static_cast<float>(i));
    return v;
}

// Closes that grow by pct percent on each of the given days (1-based from
// the first bar), flat otherwise.
std::vector<float> Jumps(int count, std::vector<int> days, float pct)
{
    std::vector<float> v(static_cast<std::size_t>(count), 10.0f);
    for (int i = 1; i < count; ++i) {
        const bool jump = std::find(days.begin(), days.end(), i) != days.end();
        v[i] = jump ? v[i - 1] * (1.0f + pct / 100.0f) : v[i - 1];
    }
    return v;
}

struct SPlantedCase {
    const char* name;
    SMoreCondition condition;
    std::vector<float> close;
    std::vector<float> amount; // yuan; empty: 10 万 a day
    bool st;
    bool keeps;
};

TEST(MoreConditionsTest, EachFilterKeepsOrDropsAPlantedStock)
{
    const std::vector<float> rising = Ramp(10, 0.5f, 30);
    const std::vector<float> falling = Ramp(25, -0.5f, 30);
    const std::vector<float> flat(30, 10.0f);
    std::vector<float> peakLongAgo = Ramp(10, 1, 20); // top on bar 19, then down
    for (float c = 28; c > 18; --c)
        peakLongAgo.push_back(c);
    std::vector<float> peakLately = Ramp(10, 0.2f, 27); // top on the 3rd last bar
    peakLately.push_back(14.0f);
    peakLately.push_back(14.1f);
    std::vector<float> zigzag;
    for (int i = 0; i < 30; ++i)
        zigzag.push_back(i % 2 ? 11.0f : 10.0f);
    std::vector<float> steady{10.0f}; // +3 % every day
    for (int i = 1; i < 30; ++i)
        steady.push_back(steady.back() * 1.03f);
    const float wan = 10000.0f;

    const SPlantedCase cases[] = {
        {"close above the 20-day average: rising", Condition(kMoreCloseAboveMa, 20), rising, {}, false, true},
        {"close above the 20-day average: falling", Condition(kMoreCloseAboveMa, 20), falling, {}, false, false},
        {"close equal to its average is not above", Condition(kMoreCloseAboveMa, 20), flat, {}, false, false},
        {"5 bars for a 20-day average average the 5", Condition(kMoreCloseAboveMa, 20), Ramp(1, 1, 5), {}, false, true},
        {"a single bar is its own average", Condition(kMoreCloseAboveMa, 20), {7.0f}, {}, false, false},
        {"fast above slow: rising", Condition(kMoreFastAboveSlow, 5, 20), rising, {}, false, true},
        {"fast above slow: falling", Condition(kMoreFastAboveSlow, 5, 20), falling, {}, false, false},
        {"momentum 10 days, 0..20 %: +10 %", Condition(kMoreMomentum, 10, 0, 0, 20), Ramp(10, 0.1f, 11), {}, false, true},
        {"momentum 10 days, 0..20 %: +30 %", Condition(kMoreMomentum, 10, 0, 0, 20), Ramp(10, 0.3f, 11), {}, false, false},
        {"momentum 10 days, 0..20 %: falling", Condition(kMoreMomentum, 10, 0, 0, 20), falling, {}, false, false},
        {"momentum: the lower bound is kept", Condition(kMoreMomentum, 10, 0, 0, 20), flat, {}, false, true},
        {"momentum of 3 bars counts from the first", Condition(kMoreMomentum, 10, 0, 15, 25), {10, 11, 12}, {}, false, true},
        {"volatility below 2 %: flat", Condition(kMoreVolatility, 10, 0, 0, 2), flat, {}, false, true},
        {"volatility below 2 %: a zigzag of 10 %", Condition(kMoreVolatility, 10, 0, 0, 2), zigzag, {}, false, false},
        {"volatility: a steady climb varies little", Condition(kMoreVolatility, 10, 0, 0, 2), steady, {}, false, true},
        {"turnover at least 50 万: 60 万 a day", Condition(kMoreTurnover, 5, 0, 50), flat, std::vector<float>(30, 60 * wan), false, true},
        {"turnover at least 50 万: 40 万 a day", Condition(kMoreTurnover, 5, 0, 50), flat, std::vector<float>(30, 40 * wan), false, false},
        {"turnover averages the 5 days", Condition(kMoreTurnover, 5, 0, 50), {10, 10, 10, 10, 10, 10},
         {0, 100 * wan, 0, 100 * wan, 0, 100 * wan}, false, true},
        {"turnover of 2 bars averages the 2", Condition(kMoreTurnover, 5, 0, 50), {10, 10}, {20 * wan, 80 * wan}, false, true},
        {"new 20-day high within 5 days: rising", Condition(kMoreNewHigh, 20, 5), rising, {}, false, true},
        {"new 20-day high within 5 days: the top 11 days ago", Condition(kMoreNewHigh, 20, 5), peakLongAgo, {}, false, false},
        {"new 20-day high within 5 days: the top 3 days ago", Condition(kMoreNewHigh, 20, 5), peakLately, {}, false, true},
        {"at most 1 limit-up in 10 days: one", Condition(kMoreLimitUps, 10, 1), Jumps(30, {25}, 10), {}, false, true},
        {"at most 1 limit-up in 10 days: two", Condition(kMoreLimitUps, 10, 1), Jumps(30, {22, 27}, 10), {}, false, false},
        {"a limit-up before the window is not counted", Condition(kMoreLimitUps, 10, 1), Jumps(30, {5, 27}, 10), {}, false, true},
        {"+5 % days are limit-ups of an ST stock", Condition(kMoreLimitUps, 10, 1), Jumps(30, {22, 27}, 5), {}, true, false},
        {"+5 % days are no limit-ups otherwise", Condition(kMoreLimitUps, 10, 1), Jumps(30, {22, 27}, 5), {}, false, true},
        {"at most 0 limit-ups", Condition(kMoreLimitUps, 10, 0), Jumps(30, {29}, 10), {}, false, false},
    };
    for (const SPlantedCase& c : cases) {
        std::vector<float> amount = c.amount;
        if (amount.empty())
            amount.assign(c.close.size(), 10 * wan);
        engine::SBarsToDay bars;
        bars.close = c.close.data();
        bars.amount = amount.data();
        bars.count = static_cast<int32_t>(c.close.size());
        bars.st = c.st;
        EXPECT_EQ(engine::PassesMoreCondition(c.condition, bars), c.keeps) << c.name;
    }
}

TEST(MoreConditionsTest, AveragesFollowTheSelectionsOwn)
{
    const std::vector<float> closes = Ramp(1, 1, 100);
    for (int n : {1, 10, 60, 240}) {
        const float own = engine::MovingAverageToDay(closes.data(), 100, n);
        float sum = 0.0f;
        int added = 0;
        for (int i = 99; i > 99 - n && i >= 0; --i, ++added)
            sum = sum + closes[i];
        EXPECT_EQ(own, sum / static_cast<float>(added)) << n;
    }
    EXPECT_EQ(engine::MovingAverageToDay(closes.data(), 5, 240), 3.0f) << "the 5 bars there are";
    EXPECT_EQ(engine::MovingAverageToDay(closes.data(), 0, 10), 0.0f);
}

TEST(MoreConditionsTest, AllMustHoldAndTheWindowCoversEach)
{
    SMoreConditions more{};
    more.version = kMoreConditionsVersion;
    more.count = 2;
    more.items[0] = Condition(kMoreCloseAboveMa, 20);
    more.items[1] = Condition(kMoreMomentum, 10, 0, 0, 5);
    const std::vector<float> rising = Ramp(10, 0.5f, 30); // +50 % over 10 days
    const std::vector<float> amount(30, 1e5f);
    engine::SBarsToDay bars{rising.data(), amount.data(), 30, false};
    EXPECT_TRUE(engine::PassesMoreCondition(more.items[0], bars));
    EXPECT_FALSE(engine::PassesMoreConditions(more, bars));
    more.count = 1;
    EXPECT_TRUE(engine::PassesMoreConditions(more, bars));

    struct SWindowCase {
        SMoreCondition c;
        int32_t window;
    };
    const SWindowCase windows[] = {
        {Condition(kMoreCloseAboveMa, 20), 20},   {Condition(kMoreFastAboveSlow, 5, 60), 60},
        {Condition(kMoreMomentum, 10, 0, 0, 1), 11}, {Condition(kMoreVolatility, 10, 0, 0, 1), 11},
        {Condition(kMoreTurnover, 7, 0, 1), 7},   {Condition(kMoreNewHigh, 20, 5), 24},
        {Condition(kMoreLimitUps, 10, 1), 11},
    };
    for (const SWindowCase& w : windows) {
        SMoreConditions one{kMoreConditionsVersion, 1, {w.c}};
        EXPECT_EQ(engine::MoreConditionsWindow(one), w.window) << int(w.c.kind);
    }
    SMoreConditions unset{};
    unset.count = 1;
    unset.items[0] = Condition(kMoreCloseAboveMa, 20);
    EXPECT_FALSE(engine::HasMoreConditions(unset)) << "a record without its version is not in use";
}

struct SCheckCase {
    SMoreCondition c;
    const char* key; // empty: accepted
    const char* message;
};

TEST(MoreConditionsTest, ParameterRules)
{
    const SCheckCase cases[] = {
        {Condition(kMoreCloseAboveMa, 20), "", ""},
        {Condition(kMoreCloseAboveMa, 0), "days", engine::kMsgMoreDaysRange},
        {Condition(kMoreCloseAboveMa, 1001), "days", engine::kMsgMoreDaysRange},
        {Condition(kMoreFastAboveSlow, 20, 20), "slow", engine::kMsgMoreFastSlow},
        {Condition(kMoreFastAboveSlow, 0, 20), "fast", engine::kMsgMoreDaysRange},
        {Condition(kMoreMomentum, 10, 0, 5, 1), "maxPct", engine::kMsgMoreMomentumRange},
        {Condition(kMoreMomentum, 10, 0, -5, -5), "", ""},
        {Condition(kMoreVolatility, 10, 0, 0, 0), "maxPct", engine::kMsgMoreVolatility},
        {Condition(kMoreTurnover, 10, 0, -1), "minWan", engine::kMsgMoreTurnover},
        {Condition(kMoreNewHigh, 20, 0), "withinDays", engine::kMsgMoreDaysRange},
        {Condition(kMoreLimitUps, 10, -1), "maxCount", engine::kMsgMoreLimitCount},
        {Condition(kMoreLimitUps, 10, 0), "", ""},
        {Condition(0, 10), "kind", engine::kMsgMoreUnknownKind},
        {Condition(8, 10), "kind", engine::kMsgMoreUnknownKind},
    };
    for (const SCheckCase& c : cases) {
        SMoreConditions more{kMoreConditionsVersion, 2, {Condition(kMoreCloseAboveMa, 5), c.c}};
        const engine::SMoreCheck check = engine::CheckMoreConditions(more);
        EXPECT_EQ(check.ok, *c.key == '\0') << int(c.c.kind) << " " << c.message;
        if (!check.ok) {
            EXPECT_EQ(check.index, 1);
            EXPECT_EQ(check.key, c.key);
            EXPECT_EQ(check.message, c.message);
        }
    }
    SMoreConditions tooMany{kMoreConditionsVersion, 9, {}};
    EXPECT_EQ(engine::CheckMoreConditions(tooMany).message, engine::kMsgMoreTooMany);
}

// Four stocks ranked by one value row, the best first; S1 and S3 fall over
// the last 30 days, S0, S2 and S4 rise.
class MoreConditionsChainTest : public ::testing::Test {
protected:
    static constexpr int kDays = 60;

    void SetUp() override
    {
        market.Calendar(enginetest::Weekdays(20240101, kDays));
        for (int i = 0; i < 5; ++i) {
            const std::string code = "SHHQS" + std::to_string(i);
            const bool falls = i == 1 || i == 3;
            std::vector<float> closes = Ramp(20, 0.1f, 30);
            const std::vector<float> tail = Ramp(23, falls ? -0.2f : 0.2f, 30);
            closes.insert(closes.end(), tail.begin(), tail.end());
            market.Stock(code, "S" + std::to_string(i), closes);
            market.Value(code, kField1, 100.0f - static_cast<float>(i));
        }
    }

    std::vector<std::string> Select(uint8_t method, int32_t topCount, bool withMore,
                                     uint8_t techFlags = 0)
    {
        SCalcSettings s = builders::BasicSettings(0, static_cast<uint32_t>(topCount));
        s.condition.selectMethod = method;
        s.condition.techFlags = techFlags;
        s.condition.valueIndicators[0].indicatorId = kField1;
        s.condition.valueIndicators[0].topCount = topCount;
        if (withMore) {
            s.more.version = kMoreConditionsVersion;
            s.more.count = 1;
            s.more.items[0] = Condition(kMoreCloseAboveMa, 20);
        }
        CCalcEngine::GoodsList candidates;
        for (int i = 0; i < 5; ++i)
            candidates.push_back(market.Find("SHHQS" + std::to_string(i)));
        CCalcEngine engine(market.Services());
        engine.SetSettings(s);
        CCalcEngine::HoldList out;
        engine.SelectStocks(market.CalendarDates().back(), s.condition, candidates, out);
        std::vector<std::string> codes;
        for (std::size_t i = 0; i < out.size(); ++i) {
            EXPECT_EQ(out[i].slot, static_cast<int32_t>(i)) << "numbered again";
            codes.push_back(std::string(out[i].goods->GetFullCode()).substr(4));
        }
        return codes;
    }

    CEngineTestMarket market;
};

TEST_F(MoreConditionsChainTest, AfterTheValueRowsAndTheTechnicalRowWithoutRefilling)
{
    using V = std::vector<std::string>;
    // The row keeps S0..S2; the condition then drops S1 and S4 is not taken in.
    EXPECT_EQ(Select(kSelectValueThenTech, 3, false), (V{"S0", "S1", "S2"}));
    EXPECT_EQ(Select(kSelectValueThenTech, 3, true), (V{"S0", "S2"}));
    EXPECT_EQ(Select(kSelectTechThenValue, 3, true), (V{"S0", "S2"}));
    EXPECT_EQ(Select(kSelectValueThenTech, 5, true), (V{"S0", "S2", "S4"}));
    // With the moving-average check too, both must hold.
    EXPECT_EQ(Select(kSelectValueThenTech, 5, true, kTechMa10AboveMa60), (V{"S0", "S2", "S4"}));
}

TEST_F(MoreConditionsChainTest, ACloseArrayAndTheSeriesCallsJudgeAlike)
{
    SCalcSettings s = builders::BasicSettings(0, 5);
    s.condition.selectMethod = kSelectValueThenTech;
    s.more.version = kMoreConditionsVersion;
    s.more.count = 2;
    s.more.items[0] = Condition(kMoreCloseAboveMa, 20);
    s.more.items[1] = Condition(kMoreMomentum, 10, 0, 0, 10);
    CCalcEngine engine(market.Services());
    engine.SetSettings(s);
    EXPECT_TRUE(engine.UsesMoreConditions());
    const int32_t day = market.CalendarDates().back();
    int kept = 0;
    for (int i = 0; i < 5; ++i) {
        host::IGoodsInfo* goods = market.Find("SHHQS" + std::to_string(i));
        host::IKlineChain* series = engine.GetKline(goods);
        ASSERT_NE(series, nullptr);
        const int32_t pos = series->GetCount() - 1;
        std::vector<float> closes;
        for (int32_t p = 0; p <= pos; ++p)
            closes.push_back(series->GetValue(p, host::kFieldClose));
        const bool bySeries = engine.MeetsMoreConditions(goods, series, nullptr, pos, day);
        EXPECT_EQ(engine.MeetsMoreConditions(goods, series, closes.data(), pos, day), bySeries) << i;
        kept += bySeries ? 1 : 0;
    }
    EXPECT_EQ(kept, 3) << "the three rising stocks, +7.5 % over 10 days";
    s.condition.selectMethod = kSelectValueOnly;
    engine.SetSettings(s);
    EXPECT_FALSE(engine.UsesMoreConditions());
}

TEST_F(MoreConditionsChainTest, UnusedWithValueOnlySelection)
{
    using V = std::vector<std::string>;
    EXPECT_EQ(Select(kSelectValueOnly, 3, true), (V{"S0", "S1", "S2"}));
}

} // namespace
