// The account replay on a hand-built market: the time-weighted index by
// hand, a deposit mid-way that leaves it unchanged, a weekend transfer, a
// bonus issue from the store that leaves it flat, the money-weighted return,
// and the statements it refuses with their line.
#include "terminal/replay/AccountReplay.h"

#include "terminal/model/MarketBuilder.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace terminal;
using namespace terminal::replay;

namespace {

std::unique_ptr<CMarket> Market()
{
    auto m = CMarketBuilder()
                 .Calendar({20230901, 20230904, 20230905, 20230906, 20230907})
                 .Stock("SHHQ600000", "浦发银行", {10, 11, 11, 12, 12})
                 .Stock("SZHQ000001", "平安银行", {20, 20, 10, 10, 11})
                 .Build();
    // 10 送 10 on 20230905: the price halves.
    for (auto& g : m->goods)
        if (g->fullCode() == "SZHQ000001")
            g->actions = {{20230905, 0, 0, 1.0, 0, 0, 0}};
    return m;
}

SStatement Parse(const std::string& rows)
{
    const testsupport::CTempFolder temp("veltrum-replay");
    const fs::path p = temp / "statement.csv";
    std::ofstream(p, std::ios::binary) << "成交日期,证券代码,证券名称,操作,成交数量,成交均价,佣金,发生金额,资金余额\n"
                                       << rows;
    std::string error;
    auto s = ReadStatement(p, nullptr, error);
    EXPECT_TRUE(s) << error;
    return s ? *s : SStatement{};
}

TEST(AccountReplay, TheIndexByHandAndADepositMidWayLeavesItUnchanged)
{
    auto market = Market();
    const SStatement s = Parse("20230901,,,银行转证券,0,0,0,100000,100000\n"
                               "20230901,600000,浦发银行,证券买入,1000,10,5,-10005,89995\n"
                               "20230905,,,银行转证券,0,0,0,50000,139995\n"
                               "20230906,600000,浦发银行,证券卖出,1000,12,5,11995,151990\n");
    std::string error;
    auto r = ReplayStatement(s, *market, {}, error);
    ASSERT_TRUE(r) << error;
    const auto& d = r->run.days;
    ASSERT_EQ(d.size(), 5u);
    double idx = 1000 * 99995.0 / 100000;  // the fee of the first day
    EXPECT_DOUBLE_EQ(d[0].value, idx);
    idx *= 100995.0 / 99995;                // 600000 from 10 to 11
    EXPECT_DOUBLE_EQ(d[1].value, idx);
    EXPECT_DOUBLE_EQ(d[2].value, d[1].value); // 50 000 in, no price moved
    EXPECT_DOUBLE_EQ(d[2].equity, 150995);
    idx *= 151990.0 / 150995;               // to 12, sold less the fee
    EXPECT_DOUBLE_EQ(d[3].value, idx);
    EXPECT_DOUBLE_EQ(d[4].value, d[3].value); // all cash
    EXPECT_DOUBLE_EQ(r->deposits, 150000);
    ASSERT_EQ(r->run.funds.size(), 5u);
    EXPECT_DOUBLE_EQ(r->run.funds[1].cash, 89995);
    EXPECT_DOUBLE_EQ(r->run.funds[1].marketValue, 11000);
    // The holdings report's rows: the position on each day it was held.
    ASSERT_EQ(r->run.holdings.size(), 3u);
    EXPECT_EQ(r->run.holdings[0].code, "600000");
    EXPECT_DOUBLE_EQ(r->run.holdings[2].marketValue, 11000);
    EXPECT_TRUE(r->notes.empty()); // the balances agree
    EXPECT_TRUE(std::isfinite(r->moneyWeighted));
}

TEST(AccountReplay, AWeekendTransferAndABonusIssueFromTheStore)
{
    auto market = Market();
    // Saturday's transfer counts on Monday; the statement lists no 红股入账,
    // so the store's 10-for-10 gives the shares and the index stays flat.
    const SStatement s = Parse("20230902,,,银行转证券,0,0,0,40000,40000\n"
                               "20230904,000001,平安银行,证券买入,2000,20,0,-40000,0\n");
    std::string error;
    auto r = ReplayStatement(s, *market, {}, error);
    ASSERT_TRUE(r) << error;
    const auto& d = r->run.days;
    ASSERT_EQ(d.size(), 4u); // from Monday
    EXPECT_EQ(d[0].date, 20230904);
    EXPECT_DOUBLE_EQ(d[0].value, 1000);
    EXPECT_DOUBLE_EQ(d[1].value, 1000); // 4000 shares at 10
    EXPECT_DOUBLE_EQ(d[3].value, 1100);
    ASSERT_EQ(r->notes.size(), 1u);
    EXPECT_NE(r->notes[0].find("送转 2000 股"), std::string::npos) << r->notes[0];
}

TEST(AccountReplay, StatementsItRefuses)
{
    auto market = Market();
    struct Case {
        const char* rows;
        const char* expected;
    };
    const Case cases[] = {
        {"20230901,,,银行转证券,0,0,0,1000,1000\n20230904,600000,浦发银行,证券卖出,100,11,5,1095,2095\n",
         ":3: 卖出 100 股 SHHQ600000，此时只持有 0 股"},
        {"20230901,600001,邯郸钢铁,证券买入,100,5,5,-505,0\n", ":2: SHHQ600001 不在行情里"},
        {"20230901,600000,浦发银行,证券买入,100,10,5,-1005,0\n", ":2: 这一行之后资金为 -1005.00 元"},
        {"20230908,,,银行转证券,0,0,0,1000,1000\n", ":2: 交割单从 20230908 开始"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(ReplayStatement(Parse(c.rows), *market, {}, error)) << c.rows;
        EXPECT_NE(error.find(c.expected), std::string::npos) << error;
    }
    // Starting cash covers what the statement does not show.
    SReplayOptions withCash;
    withCash.startingCash = 2000;
    std::string error;
    auto r = ReplayStatement(Parse("20230901,600000,浦发银行,证券买入,100,10,5,-1005,995\n"), *market,
                             withCash, error);
    ASSERT_TRUE(r) << error;
    EXPECT_DOUBLE_EQ(r->run.days[0].value, 1000 * 1995.0 / 2000);
}

TEST(AccountReplay, MoneyWeightedReturn)
{
    EXPECT_NEAR(InternalRateOfReturn({{20230101, -100000}, {20240101, 110000}}), 0.10, 1e-9);
    // Half a year at 10 % a year.
    EXPECT_NEAR(InternalRateOfReturn({{20230101, -100}, {20230702, 100 * std::pow(1.1, 182 / 365.0)}}),
                0.10, 1e-9);
    // More money in late, when the account was losing.
    double mixed = InternalRateOfReturn({{20230101, -100}, {20230701, -1000}, {20240101, 1000}});
    EXPECT_LT(mixed, 0);
    EXPECT_TRUE(std::isnan(InternalRateOfReturn({{20230101, 100}, {20240101, 100}})));
    EXPECT_TRUE(std::isnan(InternalRateOfReturn({})));
}

} // namespace
