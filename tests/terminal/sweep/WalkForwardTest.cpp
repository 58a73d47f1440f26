// Walk-forward: the windows over a calendar, the plan's forms and refusals,
// a planted market where the setting that wins in sample loses once the
// market turns (the out-of-sample figure shows the decay), and on the sample
// market a chained index whose stretches are the chosen settings' own runs.
#include "terminal/sweep/WalkForward.h"

#include "common/CivilDate.h"
#include "terminal/backtest/HostSettingsResolver.h"
#include "terminal/backtest/SettingsFile.h"
#include "terminal/generate/SampleGenerator.h"
#include "terminal/host/TerminalHost.h"
#include "terminal/model/MarketBuilder.h"
#include "terminal/runner/InProcessRunner.h"
#include "terminal/sweep/SweepResults.h"

#include "tests/support/CommandStreams.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace {

namespace fs = std::filesystem;
using namespace terminal;
using namespace terminal::sweep;

TEST(WalkForwardSpec, FormsAndRefusals)
{
    SWalkForwardPlan plan;
    std::string error;
    ASSERT_TRUE(ParseWalkForwardPlan("train=3y,test=1y,step=1y", plan, error)) << error;
    EXPECT_EQ(plan.trainMonths, 36);
    EXPECT_EQ(plan.testMonths, 12);
    EXPECT_EQ(plan.stepMonths, 12);
    EXPECT_FALSE(plan.anchored);
    ASSERT_TRUE(ParseWalkForwardPlan("train=18m,test=6m,anchored", plan, error)) << error;
    EXPECT_EQ(plan.trainMonths, 18);
    EXPECT_EQ(plan.stepMonths, 6); // the test's length
    EXPECT_TRUE(plan.anchored);
    for (const char* bad : {"train=3y", "test=1y", "train=3x,test=1y", "train=0y,test=1y",
                            "train=3y,test=1y,step=2y", "train=3y,test=1y,bogus", ""})
        EXPECT_FALSE(ParseWalkForwardPlan(bad, plan, error)) << bad;
    EXPECT_NE(error.find("--walk-forward"), std::string::npos) << error;
}

TEST(WalkForwardWindows, RollingAndAnchoredOverACalendar)
{
    // Trading days: the first weekday of every month from 2015-01 to 2019-06.
    std::vector<int32_t> calendar;
    for (int32_t y = 2015; y <= 2019; ++y)
        for (int32_t m = 1; m <= 12 && (y < 2019 || m <= 6); ++m)
            calendar.push_back(y * 10000 + m * 100 + 5);
    SWalkForwardPlan plan{24, 12, 12, false};
    auto rolling = PlanWindows(plan, calendar, 20150101);
    ASSERT_EQ(rolling.size(), 3u);
    EXPECT_EQ(rolling[0].trainBegin, 20150105);
    EXPECT_EQ(rolling[0].testBegin, 20170105);
    EXPECT_EQ(rolling[0].testEnd, 20180105);
    EXPECT_EQ(rolling[1].trainBegin, 20160105);
    EXPECT_EQ(rolling[1].testBegin, 20180105); // each test starts where the last ended
    EXPECT_EQ(rolling[2].testBegin, 20190105);
    EXPECT_EQ(rolling[2].testEnd, 20190605);   // cut at the calendar's last day
    plan.anchored = true;
    for (const SWalkWindow& w : PlanWindows(plan, calendar, 20150101))
        EXPECT_EQ(w.trainBegin, 20150105);
    plan.trainMonths = 60;
    EXPECT_TRUE(PlanWindows(plan, calendar, 20150101).empty());
    EXPECT_TRUE(PlanWindows({24, 12, 12, false}, calendar, 20200101).empty());
}

class WalkForwardRun : public ::testing::Test {
protected:

    std::unique_ptr<CTerminalHost> Host(std::unique_ptr<CMarket> market)
    {
        STerminalOptions options;
        options.homeDir = (m_dir / "home").string();
        auto host = CTerminalHost::Create(std::move(market), options);
        EXPECT_TRUE(host->LoadModule(support::BuiltModulePath()).ok());
        return host;
    }

    testsupport::CTempFolder m_dir{"walk-forward"};
};

