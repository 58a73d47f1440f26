// Deviation rebalancing: when the periodic and total-asset checks move money
// between equity and fixed income, how the equity part is reduced or topped
// up, and how the single-stock check trims and tops up holdings.
#include "common/Text.h"
#include "engine/CalcEngine.h"
#include "tests/support/Builders.h"
#include "tests/support/CountedGoods.h"
#include "tests/support/EngineTestMarket.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

using builders::Holding;
using enginetest::CCountedGoods;
using enginetest::CEngineTestMarket;

// A board of goods seen through counters, under the real board's name and
// group (the host's series cannot count the reads of a field).
class CCountedBoard final : public host::IBoard {
public:
    CCountedBoard(host::IBoard& inner, std::vector<host::IGoodsInfo*> goods)
        : m_inner(inner), m_goods(std::move(goods))
    {
    }
    int32_t GetGoodsList(int32_t, host::IGoodsInfo*** out) override
    {
        auto* copy = new host::IGoodsInfo*[m_goods.size() + 1];
        std::copy(m_goods.begin(), m_goods.end(), copy);
        *out = copy;
        return static_cast<int32_t>(m_goods.size());
    }
    void ReleaseGoodsList(host::IGoodsInfo** list) override { delete[] list; }
    const char* GetName() override { return m_inner.GetName(); }
    host::IBoardGroup* GetParentGroup() override { return m_inner.GetParentGroup(); }

private:
    host::IBoard& m_inner;
    std::vector<host::IGoodsInfo*> m_goods;
};

constexpr int kDays = 30; // 2024-01-02 .. 2024-02-12, weekdays

class RebalanceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dates = enginetest::Weekdays(20240102, kDays);
        market.Calendar(dates);
        settings = builders::BasicSettings(dates[0], 4);
        settings.condition.rebalanceFlags = 0;
    }
    void MakeEngine()
    {
        engine = std::make_unique<CCalcEngine>(market.Services());
        engine->SetSettings(settings);
    }
    std::string Flat(const std::string& code, float close = 10.0f)
    {
        return Stock(code, code, std::vector<float>(kDays, close));
    }
    std::string Stock(const std::string& code, const std::string& name,
                      const std::vector<float>& closes)
    {
        market.Stock(code, name, closes);
        return code;
    }
    // The goods once every goods is added.
    host::IGoodsInfo* G(const std::string& code) { return &market.Get(code); }
    // A holding as the valuation just before a rebalancer leaves it.
    static SHoldItem Valued(host::IGoodsInfo* g, int32_t slot, int32_t shares, float price)
    {
        SHoldItem h = builders::Holding(g, slot, shares);
        h.price = price;
        h.value = static_cast<double>(price * static_cast<float>(shares));
        return h;
    }
    static const SHoldItem& Of(const CCalcEngine::HoldList& list, host::IGoodsInfo* g)
    {
        for (const SHoldItem& h : list)
            if (h.goods == g)
                return h;
        ADD_FAILURE() << "goods not held";
        return list.front();
    }
    host::IKlineChain* Calendar() { return engine->GetKline(market.Find("SHHQ000001")); }
    int32_t FirstOfFebruary() const
    {
        for (int32_t d : dates)
            if (d >= 20240201)
                return d;
        return 0;
    }

    CEngineTestMarket market;
    std::vector<int32_t> dates;
    SCalcSettings settings{};
    std::unique_ptr<CCalcEngine> engine;
};

// Four holdings worth 800 000 at a close of 10, fixed income 300 000, a 70 %
// equity benchmark: the equity share is 72.7 %, 2.7 points above.
class TotalAssetTest : public RebalanceTest {
protected:
    void SetUp() override
    {
        RebalanceTest::SetUp();
        for (int i = 0; i < 4; ++i)
            Flat("SHHQ60000" + std::to_string(i));
        for (int i = 0; i < 4; ++i)
            stocks[i] = G("SHHQ60000" + std::to_string(i));
    }
    SRebalanceResult Run(int32_t day, const std::vector<int32_t>& shares, double benchEquity,
                         double& cash)
    {
        holdings.clear();
        for (std::size_t i = 0; i < shares.size(); ++i)
            holdings.push_back(Holding(stocks[i], static_cast<int32_t>(i), shares[i]));
        return engine->RebalanceDay(day, Calendar(), 0.0, cash, 300000.0, benchEquity,
                                    1000000.0 - benchEquity, holdings, targets, "", {});
    }

