// The end date of a run: the same bytes as a run on the market cut at that
// date, and exactly the beginning of the full run; through the runner, the
// module's batch entry (the backtest command) and the settings file; an end
// date before the market's first day is refused.
#include "terminal/runner/InProcessRunner.h"

#include "common/Text.h"
#include "terminal/backtest/BacktestCommand.h"
#include "terminal/backtest/HostSettingsResolver.h"
#include "terminal/backtest/SettingsFile.h"
#include "terminal/generate/SampleGenerator.h"
#include "terminal/host/TerminalHost.h"

#include "tests/support/CommandStreams.h"
#include "tests/support/FirstDifference.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;
using terminal::runner::SRunOptions;
using terminal::runner::SRunResult;

constexpr const char* kSettings = R"({
  "beginDate": 20150601,
  "board": "内地股市\\沪深A股",
  "positionCount": 5,
  "valueIndicators": [
    {"indicatorName": "市盈率", "lowBound": 0, "highBound": 60, "order": "从小到大", "topCount": 20},
    {"indicatorName": "市净率", "lowBound": 0, "highBound": 20, "order": "从小到大", "topCount": 5}
  ],
  "switchPeriod": "周",
  "limitPriceRule": true,
  "fixedIncomeRatePct": 3,
  "rebalance": "定期均衡+总资产均衡+个股偏离均衡",
  "rebalancePeriod": "每月",
  "periodicMinDeviationPct": 5,
  "writeHoldingsReport": true
})";

std::string Bytes(const std::vector<SYieldItem>& series)
{
    return {reinterpret_cast<const char*>(series.data()), series.size() * sizeof(SYieldItem)};
}

// The market of the tests, whole or with every bar after `cut` left out.
std::unique_ptr<terminal::CTerminalHost> Host(const std::string& home, int32_t cut)
{
    terminal::SGenerateOptions options;
    options.stocks = 60;
    options.from = 20150105;
    options.to = 20161230;
    std::string error;
    auto market = terminal::CSampleGenerator::Generate(options, error);
    EXPECT_TRUE(market) << error;
    if (cut != 0)
        for (auto& g : market->goods) {
            terminal::SDayBars& b = g->bars;
            std::size_t keep = 0;
            while (keep < b.dates.size() && b.dates[keep] <= cut)
                ++keep;
            for (auto* column : {&b.open, &b.high, &b.low, &b.close, &b.volume, &b.amount})
                column->resize(keep);
            b.dates.resize(keep);
        }
    terminal::STerminalOptions hostOptions;
    hostOptions.homeDir = home;
    auto host = terminal::CTerminalHost::Create(std::move(market), hostOptions);
    EXPECT_TRUE(host->LoadModule(support::BuiltModulePath()).ok());
    return host;
}

class EndDateTest : public ::testing::Test {
protected:

    SRunResult Run(terminal::CTerminalHost& host, int32_t endDate)
    {
        terminal::backtest::CHostSettingsResolver resolver(host);
        auto read = terminal::backtest::ReadSettingsText(kSettings, resolver);
        EXPECT_TRUE(read.ok) << read.message;
        terminal::runner::CInProcessRunner runner(host);
        SRunOptions options;
        options.reports = true;
        options.endDate = endDate;
        return runner.Run(read.settings, read.boardPath, options);
    }

    testsupport::CTempFolder m_home{"end-date"};
};