// Two stocks, A with the lower ROE: A rises while B falls for the first
// twelve months, then the market turns. Choosing by the order of the ROE
// ranking ("从小到大" picks A) wins in sample and loses after the turn.
TEST_F(WalkForwardRun, APlantedTurnShowsOutOfSample)
{
    std::vector<int32_t> days;
    for (int32_t d = 0, date = 20150105; d < 520; ++d) {
        days.push_back(date);
        do
            date = common::AddDays(date, 1);
        while (common::WeekdayOf(date) == 0 || common::WeekdayOf(date) == 6);
    }
    std::vector<float> a, b;
    double pa = 10, pb = 10;
    for (std::size_t d = 0; d < days.size(); ++d) {
        const bool firstYear = days[d] < 20160105;
        pa *= firstYear ? 1.004 : 0.996;
        pb *= firstYear ? 0.996 : 1.004;
        a.push_back(static_cast<float>(std::round(pa * 100) / 100));
        b.push_back(static_cast<float>(std::round(pb * 100) / 100));
    }
    auto market = CMarketBuilder()
                      .Calendar(days)
                      .Stock("SHHQ600001", "甲股份", a)
                      .Stock("SHHQ600002", "乙股份", b)
                      .ReportByName("SHHQ600001", 20141231, 20150105, {{"净资产收益率", 10}})
                      .ReportByName("SHHQ600002", 20141231, 20150105, {{"净资产收益率", 20}})
                      .Board("沪深A股", {"内地股市"}, {"SHHQ600001", "SHHQ600002"})
                      .Build();
    auto host = Host(std::move(market));
    const nlohmann::json grid = nlohmann::json::parse(R"({
      "beginDate": 20150105, "board": "内地股市\\沪深A股", "positionCount": 1, "fixedEquityPct": 90,
      "valueIndicators": [{"indicatorName": "净资产收益率", "lowBound": 0, "highBound": 100,
                           "order": "从小到大", "topCount": 1}],
      "switchPeriod": "月", "rebalance": "个股偏离均衡",
      "axes": {"valueIndicators[0].order": ["从小到大", "从大到小"]}
    })");
    SWalkForwardOptions options;
    options.workers = 2;
    options.folder = m_dir / "wf";
    const SWalkForwardResult r = RunWalkForward(*host, grid, {6, 6, 6, false}, "return", options);
    ASSERT_TRUE(r.ok) << r.message;
    ASSERT_GE(r.windows.size(), 2u);
    // Window 1 trains and tests in the first year: A both times, and it holds.
    EXPECT_EQ(r.windows[0].chosenAxes["valueIndicators[0].order"], "从小到大");
    EXPECT_GT(r.windows[0].outOfSample.totalReturn, 0);
    // Window 2 trains in the first year's second half and tests after the
    // turn: the same choice, a gain in sample and a loss out of it.
    EXPECT_EQ(r.windows[1].chosenAxes["valueIndicators[0].order"], "从小到大");
    EXPECT_GT(r.windows[1].inSample.totalReturn, 0);
    EXPECT_LT(r.windows[1].outOfSample.totalReturn, 0);
    // The chained index holds every window's test stretch.
    int32_t chained = 0;
    for (const SWindowOutcome& w : r.windows)
        chained += w.testDays;
    EXPECT_EQ(static_cast<std::size_t>(chained), r.index.size());
    // A window's sweep is an ordinary sweep folder.
    EXPECT_TRUE(fs::exists(options.folder / "window-01" / kResultsJson));

    // The windows run apart (last first, as a cluster's tasks may end),
    // sent as text and chained elsewhere give the same result, byte for byte.
    std::vector<SWalkWindow> windows;
    std::string error;
    ASSERT_TRUE(WalkForwardWindows(*host, grid, {6, 6, 6, false}, "return", windows, error)) << error;
    ASSERT_EQ(windows.size(), r.windows.size());
    std::vector<SWindowRun> apart(windows.size());
    options.folder = m_dir / "apart";
    for (std::size_t k = windows.size(); k-- > 0;) {
        SWindowRun run;
        ASSERT_TRUE(RunWalkWindow(*host, grid, windows, k, "return", options, run, error)) << error;
        const std::string bytes(reinterpret_cast<const char*>(run.series.data()),
                                run.series.size() * sizeof(SYieldItem));
        ASSERT_TRUE(ReadWindowRun(WindowRunText(run), bytes, apart[k], error)) << error;
    }
    const SWalkForwardResult chained2 = ChainWindows(*host, std::move(apart), "return");
    ASSERT_TRUE(chained2.ok) << chained2.message;
    EXPECT_EQ(WalkForwardJson(chained2).dump(), WalkForwardJson(r).dump());
    ASSERT_EQ(chained2.index.size(), r.index.size());
    EXPECT_EQ(std::memcmp(chained2.index.data(), r.index.data(), r.index.size() * sizeof(SYieldItem)), 0);
    // A damaged window is refused, not chained.
    SWindowRun damaged;
    for (const auto& [text, bytes] : std::vector<std::pair<std::string, std::string>>{
             {"{not json", ""}, {R"({"trainBegin": 1})", ""}, {WindowRunText(SWindowRun{}), "xyz"}})
        EXPECT_FALSE(ReadWindowRun(text, bytes, damaged, error)) << text;
}

