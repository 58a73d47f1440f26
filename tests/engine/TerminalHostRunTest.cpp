// A whole run over the terminal's own host: its goods, series, indicators,
// board directory and host directory serve the engine as they serve the
// module.
#include "common/Text.h"
#include "engine/CalcEngine.h"
#include "index/YieldItem.h"
#include "terminal/host/TerminalHost.h"
#include "terminal/model/MarketBuilder.h"
#include "tests/support/Builders.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

TEST(TerminalHostRun, RanksByTheHostsIndicatorsAndSavesUnderItsDirectory)
{
    std::vector<int32_t> dates;
    std::vector<float> a, b, c;
    for (int32_t d : {20240102, 20240103, 20240104, 20240105, 20240108, 20240109, 20240110,
                      20240111, 20240112, 20240115, 20240116, 20240117}) {
        dates.push_back(d);
        const float i = static_cast<float>(dates.size());
        a.push_back(10.0f + 0.1f * i);
        b.push_back(20.0f - 0.1f * i);
        c.push_back(5.0f + 0.05f * i);
    }
    const int roe = terminal::CMarketBuilder::IndicatorIndex("净资产收益率");
    ASSERT_GE(roe, 0);
    terminal::CMarketBuilder builder;
    builder.Calendar(dates)
        .Stock("SHHQ600000", "浦发银行", a)
        .Stock("SHHQ600001", "甲股份", b)
        .Stock("SZHQ000001", "乙股份", c)
        .Goods("SHHQ510050", "50ETF", terminal::EGoodsKind::Fund, a)
        .ReportByName("SHHQ600000", 20231231, 20240101, {{"净资产收益率", 12.0f}})
        .ReportByName("SHHQ600001", 20231231, 20240101, {{"净资产收益率", 15.0f}})
        .ReportByName("SZHQ000001", 20231231, 20240101, {{"净资产收益率", 3.0f}})
        .Board("沪深A股", {"内地股市"}, {"SHHQ600000", "SHHQ600001", "SZHQ000001"});
    auto host = terminal::CTerminalHost::Create(builder.Build());

    SEngineHost services;
    services.goodsDirectory = host->GoodsDirectory();
    services.goodsById = host->GoodsById();
    services.boardHistory = host->BoardHistory();
    services.finance = host->FinanceIndicators();
    services.root = host.get();
    services.messages = host->MessageService();
    host::IBoard* board =
        host->BoardDirectory()->FindBoard(common::Utf8ToGbk("内地股市\\沪深A股").c_str());
    ASSERT_NE(board, nullptr);

    SCalcSettings s = builders::BasicSettings(dates[1], 2);
    s.condition.valueIndicators[0].indicatorId = terminal::kFirstIndicatorId + roe;
    s.condition.switchPeriod = kPeriodWeekly;
    s.condition.writeHoldingsReport = 1;
    const std::string report = host->HomeDir() + "Quantor/External/Pool.csv";
    std::strcpy(s.condition.holdingsReportPath, report.c_str());

    CCalcEngine engine(services);
    engine.SetSettings(s);
    engine.SetBoard(board);
    engine.RunSimulation(nullptr);
    const SRunSummary& run = engine.LastRun();
    EXPECT_TRUE(run.saved);
    EXPECT_EQ(run.days, 10);
    EXPECT_EQ(fs::file_size(fs::path(host->HomeDir()) / "Quantor" / "External" / "AtvIdx900001.dat"),
              10 * sizeof(SYieldItem));

    std::ifstream in(report, std::ios::binary);
    std::string header, first, second;
    std::getline(in, header);
    std::getline(in, first);
    std::getline(in, second);
    EXPECT_EQ(first.substr(0, 16), "20240103,600001,");
    EXPECT_EQ(second.substr(0, 16), "20240103,600000,");
    EXPECT_NE(first.find(common::Utf8ToGbk("甲股份")), std::string::npos);
}

} // namespace