TEST_F(EndDateTest, TheCutMarketsBytesAndTheFullRunsBeginning)
{
    auto full = Host((m_home / "full").string(), 0);
    const SRunResult whole = Run(*full, 0);
    ASSERT_TRUE(whole.finished) << whole.failure;
    // A Friday, and the Saturday after it: both end on that Friday's bar.
    for (int32_t end : {20160115, 20160116}) {
        auto cut = Host((m_home / ("cut" + std::to_string(end))).string(), end);
        const SRunResult onCut = Run(*cut, 0);
        const SRunResult ended = Run(*full, end);
        ASSERT_TRUE(onCut.finished && ended.finished) << onCut.failure << ended.failure;
        EXPECT_PRED_FORMAT2(testsupport::SameIndexFile, Bytes(onCut.series), Bytes(ended.series)) << end;
        EXPECT_PRED_FORMAT2(testsupport::SameLines, onCut.fundsReport, ended.fundsReport) << end;
        EXPECT_PRED_FORMAT2(testsupport::SameLines, onCut.holdingsReport, ended.holdingsReport) << end;
        // The run stops at the day before its calendar's last bar, as any run.
        ASSERT_LT(ended.series.size(), whole.series.size());
        EXPECT_EQ(ended.series.back().nDate, 20160114);
        EXPECT_PRED_FORMAT2(testsupport::SameIndexFile,
                            Bytes(whole.series).substr(0, ended.series.size() * sizeof(SYieldItem)),
                            Bytes(ended.series));
        EXPECT_PRED_FORMAT2(testsupport::SameLines, whole.fundsReport.substr(0, ended.fundsReport.size()),
                            ended.fundsReport);
    }
}

TEST_F(EndDateTest, ThroughTheSettingsFileAndTheModule)
{
    auto host = Host((m_home / "full").string(), 0);
    const SRunResult ended = Run(*host, 20160115);
    std::string text = kSettings;
    text.insert(1, "\"endDate\": 20160115,");
    const fs::path settingsFile = m_home / "settings.json";
    std::ofstream(settingsFile) << text;
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    ASSERT_EQ(terminal::backtest::RunBacktestCommand(*host, support::BuiltModulePath(),
                                                     {"--settings", settingsFile.string()}, {out, err, false}),
              terminal::kExitOk);
    std::fclose(out);
    std::fclose(err);
    EXPECT_PRED_FORMAT2(testsupport::SameIndexFile, Bytes(ended.series),
                        support::ReadFileBytes(m_home / "full" / "Quantor" / "External" / "AtvIdx900001.dat"));

    terminal::backtest::CHostSettingsResolver resolver(*host);
    auto read = terminal::backtest::ReadSettingsText(text, resolver);
    ASSERT_TRUE(read.ok) << read.message;
    EXPECT_EQ(read.endDate, 20160115);
    // Written back out, the end date stays; without one there is no field.
    EXPECT_NE(terminal::backtest::WriteSettingsText(read.settings, read.boardPath, "", read.endDate)
                  .find("\"endDate\": 20160115"),
              std::string::npos);
    EXPECT_EQ(terminal::backtest::WriteSettingsText(read.settings, read.boardPath, "").find("endDate"),
              std::string::npos);

    struct Case {
        const char* field;
        const char* message;
    };
    for (Case c : {Case{"\"endDate\": 20161301,", "field \"endDate\": not a date yyyymmdd"},
                   Case{"\"endDate\": 20150601,", "field \"endDate\": must lie after beginDate"},
                   Case{"\"endDate\": \"soon\",", "field \"endDate\""}}) {
        std::string bad = kSettings;
        bad.insert(1, c.field);
        auto refused = terminal::backtest::ReadSettingsText(bad, resolver);
        EXPECT_FALSE(refused.ok) << c.field;
        EXPECT_EQ(refused.field, "endDate") << refused.message;
        EXPECT_EQ(refused.message.rfind(c.message, 0), 0u) << refused.message;
    }
}

TEST_F(EndDateTest, AnEndBeforeTheMarketsFirstDayOrTheStartIsRefused)
{
    auto host = Host((m_home / "full").string(), 0);
    const SRunResult early = Run(*host, 20141231);
    EXPECT_FALSE(early.finished);
    EXPECT_EQ(early.failure, "结束日期早于行情的第一个交易日");
    // An end on the start day leaves no day to simulate: the start date's
    // refusal names the cut calendar's last day. One day more runs that day.
    const SRunResult none = Run(*host, 20150601);
    EXPECT_FALSE(none.finished);
    EXPECT_EQ(none.refusedLastDay, 20150601);
    const SRunResult one = Run(*host, 20150602);
    ASSERT_TRUE(one.finished) << one.failure;
    EXPECT_EQ(one.series.size(), 1u);
}

} // namespace