TEST_F(WalkForwardRun, TheChainedIndexIsTheChosenRunsOwnStretches)
{
    SGenerateOptions generate;
    generate.stocks = 60;
    generate.from = 20150105;
    generate.to = 20181228;
    std::string error;
    auto host = Host(CSampleGenerator::Generate(generate, error));
    const nlohmann::json grid = nlohmann::json::parse(R"({
      "beginDate": 20150105, "board": "内地股市\\沪深A股", "positionCount": 5,
      "valueIndicators": [{"indicatorName": "市盈率", "lowBound": 0, "highBound": 60,
                           "order": "从小到大", "topCount": 20},
                          {"indicatorName": "市净率", "lowBound": 0, "highBound": 20,
                           "order": "从小到大", "topCount": 5}],
      "axes": {"switchPeriod": ["周", "月"], "fixedEquityPct": [60, 80]}
    })");
    SWalkForwardOptions options;
    options.workers = 3;
    options.folder = m_dir / "wf";
    const SWalkForwardResult r = RunWalkForward(*host, grid, {12, 6, 6, false}, "sharpe", options);
    ASSERT_TRUE(r.ok) << r.message;
    ASSERT_GE(r.windows.size(), 4u);
    ASSERT_FALSE(r.index.empty());
    EXPECT_EQ(r.index.front().nDate, r.windows.front().window.testBegin);
    for (std::size_t i = 1; i < r.index.size(); ++i)
        ASSERT_LT(r.index[i - 1].nDate, r.index[i].nDate);

    // Window 2's stretch: the chosen settings run over its test stretch,
    // scaled to where the chain stood.
    const SWindowOutcome& w = r.windows[1];
    SResultTable table;
    ASSERT_TRUE(ReadResultsJson(options.folder / "window-02" / kResultsJson, table, error)) << error;
    ASSERT_EQ(table.rows.front().runId, w.chosenRunId); // the in-sample best
    nlohmann::json settings = table.rows.front().settings;
    settings["beginDate"] = w.window.testBegin;
    settings["endDate"] = w.window.testEnd;
    backtest::CHostSettingsResolver resolver(*host);
    const auto read = backtest::ReadSettingsText(settings.dump(), resolver);
    ASSERT_TRUE(read.ok) << read.message;
    runner::CInProcessRunner runner(*host);
    runner::SRunOptions run;
    run.endDate = read.endDate;
    const runner::SRunResult own = runner.Run(read.settings, read.boardPath, run);
    ASSERT_TRUE(own.finished) << own.failure;
    std::size_t at = 0;
    while (r.index[at].nDate < w.window.testBegin)
        ++at;
    const double level = at == 0 ? 1000.0 : r.index[at - 1].fClose;
    const double scale = level / 1000.0;
    ASSERT_EQ(static_cast<int>(own.series.size()), w.testDays);
    for (std::size_t i = 0; i < own.series.size(); ++i) {
        ASSERT_EQ(r.index[at + i].nDate, own.series[i].nDate);
        EXPECT_NEAR(r.index[at + i].fClose, scale * own.series[i].fClose, 1e-3 * scale) << i;
    }

    // Run again: every window's sweep is resumed from its journal and gives
    // the same chained index.
    const SWalkForwardResult again = RunWalkForward(*host, grid, {12, 6, 6, false}, "sharpe", options);
    ASSERT_TRUE(again.ok) << again.message;
    ASSERT_EQ(again.index.size(), r.index.size());
    EXPECT_EQ(0, std::memcmp(again.index.data(), r.index.data(), r.index.size() * sizeof(SYieldItem)));
}

TEST_F(WalkForwardRun, GridsItCannotWalk)
{
    SGenerateOptions generate;
    generate.stocks = 20;
    generate.from = 20150105;
    generate.to = 20160630;
    std::string error;
    auto host = Host(CSampleGenerator::Generate(generate, error));
    SWalkForwardOptions options;
    options.folder = m_dir / "wf";
    struct Case {
        const char* grid;
        const char* message;
    };
    for (Case c : {Case{R"({"board": "内地股市\\沪深A股", "axes": {}})", "needs a beginDate"},
                   Case{R"({"beginDate": 20150105, "axes": {"endDate": [20160101]}})", "sets no endDate"},
                   Case{R"({"beginDate": 20150105, "runs": [{"beginDate": 20150601}]})", "sets no endDate"},
                   Case{R"({"beginDate": 20150105, "board": "内地股市\\沪深A股"})", "no room for one window"}}) {
        const auto r = RunWalkForward(*host, nlohmann::json::parse(c.grid), {24, 12, 12, false}, "sharpe",
                                      options);
        EXPECT_FALSE(r.ok) << c.grid;
        EXPECT_NE(r.message.find(c.message), std::string::npos) << r.message;
    }
}

} // namespace