    host::IGoodsInfo* stocks[4] = {};
    CCalcEngine::HoldList holdings, targets;
};

TEST_F(TotalAssetTest, DeviationAboveTheThresholdMovesMoneyOutOfEquity)
{
    struct SCase {
        float thresholdPct;
        bool moves;
    };
    const SCase cases[] = {{2.0f, true}, {3.0f, false}};
    for (const SCase& c : cases) {
        settings.condition.rebalanceFlags = kRebalanceTotal;
        settings.condition.totalDeviationPct = c.thresholdPct;
        MakeEngine();
        double cash = 0;
        const SRebalanceResult r = Run(dates[3], {26000, 24000, 16000, 14000}, 700000.0, cash);
        EXPECT_EQ(r.changed, c.moves) << c.thresholdPct;
        if (!c.moves) {
            EXPECT_EQ(r.transfer, 0.0);
            EXPECT_EQ(Of(holdings, stocks[0]).shares, 26000);
            continue;
        }
        EXPECT_NEAR(r.transfer, 30000.0, 0.01);
        // Only the heaviest holding is cut to the equal share of the reduced
        // equity (192 500 yuan, 19 200 shares); its proceeds cover the transfer.
        EXPECT_EQ(Of(holdings, stocks[0]).shares, 19200);
        EXPECT_EQ(Of(holdings, stocks[1]).shares, 24000);
        EXPECT_EQ(Of(holdings, stocks[2]).shares, 16000);
        EXPECT_EQ(Of(holdings, stocks[3]).shares, 14000);
        EXPECT_NEAR(cash, 67932.0 - 30000.0, 0.01);
    }
}

TEST_F(TotalAssetTest, IncreaseStopsAtTheFirstTopUpThatWouldOverspend)
{
    settings.condition.rebalanceFlags = kRebalanceTotal;
    settings.condition.totalDeviationPct = 2.0f;
    MakeEngine();
    double cash = 0;
    // Equity 600 000 of 900 000: 3.3 points below the benchmark, 30 000 to add.
    const SRebalanceResult r = Run(dates[3], {14000, 16000, 15000, 15000}, 700000.0, cash);
    EXPECT_TRUE(r.changed);
    EXPECT_NEAR(r.transfer, -30000.0, 0.01);
    // Smallest first toward 15 700 shares: 17 017 + 7 007 are spent, the
    // next 7 007 would overspend and ends the round, so the largest holding
    // keeps its shares although trimming it would have cost nothing.
    EXPECT_EQ(Of(holdings, stocks[0]).shares, 15700);
    EXPECT_EQ(Of(holdings, stocks[2]).shares, 15700);
    EXPECT_EQ(Of(holdings, stocks[3]).shares, 15000);
    EXPECT_EQ(Of(holdings, stocks[1]).shares, 16000);
    EXPECT_NEAR(cash, 30000.0 - 17017.0 - 7007.0, 0.01);
}

