// The trading figures of a statement worked by hand: a buy closed by two
// sales first-in first-out (one won, one lost), a bonus issue's free shares,
// the fees by kind and the turnover.
#include "terminal/replay/TradeStats.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace terminal::replay;

namespace {

SStatement Parse(const std::string& rows)
{
    const testsupport::CTempFolder temp("veltrum-stats");
    const fs::path p = temp / "statement.csv";
    std::ofstream(p, std::ios::binary)
        << "成交日期,证券代码,操作,成交数量,成交均价,成交金额,佣金,印花税,过户费,发生金额\n" << rows;
    std::string error;
    auto s = ReadStatement(p, nullptr, error);
    EXPECT_TRUE(s) << error;
    return s ? *s : SStatement{};
}

TEST(TradeStats, RoundTripsFirstInFirstOut)
{
    const SStatement s = Parse("20230102,,银行转证券,0,0,0,0,0,0,100000\n"
                               "20230103,600000,证券买入,1000,10,10000,5,0,0.10,-10005.10\n"
                               "20230110,600000,证券买入,1000,12,12000,5,0,0.12,-12005.12\n"
                               "20230201,600000,证券卖出,1500,11,16500,5,8.25,0.17,16486.58\n"
                               "20230210,600000,红股入账,500,0,0,0,0,0,0\n"
                               "20230301,600000,证券卖出,1000,9,9000,5,4.50,0.09,8990.41\n");
    const STradeStats t = TradeStatsOf(s, 50000, 0.5);
    EXPECT_DOUBLE_EQ(t.commission, 20);
    EXPECT_DOUBLE_EQ(t.stampDuty, 12.75);
    EXPECT_NEAR(t.transferFee, 0.48, 1e-9);
    EXPECT_DOUBLE_EQ(t.bought, 22000);
    EXPECT_DOUBLE_EQ(t.sold, 25500);
    EXPECT_NEAR(t.turnoverPerYear, (22000 + 25500) / 2.0 / 50000 / 0.5, 1e-12);
    // 1500 sold on 02-01: the first 1000 (bought at 10.0051) and 500 of the
    // second lot (12.0051); then 1000 on 03-01: 500 of the second lot and
    // the 500 bonus shares, which cost nothing and date from the holding's
    // first lot still open (01-10).
    ASSERT_EQ(t.roundTrips.size(), 4u);
    const double sale1 = (16500 - 5 - 8.25 - 0.17) / 1500;
    EXPECT_NEAR(t.roundTrips[0].profit, 1000 * (sale1 - 10005.10 / 1000), 1e-9);
    EXPECT_EQ(t.roundTrips[0].days, 29);
    EXPECT_EQ(t.roundTrips[1].shares, 500);
    EXPECT_LT(t.roundTrips[1].profit, 0);
    EXPECT_EQ(t.roundTrips[2].bought, 20230110);
    EXPECT_LT(t.roundTrips[2].profit, 0);
    EXPECT_EQ(t.roundTrips[3].shares, 500);
    EXPECT_GT(t.roundTrips[3].profit, 0);
    EXPECT_DOUBLE_EQ(t.winRate, 0.5);
    EXPECT_DOUBLE_EQ(t.meanDays, (29 + 22 + 50 + 50) / 4.0);
    EXPECT_DOUBLE_EQ(t.medianDays, (29 + 50) / 2.0); // 22, 29, 50, 50
}

TEST(TradeStats, NoSaleNoRoundTrip)
{
    const STradeStats t = TradeStatsOf(Parse("20230103,600000,证券买入,100,10,1000,5,0,0.01,-1005.01\n"), 0, 0);
    EXPECT_TRUE(t.roundTrips.empty());
    EXPECT_TRUE(std::isnan(t.winRate));
    EXPECT_TRUE(std::isnan(t.medianDays));
    EXPECT_TRUE(std::isnan(t.turnoverPerYear));
}

} // namespace
