// The replay command as a user runs it: a statement with a planted stamp
// duty difference on a small market writes the account's index, its reports,
// the fee check and the JSON; bad arguments and refused statements exit 2
// with nothing written.
#include "terminal/replay/ReplayCommand.h"

#include "analytics/RunReader.h"
#include "index/YieldItem.h"
#include "terminal/command/ExitCodes.h"
#include "terminal/generate/SampleGenerator.h"
#include "terminal/model/MarketBuilder.h"
#include "tests/support/TempFolder.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace terminal;

namespace {

class ReplayCommandTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_market = CMarketBuilder()
                       .Calendar({20230901, 20230904, 20230905, 20230906})
                       .Stock("SHHQ600000", "浦发银行", {10, 10.5f, 11, 11})
                       .Build();
        std::ofstream(m_dir / "s.csv", std::ios::binary)
            << "成交日期,证券代码,证券名称,操作,成交数量,成交均价,成交金额,佣金,印花税,过户费,发生金额\n"
               "20230901,,,银行转证券,0,0,0,0,0,0,100000\n"
               "20230901,600000,浦发银行,证券买入,2000,10,20000,5,0,0.20,-20005.20\n"
               "20230905,600000,浦发银行,证券卖出,1000,11,11000,5,11.00,0.11,10983.89\n";
    }
    int Run(std::vector<std::string> args)
    {
        m_out.str({});
        m_err.str({});
        return replay::RunReplayCommand(args, *m_market, m_dir / "home", m_out, m_err);
    }

    testsupport::CTempFolder m_dir{"replay-command"};
    std::unique_ptr<CMarket> m_market;
    std::ostringstream m_out, m_err;
};

TEST_F(ReplayCommandTest, WritesTheAccountsFilesAndFlagsTheFee)
{
    ASSERT_EQ(Run({"--statement", (m_dir / "s.csv").string(), "--json", (m_dir / "r.json").string()}),
              kExitOk)
        << m_err.str();
    const fs::path folder = m_dir / "home" / "Quantor" / "External" / "replay";
    EXPECT_EQ(fs::file_size(folder / replay::kAccountIndexFile), 4 * sizeof(SYieldItem));
    std::ifstream fees(folder / replay::kFeeCheckFile);
    std::string line;
    std::getline(fees, line);
    EXPECT_EQ(line, "第 4 行 20230905 SHHQ600000 卖出：印花税应为 5.50 元，交割单为 11.00 元");
    EXPECT_NE(m_out.str().find("fee check: 1 difference(s) (commissions not checked"), std::string::npos)
        << m_out.str();

    // The reports are in the back-test's formats: its reader takes them.
    analytics::SRunData run;
    std::string error;
    ASSERT_TRUE(analytics::ReadIndexFile((folder / replay::kAccountIndexFile).string(), run.days, error))
        << error;
    ASSERT_TRUE(analytics::ReadHoldingsReport((folder / replay::kAccountPoolFile).string(), run.holdings,
                                              error))
        << error;
    ASSERT_TRUE(analytics::ReadFundsReport((folder / replay::kAccountFundsFile).string(), run.funds,
                                           error))
        << error;
    ASSERT_EQ(run.days.size(), 4u);
    EXPECT_NEAR(run.days[1].value, 1000 * (79994.80 + 21000) / 100000, 1e-3);
    EXPECT_EQ(run.holdings.size(), 4u);
    EXPECT_EQ(run.funds.back().marketValue, 11000);

    nlohmann::json json = nlohmann::json::parse(std::ifstream(m_dir / "r.json"));
    EXPECT_EQ(json["replay"]["feeDifferences"].size(), 1u);
    EXPECT_DOUBLE_EQ(json["replay"]["deposits"].get<double>(), 100000);
    EXPECT_EQ(json["days"], 4);
}

TEST_F(ReplayCommandTest, BadArgumentsAndStatementsExitTwoWritingNothing)
{
    std::ofstream(m_dir / "bad.csv", std::ios::binary)
        << "成交日期,证券代码,操作,成交数量,成交均价\n20230901,600000,证券卖出,100,10\n";
    struct Case {
        std::vector<std::string> args;
        const char* message;
    };
    const Case cases[] = {
        {{}, "--statement FILE is required"},
        {{"--statement"}, "missing value for --statement"},
        {{"--statement", "x.csv", "stray"}, "unexpected argument stray"},
        {{"--statement", "x.csv", "--cash", "-5"}, "invalid value for --cash: -5"},
        {{"--statement", "x.csv", "--commission-rate", "150"}, "invalid value for --commission-rate"},
        {{"--statement", "x.csv", "--bogus", "1"}, "unknown option --bogus"},
        {{"--statement", (m_dir / "bad.csv").string()}, "bad.csv:2: 卖出 100 股 SHHQ600000，此时只持有 0 股"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Run(c.args), kExitUsage);
        EXPECT_NE(m_err.str().find(c.message), std::string::npos) << m_err.str();
        EXPECT_FALSE(fs::exists(m_dir / "home")) << m_err.str();
    }
}

// The example of the guide: the sample statement on the sample market gives
// the figures and the two planted differences the guide prints.
TEST_F(ReplayCommandTest, TheGuidesExampleOnTheSampleMarket)
{
    std::string error;
    m_market = CSampleGenerator::Generate(SGenerateOptions{}, error);
    ASSERT_TRUE(m_market) << error;
    const fs::path statement = fs::path(VELTRUM_SOURCE_DIR) / "examples" / "statement" / "交割单示例.csv";
    ASSERT_EQ(Run({"--statement", statement.string(), "--commission-rate", "0.025", "--to", "20231231"}),
              kExitOk)
        << m_err.str();
    const std::string out = m_out.str();
    for (const char* line : {"replay: 12 rows, 81 trading days 20230901 to 20231229\n",
                             "account index: 1197.20 (time-weighted 19.72 %)\n",
                             "money-weighted return: 73.68 % a year\n",
                             "paid in: 200000.00 yuan, value at the end: 239439.10 yuan\n",
                             "fees: commission 106.98, stamp duty 80.23, transfer fee 3.68, other 0.00 yuan\n",
                             "round trips: 2, 100.0 % won, held 69.0 days on average (median 69.0)\n",
                             "fee check: 2 difference(s)\n",
                             "  第 9 行 20231101 SHHQ600075 卖出：印花税应为 38.22 元，交割单为 76.43 元\n",
                             "  第 10 行 20231101 SHHQ600043 买入：佣金应为 19.11 元，交割单为 22.93 元\n"})
        EXPECT_NE(out.find(line), std::string::npos) << line << "\nin:\n" << out;
}

} // namespace