TEST_F(TotalAssetTest, RuleCombinationsAndPeriods)
{
    const int32_t jan2 = dates[0], jan10 = 20240110, feb1 = FirstOfFebruary();
    struct SCase {
        const char* what;
        uint8_t flags;
        float periodicPct, totalPct;
        int32_t lastPeriodic, day;
        double dev; // wanted equity share minus benchmark share
        bool moves, changed;
        int32_t lastPeriodicAfter;
    };
    const SCase cases[] = {
        {"periodic, first day is due", kRebalancePeriodic, 5, 0, 0, jan2, 0.06, true, true, jan2},
        {"periodic, same month", kRebalancePeriodic, 5, 0, jan2, jan10, 0.06, false, false, jan2},
        {"periodic, new month, small", kRebalancePeriodic, 5, 0, jan2, feb1, 0.04, false, false, feb1},
        {"periodic, new month, large", kRebalancePeriodic, 5, 0, jan2, feb1, 0.06, true, true, feb1},
        {"periodic, new month, below", kRebalancePeriodic, 5, 0, jan2, feb1, -0.06, true, true, feb1},
        {"both, periodic day takes the smaller", kRebalancePeriodic | kRebalanceTotal, 2, 4, jan2,
         feb1, 0.03, true, true, feb1},
        {"both, other day takes the total", kRebalancePeriodic | kRebalanceTotal, 2, 4, jan2, jan10,
         0.03, false, false, jan2},
        {"both, total smaller on other day", kRebalancePeriodic | kRebalanceTotal, 5, 2, jan2, jan10,
         0.03, true, true, jan2},
        {"both, total smaller on periodic day", kRebalancePeriodic | kRebalanceTotal, 5, 2, jan2,
         feb1, 0.03, true, true, feb1},
        {"total only, below", kRebalanceTotal, 0, 2, 0, jan10, -0.03, true, true, 0},
        {"single only", kRebalanceSingle, 0, 0, 0, jan10, 0.06, false, true, 0},
        {"single with total", kRebalanceSingle | kRebalanceTotal, 0, 4, 0, jan10, 0.03, false, true,
         0},
        {"none", 0, 0, 0, 0, jan10, 0.2, false, false, 0},
    };
    for (const SCase& c : cases) {
        settings.condition.rebalanceFlags = c.flags;
        settings.condition.rebalancePeriod = kPeriodMonthly;
        settings.condition.periodicMinDeviationPct = c.periodicPct;
        settings.condition.totalDeviationPct = c.totalPct;
        settings.condition.stockDeviationPct = 50.0f;
        MakeEngine();
        engine->MutableRunState().lastPeriodicDate = c.lastPeriodic;
        const double benchEquity = (800000.0 / 1100000.0 - c.dev) * 1000000.0;
        double cash = 0;
        const SRebalanceResult r = Run(c.day, {20000, 20000, 20000, 20000}, benchEquity, cash);
        EXPECT_EQ(r.changed, c.changed) << c.what;
        if (c.moves)
            EXPECT_NEAR(r.transfer, 1100000.0 * c.dev, 0.01) << c.what;
        else
            EXPECT_EQ(r.transfer, 0.0) << c.what;
        EXPECT_EQ(engine->RunState().lastPeriodicDate, c.lastPeriodicAfter) << c.what;
    }
}

TEST_F(RebalanceTest, SingleStockTrimsAHoldingAtTheThresholdOnly)
{
    Flat("SHHQ600000");
    Flat("SHHQ600001");
    host::IGoodsInfo* heavy = G("SHHQ600000");
    host::IGoodsInfo* other = G("SHHQ600001");
    struct SCase {
        int32_t heavyShares; // at 10 yuan, of an equity total of 1 000 000
        int32_t sharesAfter;
        double soldProceeds;
    };
    // 8 % is 3 points above the equal 5 %: cut to 5 000 shares (50 000 yuan);
    // 7.9 % stays.
    const SCase cases[] = {{8000, 5000, 29970.0}, {7900, 7900, 0.0}};
    for (const SCase& c : cases) {
        settings.configure.positionCount = 20;
        settings.condition.rebalanceFlags = kRebalanceSingle;
        settings.condition.stockDeviationPct = 3.0f;
        MakeEngine();
        CCalcEngine::HoldList holdings = {Holding(heavy, 0, c.heavyShares), Holding(other, 1, 5000)};
        CCalcEngine::HoldList targets;
        const double startCash = 1000000.0 - c.heavyShares * 10.0 - 50000.0;
        double cash = startCash;
        const SRebalanceResult r = engine->RebalanceDay(dates[2], Calendar(), 0.0, cash, 0.0, 1.0,
                                                        0.0, holdings, targets, "", {});
        EXPECT_TRUE(r.changed);
        EXPECT_EQ(r.transfer, 0.0);
        EXPECT_EQ(Of(holdings, heavy).shares, c.sharesAfter) << c.heavyShares;
        EXPECT_EQ(Of(holdings, heavy).adjusted, c.sharesAfter != c.heavyShares ? 1 : 0);
        EXPECT_EQ(Of(holdings, other).shares, 5000) << c.heavyShares;
        EXPECT_NEAR(cash, startCash + c.soldProceeds, 0.001) << c.heavyShares;
    }
}

