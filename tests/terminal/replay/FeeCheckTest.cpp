// The fee check on a hand-made statement with differences planted across
// the rule changes: a sale's stamp duty charged twice, a buy charged the
// seller's duty after 2008-09-19, a commission under the minimum and a
// transfer fee at the old rate, each listed to the fen; correct rows pass.
#include "terminal/replay/FeeCheck.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace terminal::replay;

namespace {

SStatement Parse(const std::string& rows)
{
    const testsupport::CTempFolder temp("veltrum-fees");
    const fs::path p = temp / "statement.csv";
    std::ofstream(p, std::ios::binary)
        << "成交日期,证券代码,证券名称,操作,成交数量,成交均价,成交金额,佣金,印花税,过户费,发生金额\n"
        << rows;
    std::string error;
    auto s = ReadStatement(p, nullptr, error);
    EXPECT_TRUE(s) << error;
    return s ? *s : SStatement{};
}

TEST(FeeCheck, PlantedDifferencesAreListedToTheFen)
{
    const SStatement s = Parse(
        // a buy charged duty after buyers stopped paying it, and 3 yuan commission
        "20081006,600000,浦发银行,证券买入,1000,12.35,12350.00,3.00,12.35,0.30,-12366.00\n"
        // the transfer fee at 0.02‰ after 2022-04-29
        "20220429,600000,浦发银行,证券买入,1000,12.35,12350.00,5.00,0.00,0.25,-12355.25\n"
        // correct: 2022 sale at 1‰ and 0.01‰
        "20220505,600000,浦发银行,证券卖出,1000,12.35,12350.00,5.00,12.35,0.12,12332.53\n"
        // correct: 2023 buy in Shanghai, 5 yuan minimum, no duty, 0.01‰ transfer
        "20230901,600000,浦发银行,证券买入,1000,12.35,12350.00,5.00,0.00,0.12,-12355.12\n"
        // the duty charged at the old 1‰ instead of 0.5‰
        "20230905,000001,平安银行,证券卖出,500,11.00,5500.00,5.00,5.50,0.06,5489.44\n");
    auto d = CheckFees(s, engine::Rulebook::Builtin(), {});
    ASSERT_EQ(d.size(), 4u);
    EXPECT_EQ(d[0].message, "第 2 行 20081006 SHHQ600000 买入：佣金应为 5.00 元，交割单为 3.00 元");
    EXPECT_EQ(d[1].message, "第 2 行 20081006 SHHQ600000 买入：印花税应为 0.00 元，交割单为 12.35 元");
    EXPECT_EQ(d[2].fee, "过户费");
    EXPECT_DOUBLE_EQ(d[2].expected, 0.12);
    EXPECT_DOUBLE_EQ(d[2].charged, 0.25);
    EXPECT_EQ(d[3].message, "第 6 行 20230905 SZHQ000001 卖出：印花税应为 2.75 元，交割单为 5.50 元");

    // Without the account's rate the commissions are not checked; with
    // another rate they are checked against it.
    SFeeCheckOptions unknown;
    unknown.checkCommission = false;
    EXPECT_EQ(CheckFees(s, engine::Rulebook::Builtin(), unknown).size(), 3u);
    SFeeCheckOptions low;
    low.commission = {0.0002, 3.0};
    int commissions = 0;
    for (const auto& x : CheckFees(s, engine::Rulebook::Builtin(), low))
        if (x.fee == "佣金") {
            ++commissions;
            EXPECT_EQ(x.expected, 3.0) << x.message;
            EXPECT_NE(x.line, 2) << x.message; // the 3 yuan row is right at this rate
        }
    EXPECT_EQ(commissions, 4);
}

} // namespace
