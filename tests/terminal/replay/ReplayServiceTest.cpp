// The host's replay service as the module's page uses it: asked of the host
// by its id, a statement with a planted stamp duty difference on a small
// market comes back as figures, the difference to the fen and the round
// trips, with the account's files in the replay folder and the strategy's
// index file untouched; a refused request writes nothing and says why.
#include "terminal/replay/ReplayService.h"

#include "analytics/RunReader.h"
#include "common/Text.h"
#include "host/HostTypes.h"
#include "index/YieldItem.h"
#include "terminal/host/TerminalHost.h"
#include "terminal/model/MarketBuilder.h"
#include "terminal/replay/ReplayOutputs.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace terminal;

namespace {

struct SRow {
    int32_t section;
    std::string label, value; // UTF-8
};

class CRows final : public host::IReplayRows {
public:
    void AddRow(int32_t section, const char* label, const char* value) override
    {
        rows.push_back({section, common::GbkToUtf8(label), common::GbkToUtf8(value)});
    }
    std::vector<std::string> Values(int32_t section) const
    {
        std::vector<std::string> out;
        for (const SRow& r : rows)
            if (r.section == section)
                out.push_back(r.value);
        return out;
    }
    std::map<std::string, std::string> Figures() const
    {
        std::map<std::string, std::string> out;
        for (const SRow& r : rows)
            if (r.section == host::kReplayRowFigure)
                out[r.label] = r.value;
        return out;
    }
    std::vector<SRow> rows;
};

std::string Bytes(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class ReplayServiceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        STerminalOptions options;
        options.homeDir = (m_dir / "home").string();
        m_host = CTerminalHost::Create(CMarketBuilder()
                                           .Calendar({20230901, 20230904, 20230905, 20230906})
                                           .Stock("SHHQ600000", "浦发银行", {10, 10.5f, 11, 11})
                                           .Build(),
                                       options);
        m_service = std::make_unique<replay::CReplayService>(m_host->Market(), m_dir / "home");
        m_host->AddService(host::kServiceReplay, static_cast<host::IReplayService*>(m_service.get()));
        m_statement = m_dir.Write(
            "s.csv",
            "成交日期,证券代码,证券名称,操作,成交数量,成交均价,成交金额,佣金,印花税,过户费,发生金额\n"
            "20230901,,,银行转证券,0,0,0,0,0,0,100000\n"
            "20230901,600000,浦发银行,证券买入,2000,10,20000,5,0,0.20,-20005.20\n"
            "20230905,600000,浦发银行,证券卖出,1000,11,11000,5,11.00,0.11,10983.89\n");
        m_gbkPath = common::Utf8ToGbk(m_statement.string());
    }
    // What the module does: the service by its id, then a replay.
    int32_t Replay(const host::SReplayRequest& request, CRows& rows)
    {
        void* service = nullptr;
        EXPECT_EQ(m_host->QueryService(host::kServiceReplay, &service), 1);
        return static_cast<host::IReplayService*>(service)->ReplayStatement(request, &rows);
    }
    fs::path Folder() const { return replay::ReplayFolder(m_dir / "home"); }

    testsupport::CTempFolder m_dir{"replay-service"};
    std::unique_ptr<CTerminalHost> m_host;
    std::unique_ptr<replay::CReplayService> m_service;
    fs::path m_statement;
    std::string m_gbkPath;
};