TEST_F(RebalanceTest, TrimmingSellsTheOddSharesWithTheLots)
{
    host::IGoodsInfo* g = G(Flat("SHHQ600000"));
    struct SCase {
        bool reduce;   // the total-asset reducer, else the single-stock trim
        double target; // shares the equal share buys at 10 yuan without fee
        int32_t after;
    };
    const SCase cases[] = {
        {false, 1000, 1000}, // sells 250: the odd 50 go with two lots
        {false, 1030, 1050}, // keeps the odd 50, sells 200
        {true, 1000, 1000},
        {true, 1030, 1050},
        // Far below the holding: whole lots, the odd shares go too.
        {false, 410, 400},
        {true, 410, 400},
    };
    for (const SCase& c : cases) {
        settings.condition.equityFeeBp = 0;
        settings.condition.limitPriceRule = 0;
        settings.condition.stockDeviationPct = 1.0f;
        settings.configure.positionCount = c.reduce ? 1 : 10;
        MakeEngine();
        CCalcEngine::HoldList holdings = {Valued(g, 0, 1250, 10.0f)};
        CCalcEngine::HoldList targets;
        double cash = 0;
        if (c.reduce) {
            // per = equity - (fixed + equity) x dev = 12 500 - 12 500 x dev
            const float dev = static_cast<float>((12500.0 - c.target * 10.0) / 12500.0);
            double fixed = 0;
            engine->ReduceEquity(12500.0, fixed, cash, dev, dates[1], holdings);
        } else {
            engine->BalanceSingleStocks(c.target * 100.0, cash, dates[1], "", {}, holdings, targets);
            EXPECT_NEAR(cash, (1250 - c.after) * 10.0, 1e-9) << c.target;
        }
        EXPECT_EQ(holdings[0].shares, c.after) << c.reduce << " " << c.target;
    }
}

TEST_F(RebalanceTest, ReduceRaisesARoundHoldingBelowTheEqualShare)
{
    std::vector<float> falling(kDays, 9.0f);
    falling[0] = 10.0f; // day 1 closes at the lower limit
    Stock("SHHQ600000", "甲", falling);
    Flat("SHHQ600001");
    host::IGoodsInfo* limited = G("SHHQ600000");
    host::IGoodsInfo* small = G("SHHQ600001");
    struct SCase {
        int32_t shares, after;
    };
    // The limit-down holding cannot be sold, so the lighter one is reached
    // with money still to raise: the equal share is 2 004 shares. A round
    // holding is brought up to it (its cost lowers the amount raised); one
    // with an odd remainder would need an odd purchase and is passed over.
    const SCase cases[] = {{1200, 2000}, {1250, 1250}};
    for (const SCase& c : cases) {
        settings.configure.positionCount = 2;
        settings.condition.equityFeeBp = 0;
        settings.condition.limitPriceRule = 1;
        MakeEngine();
        CCalcEngine::HoldList holdings = {Valued(limited, 0, 10000, 9.0f),
                                          Valued(small, 1, c.shares, 10.0f)};
        double fixed = 0, cash = 0;
        engine->ReduceEquity(100000.0, fixed, cash, 0.599f, dates[1], holdings);
        EXPECT_EQ(Of(holdings, limited).shares, 10000) << c.shares;
        EXPECT_EQ(Of(holdings, small).shares, c.after) << c.shares;
        EXPECT_EQ(cash, 0.0) << c.shares;
    }
}

