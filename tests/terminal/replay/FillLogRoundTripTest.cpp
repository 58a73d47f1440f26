// The round trip between a back-test in the A-share mode and the statement
// replay: the run's fill log, read back as a broker's statement and replayed
// on the same market, gives the run's own index day by day, every balance of
// the log is the replay's cash, the store's corporate actions never have to
// stand in for the log's dividend and bonus rows, and the fee check finds
// nothing to flag in the run's own fees. The sample statement is such a
// log, with two fees planted.
#include "common/Text.h"
#include "engine/CalcEngine.h"
#include "engine/FillLog.h"
#include "engine/Rulebook.h"
#include "index/YieldItem.h"
#include "terminal/backtest/HostSettingsResolver.h"
#include "terminal/backtest/SettingsFile.h"
#include "terminal/generate/SampleGenerator.h"
#include "terminal/host/EngineServices.h"
#include "terminal/host/TerminalHost.h"
#include "terminal/replay/AccountReplay.h"
#include "terminal/replay/FeeCheck.h"
#include "terminal/replay/Statement.h"
#include "tests/support/TempFolder.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <fstream>
#include <sstream>

namespace {

using namespace terminal;

TEST(FillLogRoundTrip, TheReplayOfARunsFillLogGivesTheRunsIndex)
{
    // The market of the A-share example: `generate --actions`.
    SGenerateOptions options;
    options.actions = true;
    std::string error;
    std::unique_ptr<CMarket> market = CSampleGenerator::Generate(options, error);
    ASSERT_NE(market, nullptr) << error;
    auto host = CTerminalHost::Create(std::move(market));

    // The example's settings, all in equity. The run's index is of its total
    // assets, the replay's of the account the log describes: the equity's
    // free cash and stocks. They must agree only when no money stays outside
    // that account, so no fixed income (and so no transfers to it); all 20
    // positions open on the first day, their budgets the log's first 银证转入.
    std::ifstream file(VELTRUM_SOURCE_DIR "/examples/backtest-ashare.json");
    nlohmann::json json = nlohmann::json::parse(file);
    json["fixedEquityPct"] = 100;
    backtest::CHostSettingsResolver resolver(*host);
    const backtest::SSettingsFileResult settings = backtest::ReadSettingsText(json.dump(), resolver);
    ASSERT_TRUE(settings.ok) << settings.message;
    host::IBoard* board = host->BoardDirectory()->FindBoard(settings.boardPath.c_str());
    ASSERT_NE(board, nullptr);

    // The fills are the engine's; no reports are written.
    SCalcSettings runSettings = settings.settings;
    runSettings.condition.writeHoldingsReport = 0;
    CCalcEngine engine(EngineServicesOf(*host));
    engine.SetSettings(runSettings);
    engine.SetBoard(board);
    std::vector<SYieldItem> series;
    SRunOutputs outputs;
    outputs.writeIndexFile = false;
    outputs.series = &series;
    engine.SetOutputs(outputs);
    engine.RunSimulation(nullptr);
    const std::vector<engine::SFill>& fills = engine.Fills();
    ASSERT_GT(series.size(), 2000u);
    // The log holds what the replay must follow: the corporate actions too.
    int dividends = 0, bonuses = 0, deposits = 0;
    for (const engine::SFill& f : fills) {
        dividends += f.kind == engine::EFillKind::dividend;
        bonuses += f.kind == engine::EFillKind::bonusShares;
        deposits += f.kind == engine::EFillKind::moneyIn;
        EXPECT_NE(f.kind, engine::EFillKind::moneyOut) << f.date;
    }
    EXPECT_GT(dividends, 10);
    EXPECT_GT(bonuses, 5);
    EXPECT_EQ(deposits, 20);

    // The log as the run writes it beside its reports (GBK), read as a statement.
    const testsupport::CTempFolder dir("fill-log-round-trip");
    const std::filesystem::path logPath = dir / "900001成交记录.csv";
    std::ofstream(logPath, std::ios::binary) << common::Utf8ToGbk(engine::FillLogText(fills));
    const auto statement = replay::ReadStatement(logPath, nullptr, error);
    ASSERT_TRUE(statement) << error;
    // The run's last day (it does not simulate the market's last).
    replay::SReplayOptions replayOptions;
    replayOptions.lastDate = series.back().nDate;
    const auto replayed = replay::ReplayStatement(*statement, host->Market(), replayOptions, error);
    ASSERT_TRUE(replayed) << error;
    // No balance of the log differs from the replay's cash, and no ex-date
    // needed the store's actions.
    for (const std::string& note : replayed->notes)
        ADD_FAILURE() << note;
    EXPECT_DOUBLE_EQ(replayed->deposits, settings.settings.configure.totalCapital);

    // The run keeps its index as a float, chained day by day; the replay in
    // double. A day's return from two floats, each within half an ulp, and
    // the run's own float ratio: within a few FLT_EPSILON. Over the run the
    // roundings add up, at most one FLT_EPSILON a day.
    const auto& days = replayed->run.days;
    ASSERT_EQ(days.size(), series.size());
    for (std::size_t i = 0; i < days.size(); ++i) {
        ASSERT_EQ(days[i].date, series[i].nDate);
        const double run = series[i].fClose;
        EXPECT_NEAR(days[i].value / run - 1, 0, double(FLT_EPSILON) * double(i + 1)) << days[i].date;
        if (i > 0) {
            const double runReturn = run / double(series[i - 1].fClose);
            EXPECT_NEAR(days[i].value / days[i - 1].value / runReturn - 1, 0, 4 * double(FLT_EPSILON))
                << days[i].date;
        }
    }

    // The run's fees are the rulebook's and its commission to the fen.
    replay::SFeeCheckOptions fees;
    fees.checkCommission = true;
    fees.commission = {settings.settings.ashare.commissionRate, settings.settings.ashare.minCommission};
    for (const replay::SFeeDifference& d : replay::CheckFees(*statement, engine::Rulebook::Builtin(), fees))
        ADD_FAILURE() << d.message;
}

// The rows of a CSV text, cells split at commas (the log quotes nothing).
std::vector<std::vector<std::string>> Cells(const std::string& text)
{
    std::vector<std::vector<std::string>> rows;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        std::vector<std::string> row;
        std::istringstream cells(line);
        for (std::string cell; std::getline(cells, cell, ',');)
            row.push_back(cell);
        if (!line.empty() && line.back() == ',')
            row.emplace_back(); // an empty last cell
        rows.push_back(row);
    }
    return rows;
}