TEST_F(ReplayServiceTest, RowsOfTheReplayAndItsFilesBesideTheStrategysIndex)
{
    // A strategy's index is there already: the replay leaves it as it is.
    const fs::path strategy = m_dir / "home" / "Quantor" / "External" / "AtvIdx900001.dat";
    fs::create_directories(strategy.parent_path());
    std::ofstream(strategy, std::ios::binary) << std::string(sizeof(SYieldItem), 'x');

    host::SReplayRequest request;
    request.statementPath = m_gbkPath.c_str();
    request.checkCommission = 1;
    request.commissionRate = 0.00025;
    request.commissionMinimum = 5;
    CRows rows;
    ASSERT_EQ(Replay(request, rows), 1) << (rows.rows.empty() ? "" : rows.rows.back().value);

    EXPECT_EQ(rows.Values(host::kReplayRowFeeDifference),
              std::vector<std::string>{"第 4 行 20230905 SHHQ600000 卖出：印花税应为 5.50 元，交割单为 11.00 元"});
    const auto figures = rows.Figures();
    // 100 000 in; at the end 90 978.69 in cash and 1 000 shares at 11.
    EXPECT_EQ(figures.at("账户指数"), "1019.79");
    EXPECT_EQ(figures.at("回放区间"), "20230901 至 20230906，4 个交易日");
    EXPECT_EQ(figures.at("净转入"), "100000.00 元");
    EXPECT_EQ(figures.at("佣金 / 印花税 / 过户费 / 其他"), "10.00 / 11.00 / 0.31 / 0.00 元");
    EXPECT_EQ(rows.Values(host::kReplayRowRoundTrips).at(0).rfind("1 笔，盈利的占 100.0%", 0), 0u)
        << rows.Values(host::kReplayRowRoundTrips).at(0);
    EXPECT_EQ(rows.Values(host::kReplayRowFolder), std::vector<std::string>{Folder().string()});
    EXPECT_TRUE(rows.Values(host::kReplayRowError).empty());

    for (const char* name : {replay::kAccountIndexFile, replay::kAccountFundsFile, replay::kAccountPoolFile,
                             replay::kFeeCheckFile})
        EXPECT_TRUE(fs::exists(Folder() / name)) << name;
    std::vector<analytics::SIndexDay> days;
    std::string error;
    ASSERT_TRUE(analytics::ReadIndexFile((Folder() / replay::kAccountIndexFile).string(), days, error)) << error;
    EXPECT_EQ(days.size(), 4u);
    EXPECT_EQ(Bytes(strategy), std::string(sizeof(SYieldItem), 'x'));
}

TEST_F(ReplayServiceTest, RefusedRequestsSayWhyAndWriteNothing)
{
    const std::string bad = common::Utf8ToGbk(
        m_dir.Write("bad.csv", "成交日期,证券代码,操作,成交数量,成交均价\n20230901,600000,证券卖出,100,10\n")
            .string());
    const std::string missing = common::Utf8ToGbk((m_dir / "none.csv").string());
    struct Case {
        const char* what;
        host::SReplayRequest request;
        std::string reason; // the start of the error row
    };
    auto request = [](const char* path, double cash, int32_t check, double rate, double minimum) {
        host::SReplayRequest r;
        r.statementPath = path;
        r.startingCash = cash;
        r.checkCommission = check;
        r.commissionRate = rate;
        r.commissionMinimum = minimum;
        return r;
    };
    const Case cases[] = {
        {"no file", request(nullptr, 0, 0, 0, 0), "请选择交割单文件。"},
        {"empty path", request("", 0, 0, 0, 0), "请选择交割单文件。"},
        {"negative cash", request(m_gbkPath.c_str(), -1, 0, 0, 0), "期初资金应为不小于 0 的金额。"},
        {"rate of 100 %", request(m_gbkPath.c_str(), 0, 1, 1, 5), "佣金费率应在 0 到 100% 之间"},
        {"negative minimum", request(m_gbkPath.c_str(), 0, 1, 0.0003, -5), "佣金费率应在 0 到 100% 之间"},
        {"a sale of shares not held", request(bad.c_str(), 0, 0, 0, 0),
         (m_dir / "bad.csv").string() + ":2: 卖出 100 股 SHHQ600000，此时只持有 0 股"},
        {"a file that is not there", request(missing.c_str(), 0, 0, 0, 0), (m_dir / "none.csv").string()},
    };
    for (const Case& c : cases) {
        CRows rows;
        EXPECT_EQ(Replay(c.request, rows), 0) << c.what;
        ASSERT_EQ(rows.rows.size(), 1u) << c.what;
        EXPECT_EQ(rows.rows[0].section, host::kReplayRowError) << c.what;
        EXPECT_EQ(rows.rows[0].value.rfind(c.reason, 0), 0u) << c.what << ": " << rows.rows[0].value;
        EXPECT_FALSE(fs::exists(Folder())) << c.what;
    }
}

TEST_F(ReplayServiceTest, WithoutARateTheCommissionsAreNotCheckedAndTheRowsSaySo)
{
    host::SReplayRequest request;
    request.statementPath = m_gbkPath.c_str();
    CRows rows;
    ASSERT_EQ(Replay(request, rows), 1);
    EXPECT_EQ(rows.Values(host::kReplayRowNote).at(0), "佣金没有核对：不知道账户的佣金费率。");
    // The host takes the service away again.
    m_host->AddService(host::kServiceReplay, nullptr);
    void* service = &request;
    EXPECT_EQ(m_host->QueryService(host::kServiceReplay, &service), 0);
    EXPECT_EQ(service, nullptr);
}

} // namespace