TEST_F(RebalanceTest, TopUpUsesTheFreeCashInWholeLots)
{
    Flat("SHHQ600000");
    Flat("SHHQ600001");
    host::IGoodsInfo* full = G("SHHQ600000");
    host::IGoodsInfo* light = G("SHHQ600001");
    struct SCase {
        double cash;
        int32_t lightAfter;
        double cashAfter;
    };
    const SCase cases[] = {
        {0.5, 3000, 0.5},        // below 1 yuan: no top-up
        {500.0, 3000, 500.0},    // not one lot affordable
        {10000.0, 3900, 991.0},  // as many lots as the cash pays
        {30000.0, 5000, 9980.0}, // up to the equal share
    };
    for (const SCase& c : cases) {
        settings.configure.positionCount = 2;
        settings.condition.stockDeviationPct = 3.0f;
        MakeEngine();
        CCalcEngine::HoldList holdings = {Valued(full, 0, 5000, 10.0f), Valued(light, 1, 3000, 10.0f)};
        CCalcEngine::HoldList targets;
        double cash = c.cash;
        engine->BalanceSingleStocks(100000.0, cash, dates[1], "", {}, holdings, targets);
        EXPECT_EQ(Of(holdings, full).shares, 5000) << c.cash;
        EXPECT_EQ(Of(holdings, light).shares, c.lightAfter) << c.cash;
        EXPECT_EQ(Of(holdings, light).adjusted, c.lightAfter != 3000 ? 1 : 0) << c.cash;
        EXPECT_NEAR(cash, c.cashAfter, 0.001) << c.cash;
    }
}

TEST_F(RebalanceTest, SharesBeyondA32BitCountStopAtTheLargestThatFits)
{
    // At a cent a share, a position of a hundred million yuan is ten
    // billion shares: more than a holding can count.
    host::IGoodsInfo* g = G(Flat("SHHQ600000", 0.01f));
    enum EOperation { kReduce, kIncrease, kTopUp };
    struct SCase {
        const char* what;
        EOperation operation;
        int32_t shares;
        int32_t after;
    };
    const SCase cases[] = {
        {"reduce raises a round holding", kReduce, 1200, 2147483600},
        {"increase", kIncrease, 1200, 2147483600},
        {"increase keeps the odd shares", kIncrease, 1250, 2147483550},
        {"top-up", kTopUp, 1200, 2147483600},
        {"top-up keeps the odd shares", kTopUp, 1299, 2147483599},
    };
    for (const SCase& c : cases) {
        settings.configure.positionCount = 1;
        settings.condition.equityFeeBp = 0;
        settings.condition.stockDeviationPct = 1.0f;
        MakeEngine();
        CCalcEngine::HoldList holdings = {Valued(g, 0, c.shares, 0.01f)};
        CCalcEngine::HoldList targets;
        double fixed = 0;
        double cash = 1.0e9;
        const double startCash = cash;
        switch (c.operation) {
        case kReduce:
            cash = 0;
            engine->ReduceEquity(1.0e8, fixed, cash, 0.01f, dates[1], holdings);
            break;
        case kIncrease:
            fixed = 1.0e8;
            engine->IncreaseEquity(1.0e8, fixed, cash, -0.01f, dates[1], "", {}, holdings, targets);
            break;
        case kTopUp:
            engine->BalanceSingleStocks(1.0e8, cash, dates[1], "", {}, holdings, targets);
            break;
        }
        EXPECT_EQ(holdings[0].shares, c.after) << c.what;
        if (c.operation == kTopUp) {
            // The cash pays for the shares actually added.
            const float cost = static_cast<float>(c.after - c.shares) * 0.01f;
            EXPECT_DOUBLE_EQ(cash, startCash - static_cast<double>(cost)) << c.what;
        }
    }
}