TEST(FillLogRoundTrip, TheSampleStatementIsARunsFillLogWithTwoFeesPlanted)
{
    std::string error;
    std::unique_ptr<CMarket> market = CSampleGenerator::Generate(SGenerateOptions{}, error);
    ASSERT_NE(market, nullptr) << error;
    auto host = CTerminalHost::Create(std::move(market));
    backtest::CHostSettingsResolver resolver(*host);
    const backtest::SSettingsFileResult settings =
        backtest::ReadSettingsFile(VELTRUM_SOURCE_DIR "/examples/statement/backtest-statement.json", resolver);
    ASSERT_TRUE(settings.ok) << settings.message;
    SCalcSettings runSettings = settings.settings;
    runSettings.condition.writeHoldingsReport = 0;
    CCalcEngine engine(EngineServicesOf(*host));
    engine.SetSettings(runSettings);
    engine.SetBoard(host->BoardDirectory()->FindBoard(settings.boardPath.c_str()));
    engine.SetEndDate(settings.endDate);
    SRunOutputs outputs;
    outputs.writeIndexFile = false;
    std::vector<SYieldItem> series;
    outputs.series = &series;
    engine.SetOutputs(outputs);
    engine.RunSimulation(nullptr);
    const auto log = Cells(engine::FillLogText(engine.Fills()));

    std::ifstream file(VELTRUM_SOURCE_DIR "/examples/statement/交割单示例.csv", std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    std::string sample = text.str();
    ASSERT_EQ(sample.rfind("\xEF\xBB\xBF", 0), 0u); // UTF-8 with its mark
    const auto rows = Cells(sample.substr(3));
    ASSERT_EQ(rows.size(), log.size());
    // Every trade as the run made it: date, code, name, operation, shares,
    // price, turnover, transfer fee; the commission and stamp duty but on
    // the two planted rows, which say so.
    int planted = 0;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE("line " + std::to_string(i + 1));
        ASSERT_EQ(rows[i].size(), log[i].size());
        for (std::size_t k : {0, 1, 2, 3, 4, 5, 6, 9})
            EXPECT_EQ(rows[i][k], log[i][k]) << k;
        const bool plantedRow = rows[i].back() == "印花税按旧费率多收" || rows[i].back() == "佣金按万三收取";
        planted += plantedRow;
        if (!plantedRow) {
            for (std::size_t k : {7, 8, 10})
                EXPECT_EQ(rows[i][k], log[i][k]) << k;
        }
    }
    EXPECT_EQ(planted, 2);
}

} // namespace
