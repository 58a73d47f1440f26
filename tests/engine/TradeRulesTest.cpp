// Trade step and settlement amounts: every per-trade amount is a
// single-precision product widened to double, and money below zero never
// buys a negative number of lots.
#include "engine/CalcEngine.h"
#include "tests/support/Builders.h"
#include "tests/support/EngineTestMarket.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using builders::Holding;
using builders::Target;
using enginetest::CEngineTestMarket;

class TradeRulesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dates = enginetest::Weekdays(20240101, 5);
        market.Calendar(dates);
        market.Goods("SHHQ510050", "50ETF", terminal::EGoodsKind::Fund,
                     std::vector<float>(5, 2.5f));
        market.Stock("SHHQ600000", "甲", std::vector<float>(5, 7.77f));
        market.Stock("SHHQ600001", "乙", std::vector<float>(5, 12.34f));
        market.Stock("SHHQ600002", "丙", std::vector<float>(5, 7.77f));
        market.Delist("SHHQ600002", dates[1]);
    }
    void MakeEngine(uint32_t positions, uint32_t feeBp)
    {
        SCalcSettings s = builders::BasicSettings(dates[0], positions);
        s.condition.equityFeeBp = feeBp;
        engine = std::make_unique<CCalcEngine>(market.Services());
        engine->SetSettings(s);
    }
    host::IGoodsInfo* G(const std::string& code) { return &market.Get(code); }

    CEngineTestMarket market;
    std::vector<int32_t> dates;
    std::unique_ptr<CCalcEngine> engine;
};

TEST_F(TradeRulesTest, MoneyBelowZeroBuysNothing)
{
    // Working cash can fall below zero after a rebalancer's decisions; the
    // step must then keep what it has rather than book negative shares.
    struct SCase {
        const char* name;
        std::vector<std::string> held; // one holding of 100 shares per code
        std::string target;            // empty: no target
        double budget, cash;
    };
    const SCase cases[] = {
        {"replacement", {"SHHQ600000"}, "SHHQ600001", 10000.0, -50000.0},
        {"free position", {}, "SHHQ600001", 10000.0, -60000.0},
        {"fallback fund", {"SHHQ600002"}, "", 10000.0, -50000.0},
    };
    MakeEngine(1, 10);
    for (const SCase& c : cases) {
        CCalcEngine::HoldList holdings, targets, out;
        for (const std::string& code : c.held)
            holdings.push_back(Holding(G(code), 0, 100));
        if (!c.target.empty())
            targets.push_back(Target(G(c.target), 0));
        double cash = c.cash;
        engine->TradeToTargets(c.budget, dates[1], cash, holdings, targets, out);
        ASSERT_EQ(out.size(), holdings.size()) << c.name;
        for (std::size_t i = 0; i < out.size(); ++i) {
            EXPECT_EQ(out[i].goods, holdings[i].goods) << c.name;
            EXPECT_EQ(out[i].shares, 100) << c.name;
            EXPECT_EQ(out[i].state, kHoldKept) << c.name;
        }
        EXPECT_EQ(cash, c.cash) << c.name;
    }
}

TEST_F(TradeRulesTest, TradeAndSettlementAmountsAreSinglePrecisionProducts)
{
    // Closes and a fee that no binary fraction holds exactly, so products
    // formed in double would differ in the last bits.
    struct SCase {
        uint32_t feeBp;
        double startCash;
    };
    const SCase cases[] = {{3, 3.5}, {10, 0.0}, {25, 1234.5678}};
    for (const SCase& c : cases) {
        MakeEngine(3, c.feeBp);
        const float f = static_cast<float>(c.feeBp) / 10000.0f;
        const float up = 1.0f + f, down = 1.0f - f;
        const float oldClose = 7.77f, newClose = 12.34f, fundClose = 2.5f;
        const double budget = 50000.0;

        // Slot 0 (1 000 of 甲) is replaced by 乙; slot 1 (300 of 丙) leaves
        // the market today and becomes the fund; 乙 cannot also fill a free
        // position, so the third position stays empty.
        const CCalcEngine::HoldList holdings = {Holding(G("SHHQ600000"), 0, 1000),
                                                Holding(G("SHHQ600002"), 1, 300)};
        double cash = c.startCash;
        CCalcEngine::HoldList out;
        engine->TradeToTargets(budget, dates[1], cash, holdings, {Target(G("SHHQ600001"), 0)},
                               out);

        const double proceeds0 = c.startCash + double(1000.0f * oldClose * down);
        const auto lots0 = static_cast<int32_t>(proceeds0 / double(up * newClose) / 100.0);
        const double cash0 = proceeds0 - double(up * newClose * float(lots0 * 100));
        const double proceeds1 = cash0 + double(down * (300.0f * oldClose));
        const int32_t shares1 =
            static_cast<int32_t>(proceeds1 / double(up * fundClose) / 100.0) * 100;
        const double cash1 = proceeds1 - double(up * fundClose * float(shares1));

        ASSERT_EQ(out.size(), 2u) << c.feeBp;
        EXPECT_EQ(out[0].goods, G("SHHQ600001"));
        EXPECT_EQ(out[0].shares, lots0 * 100) << c.feeBp;
        EXPECT_EQ(out[1].goods, market.Find("SHHQ510050"));
        EXPECT_EQ(out[1].shares, shares1) << c.feeBp;
        EXPECT_EQ(cash, cash1) << c.feeBp;

        // The books start again from the settled cash.
        CCalcEngine::HoldList old = holdings;
        double settled = c.startCash, fixedIncome = 0, equity = 0;
        engine->SettleDay(dates[1], budget, 0.0, settled, fixedIncome, equity, old, out);
        const double sold = double(1000.0f * oldClose * down) + double(300.0f * oldClose * down);
        const double bought = double(float(lots0 * 100) * newClose * up) +
                              double(float(shares1) * fundClose * up);
        const double expectCash = c.startCash + sold - bought;
        EXPECT_EQ(settled, expectCash) << c.feeBp;
        const double expectEquity = double(float(lots0 * 100) * newClose) +
                                    double(float(shares1) * fundClose) + budget + expectCash;
        EXPECT_EQ(equity, expectEquity) << c.feeBp;
        EXPECT_EQ(fixedIncome, 0.0);
    }
}

} // namespace