TEST_F(RebalanceTest, ReduceNeverLeavesAHoldingBelowNoShares)
{
    // Rounded to single precision, the deviation of an all-equity portfolio
    // against a benchmark without equity can ask for a little more than the
    // whole equity: the equal share of what is left is then below zero.
    host::IGoodsInfo* cheap = G(Flat("SHHQ600000", 0.01f));
    struct SCase {
        float dev;
        int32_t after;
    };
    const SCase cases[] = {
        // An equal share of nothing: the holding is never sold down to no
        // shares, nor below.
        {1.0f, 1000000},
        {std::nextafter(1.0f, 2.0f), 1000000},
    };
    for (const SCase& c : cases) {
        settings.configure.positionCount = 1;
        settings.condition.equityFeeBp = 0;
        MakeEngine();
        CCalcEngine::HoldList holdings = {Valued(cheap, 0, 1000000, 0.01f)};
        double fixed = 0, cash = 0;
        engine->ReduceEquity(1.0e8, fixed, cash, c.dev, dates[1], holdings);
        EXPECT_EQ(holdings[0].shares, c.after) << c.dev;
        EXPECT_GE(cash, 0.0) << c.dev;
    }
}

TEST_F(RebalanceTest, LimitDownHoldingIsNotTrimmedUnderThePriceRule)
{
    std::vector<float> falling(kDays, 9.0f);
    falling[0] = 10.0f; // day 1 closes at the lower limit
    Stock("SHHQ600000", "甲", falling);
    Flat("SHHQ600001");
    host::IGoodsInfo* limited = G("SHHQ600000");
    host::IGoodsInfo* light = G("SHHQ600001");
    struct SCase {
        int32_t rule;
        int32_t limitedAfter, lightAfter;
    };
    const SCase cases[] = {{1, 10000, 1000}, {0, 5500, 5000}};
    for (const SCase& c : cases) {
        settings.configure.positionCount = 2;
        settings.condition.rebalanceFlags = kRebalanceSingle;
        settings.condition.stockDeviationPct = 3.0f;
        settings.condition.limitPriceRule = c.rule;
        MakeEngine();
        CCalcEngine::HoldList holdings = {Holding(limited, 0, 10000), Holding(light, 1, 1000)};
        CCalcEngine::HoldList targets;
        double cash = 0;
        engine->RebalanceDay(dates[1], Calendar(), 0.0, cash, 0.0, 1.0, 0.0, holdings, targets, "",
                             {});
        EXPECT_EQ(Of(holdings, limited).shares, c.limitedAfter) << c.rule;
        EXPECT_EQ(Of(holdings, light).shares, c.lightAfter) << c.rule;
    }
}

// Neither rebalancer tops up a holding that closes at its upper limit while
// the price rule is on; without the rule both do.
TEST_F(RebalanceTest, LimitUpHoldingIsNotToppedUpUnderThePriceRule)
{
    std::vector<float> rising(kDays, 11.0f);
    rising[0] = 10.0f; // day 1 closes at the upper limit
    Stock("SHHQ600000", "甲", rising);
    Flat("SHHQ600001");
    host::IGoodsInfo* limited = G("SHHQ600000");
    host::IGoodsInfo* other = G("SHHQ600001");
    struct SCase {
        const char* rebalancer;
        uint8_t flags;
        int32_t otherShares; // before
        double fixedIncome, benchEquity, benchFixed;
    };
    const SCase rebalancers[] = {
        // Equity 21 000 of 121 000 against a 50 % benchmark: money is added.
        {"total-asset increase", kRebalanceTotal, 1000, 100000.0, 500000.0, 500000.0},
        // The heavy holding is trimmed and the light ones topped up.
        {"single-stock top-up", kRebalanceSingle, 10000, 0.0, 1.0, 0.0},
    };
    for (const SCase& c : rebalancers) {
        for (int32_t rule : {1, 0}) {
            SCOPED_TRACE(std::string(c.rebalancer) + (rule ? ", rule on" : ", rule off"));
            settings.configure.positionCount = 2;
            settings.condition.rebalanceFlags = c.flags;
            settings.condition.totalDeviationPct = 2.0f;
            settings.condition.stockDeviationPct = 3.0f;
            settings.condition.limitPriceRule = rule;
            MakeEngine();
            CCalcEngine::HoldList holdings = {Holding(limited, 0, 1000),
                                              Holding(other, 1, c.otherShares)};
            CCalcEngine::HoldList targets;
            double cash = 0;
            engine->RebalanceDay(dates[1], Calendar(), 0.0, cash, c.fixedIncome, c.benchEquity,
                                 c.benchFixed, holdings, targets, "", {});
            EXPECT_NE(Of(holdings, other).shares, c.otherShares) << "the rebalancer ran";
            if (rule)
                EXPECT_EQ(Of(holdings, limited).shares, 1000);
            else
                EXPECT_GT(Of(holdings, limited).shares, 1000);
        }
    }
}

TEST_F(RebalanceTest, HoldingWithoutAPriceIsPassedOver)
{
    Flat("SHHQ600000", 0.0f);
    Flat("SHHQ600001");
    Flat("SHHQ600002");
    host::IGoodsInfo* worthless = G("SHHQ600000");
    host::IGoodsInfo* a = G("SHHQ600001");
    host::IGoodsInfo* b = G("SHHQ600002");
    settings.configure.positionCount = 3;
    settings.condition.rebalanceFlags = kRebalanceTotal | kRebalanceSingle;
    settings.condition.totalDeviationPct = 2.0f;
    settings.condition.stockDeviationPct = 3.0f;
    MakeEngine();
    CCalcEngine::HoldList holdings = {Holding(worthless, 0, 1000), Holding(a, 1, 1000),
                                      Holding(b, 2, 5000)};
    CCalcEngine::HoldList targets;
    double cash = 0;
    // Equity 60 000 of 160 000 against a 50 % benchmark: 20 000 to add.
    const SRebalanceResult r = engine->RebalanceDay(dates[2], Calendar(), 0.0, cash, 100000.0,
                                                    500000.0, 500000.0, holdings, targets, "", {});
    EXPECT_NEAR(r.transfer, -20000.0, 0.01);
    EXPECT_EQ(Of(holdings, worthless).shares, 1000);
    EXPECT_GT(Of(holdings, a).shares, 1000);
    EXPECT_GE(cash, 0.0);
}

// On an index board that switches with its constituents, the on-demand
// selection ranks the board's members of the day, not every goods the
// board ever listed.
TEST_F(RebalanceTest, OnDemandSelectionOnAnIndexBoardRanksTheMembersOfTheDay)
{
    market.Goods("BR01B00001", "沪深300", terminal::EGoodsKind::BoardIndex, {});
    for (int i = 0; i < 3; ++i) {
        const std::string code = "SHHQ60000" + std::to_string(i);
        Flat(code);
        market.Value(code, builders::kValueField, static_cast<float>(i)); // the last ranks first
        market.AddToBoard(code);
    }
    market.BoardPeriod(1, dates[0], 20991231, "SHHQ600000");
    market.BoardPeriod(1, dates[0], 20991231, "SHHQ600001");
    market.BoardPeriod(1, dates[0], dates[1], "SHHQ600002"); // left the index before the day
    host::IGoodsInfo* stock[3] = {G("SHHQ600000"), G("SHHQ600001"), G("SHHQ600002")};

    settings.configure.positionCount = 3;
    settings.condition.rebalanceFlags = kRebalanceSingle;
    settings.condition.stockDeviationPct = 50.0f;
    settings.condition.addOnlyIfSelected = 1;
    settings.condition.switchOnConstituentChange = 1;
    settings.condition.valueIndicators[0].topCount = 2;
    MakeEngine();
    engine->SetBoard(market.Board());
    engine->LoadBoardGoods();
    const std::string boardName = common::Utf8ToGbk("沪深300");
    CCalcEngine::History history;
    engine->LoadBoardHistory(boardName.c_str(), history);

    CCalcEngine::HoldList holdings = {Holding(stock[0], 0, 5000), Holding(stock[1], 1, 5000),
                                      Holding(stock[2], 2, 3000)};
    CCalcEngine::HoldList targets;
    double cash = 20000.0;
    engine->RebalanceDay(dates[2], Calendar(), 0.0, cash, 0.0, 1.0, 0.0, holdings, targets,
                         boardName.c_str(), history);
    ASSERT_EQ(targets.size(), 2u);
    EXPECT_EQ(targets[0].goods, stock[1]);
    EXPECT_EQ(targets[1].goods, stock[0]);
    // The goods that left the index is not selected, so not topped up.
    EXPECT_EQ(Of(holdings, stock[2]).shares, 3000);
}

TEST_F(RebalanceTest, OnDemandSelectionRunsOnceAndServesBothRebalancers)
{
    for (int i = 0; i < 3; ++i) {
        const std::string code = "SHHQ60000" + std::to_string(i);
        Flat(code);
        market.Value(code, builders::kValueField, static_cast<float>(3 - i)); // ranks 0, 1, 2
        market.AddToBoard(code);
    }
    int reads = 0;
    std::vector<std::unique_ptr<CCountedGoods>> counted;
    host::IGoodsInfo* stock[3];
    for (int i = 0; i < 3; ++i) {
        counted.push_back(std::make_unique<CCountedGoods>(*G("SHHQ60000" + std::to_string(i)), true));
        counted.back()->Series().onGetValue = [&reads](int32_t, int32_t field) {
            if (field == builders::kValueField)
                ++reads;
        };
        stock[i] = counted.back().get();
    }
    CCountedBoard board(*market.Board(), {stock[0], stock[1], stock[2]});
    struct SCase {
        const char* what;
        uint8_t flags;
        float lowBound;
        std::size_t targetsAfter;
        int32_t selectedSharesAfter; // of the two better-ranked holdings
    };
    const SCase cases[] = {
        {"increase selects, top-up reuses", kRebalanceTotal | kRebalanceSingle, -1e9f, 2, 12200},
        {"top-up selects", kRebalanceSingle, -1e9f, 2, 10000},
        {"nothing selected", kRebalanceTotal | kRebalanceSingle, 100.0f, 0, 10000},
    };
    for (const SCase& c : cases) {
        reads = 0;
        settings.configure.positionCount = 3;
        settings.condition.rebalanceFlags = c.flags;
        settings.condition.totalDeviationPct = 2.0f;
        settings.condition.stockDeviationPct = 50.0f;
        settings.condition.addOnlyIfSelected = 1;
        settings.condition.valueIndicators[0].topCount = 2;
        settings.condition.valueIndicators[0].lowBound = c.lowBound;
        MakeEngine();
        engine->SetBoard(&board);
        engine->LoadBoardGoods();
        CCalcEngine::HoldList holdings = {Holding(stock[0], 0, 5000), Holding(stock[1], 1, 5000),
                                          Holding(stock[2], 2, 3000)};
        CCalcEngine::HoldList targets;
        double cash = c.flags & kRebalanceTotal ? 0.0 : 20000.0;
        // Equity 130 000 of 230 000 against 80 %: money is added.
        engine->RebalanceDay(dates[2], Calendar(), 0.0, cash, 100000.0, 800000.0, 200000.0,
                             holdings, targets, "", {});
        EXPECT_EQ(reads, 3) << c.what; // one selection over the three candidates
        ASSERT_EQ(targets.size(), c.targetsAfter) << c.what;
        if (c.targetsAfter == 2) {
            EXPECT_EQ(targets[0].goods, stock[0]) << c.what;
            EXPECT_EQ(targets[1].goods, stock[1]) << c.what;
        }
        EXPECT_EQ(Of(holdings, stock[0]).shares + Of(holdings, stock[1]).shares,
                  c.selectedSharesAfter)
            << c.what;
        // The unselected holding is never topped up, however light it is.
        EXPECT_EQ(Of(holdings, stock[2]).shares, 3000) << c.what;
    }
    engine.reset(); // releases its series while the counted goods still exist
}

} // namespace
