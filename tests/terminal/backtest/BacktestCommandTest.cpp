// The backtest command over a small market and the real module: a good run
// saves the index and prints its outputs and summary; bad arguments and a
// bad settings file run nothing; Ctrl-C cancels and keeps the previous
// index file.
#include "terminal/backtest/BacktestCommand.h"

#include "engine/BatchEntry.h"
#include "engine/RunLock.h"
#include "terminal/backtest/RunReports.h"
#include "index/YieldItem.h"
#include "terminal/host/TerminalHost.h"
#include "terminal/model/MarketBuilder.h"
#include "tests/support/CommandStreams.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <nlohmann/json.hpp>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <pthread.h>
#include <sstream>
#include <thread>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

using support::BuiltModulePath;
using support::CCapture;

class BacktestCommandTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string templ = ::testing::TempDir() + "backtestXXXXXX";
        ASSERT_NE(mkdtemp(templ.data()), nullptr);
        m_dir = templ;
        std::vector<int32_t> dates;
        std::vector<float> a, b, c;
        for (int32_t d = 20240102; d <= 20240131; ++d) {
            dates.push_back(d);
            const float i = static_cast<float>(dates.size());
            a.push_back(10.0f + 0.1f * i);
            b.push_back(20.0f - 0.1f * i);
            c.push_back(5.0f + 0.05f * i);
        }
        m_days = static_cast<int>(dates.size());
        terminal::CMarketBuilder builder;
        builder.Calendar(dates)
            .Stock("SHHQ600000", "浦发银行", a)
            .Stock("SHHQ600001", "甲股份", b)
            .Stock("SZHQ000001", "乙股份", c)
            .Goods("SHHQ510050", "50ETF", terminal::EGoodsKind::Fund, a)
            .ReportByName("SHHQ600000", 20231231, 20240101, {{"总股本", 3e8f}})
            .ReportByName("SHHQ600001", 20231231, 20240101, {{"总股本", 1e8f}})
            .ReportByName("SZHQ000001", 20231231, 20240101, {{"总股本", 2e8f}})
            .Board("沪深A股", {"内地股市"}, {"SHHQ600000", "SHHQ600001", "SZHQ000001"});
        terminal::STerminalOptions options;
        options.homeDir = (m_dir / "home").string();
        m_host = terminal::CTerminalHost::Create(builder.Build(), options);
    }
    void TearDown() override
    {
        m_host.reset();
        std::error_code ec;
        fs::remove_all(m_dir, ec);
    }
    std::string WriteSettings(const std::string& text)
    {
        const fs::path path = m_dir / "settings.json";
        std::ofstream(path) << text;
        return path.string();
    }
    static std::string Settings(const std::string& lastTop = "2", int32_t beginDate = 20240102,
                                const std::string& highBound = "1e12")
    {
        return R"({"beginDate": )" + std::to_string(beginDate) + R"(, "board": "内地股市\\沪深A股", "totalCapitalWan": 10,
                   "positionCount": 2, "switchPeriod": "周", "writeHoldingsReport": true,
                   "valueIndicators": [{"indicatorName": "总股本", "lowBound": 0,
                                        "highBound": )" +
               highBound + R"(, "topCount": )" + lastTop + "}]}";
    }
    fs::path IndexFile() const { return m_dir / "home" / "Quantor" / "External" / "AtvIdx900001.dat"; }
    int Run(const std::vector<std::string>& args)
    {
        terminal::SCommandIo io;
        io.out = m_out.File();
        io.err = m_err.File();
        return terminal::backtest::RunBacktestCommand(*m_host, BuiltModulePath(), args, io);
    }

    fs::path m_dir;
    int m_days = 0;
    std::unique_ptr<terminal::CTerminalHost> m_host;
    CCapture m_out;
    CCapture m_err;
};

TEST_F(BacktestCommandTest, GoodRunSavesTheIndexAndPrintsTheSummary)
{
    const int code = Run({"--settings", WriteSettings(Settings())});
    const std::string out = m_out.Text();
    ASSERT_EQ(code, 0) << m_err.Text();
    ASSERT_TRUE(fs::exists(IndexFile()));
    // Every calendar day but the last is simulated.
    const int days = m_days - 1;
    EXPECT_EQ(fs::file_size(IndexFile()), static_cast<std::uintmax_t>(days) * sizeof(SYieldItem));
    EXPECT_NE(out.find("index file:"), std::string::npos) << out;
    EXPECT_NE(out.find("AtvIdx900001.dat"), std::string::npos) << out;
    EXPECT_NE(out.find("Pool.csv"), std::string::npos) << out;
    EXPECT_NE(out.find("900001资金状况.txt"), std::string::npos) << out;
    EXPECT_NE(out.find("days simulated:        " + std::to_string(days)), std::string::npos)
        << out;
    for (const char* figure : {"final index value:", "total return:", "annualised return:",
                               "annualised volatility:", "max drawdown:", "fees paid:"})
        EXPECT_NE(out.find(figure), std::string::npos) << figure << "\n" << out;
    // Progress went to the error stream, ending at the last day.
    EXPECT_NE(m_err.Text().find(std::to_string(days) + "/" + std::to_string(days) + " days"),
              std::string::npos)
        << m_err.Text();
}

TEST_F(BacktestCommandTest, WritesTheJsonAndHtmlReportsAndPrintsTheirPaths)
{
    const fs::path json = m_dir / "out" / "new" / "run.json";
    const fs::path html = m_dir / "out" / "run.html";
    const int code = Run({"--settings", WriteSettings(Settings()), "--json", json.string(), "--html",
                          html.string(), "--benchmark", "SHHQ600000", "--risk-free", "0"});
    const std::string out = m_out.Text();
    ASSERT_EQ(code, 0) << m_err.Text();
    EXPECT_NE(out.find("json report:           " + json.string()), std::string::npos) << out;
    EXPECT_NE(out.find("html report:           " + html.string()), std::string::npos) << out;
    EXPECT_NE(out.find("benchmark:             浦发银行 SHHQ600000"), std::string::npos) << out;
    EXPECT_NE(out.find("sharpe ratio:"), std::string::npos) << out;

    std::ifstream file(json);
    const nlohmann::json figures = nlohmann::json::parse(file);
    EXPECT_EQ("veltrum-run-metrics", figures["format"]);
    EXPECT_EQ(m_days - 1, figures["days"]);
    EXPECT_EQ("SHHQ600000", figures["benchmarkCode"]);
    EXPECT_EQ(0.0, figures["riskFreeRate"]);
    EXPECT_EQ("settings.json", figures["title"]);
    // The figures are those of the index file the run saved.
    std::ifstream index(IndexFile(), std::ios::binary);
    std::vector<SYieldItem> series(static_cast<std::size_t>(m_days - 1));
    index.read(reinterpret_cast<char*>(series.data()),
               static_cast<std::streamsize>(series.size() * sizeof(SYieldItem)));
    EXPECT_NEAR(series.back().fClose / 1000.0 - 1, figures["totalReturn"].get<double>(), 1e-12);
    EXPECT_EQ(2, figures["holdingsMax"]);
    // The report names the index file it belongs to.
    EXPECT_EQ(figures["indexFileSha256"], terminal::backtest::IndexSha256(series));

    std::ifstream page(html);
    std::stringstream text;
    text << page.rdbuf();
    EXPECT_NE(text.str().find("Veltrum 回测报告 · settings.json"), std::string::npos);
    EXPECT_NE(text.str().find("浦发银行"), std::string::npos);
    EXPECT_NE(text.str().find("<meta name=\"veltrum-index-sha256\" content=\"" +
                              terminal::backtest::IndexSha256(series) + "\">"),
              std::string::npos);
}

// A start on a day the calendar does not hold starts on the last trading
// day before it: the position of a date the series lacks is the last bar on
// or before it.
TEST_F(BacktestCommandTest, AStartOnANonTradingDayStartsOnTheTradingDayBefore)
{
    std::vector<int32_t> dates;
    std::vector<float> closes;
    for (int32_t d : {20240102, 20240103, 20240104, 20240105, 20240108, 20240109, 20240110,
                      20240111, 20240112, 20240115}) {
        dates.push_back(d);
        closes.push_back(10.0f + 0.1f * static_cast<float>(dates.size()));
    }
    terminal::CMarketBuilder builder;
    builder.Calendar(dates)
        .Stock("SHHQ600000", "浦发银行", closes)
        .Stock("SHHQ600001", "甲股份", closes)
        .ReportByName("SHHQ600000", 20231231, 20240101, {{"总股本", 3e8f}})
        .ReportByName("SHHQ600001", 20231231, 20240101, {{"总股本", 1e8f}})
        .Board("沪深A股", {"内地股市"}, {"SHHQ600000", "SHHQ600001"});
    terminal::STerminalOptions options;
    options.homeDir = (m_dir / "home").string();
    m_host.reset();
    m_host = terminal::CTerminalHost::Create(builder.Build(), options);
    ASSERT_EQ(Run({"--settings", WriteSettings(Settings("2", 20240106))}), 0) << m_err.Text();
    std::ifstream index(IndexFile(), std::ios::binary);
    SYieldItem first{};
    index.read(reinterpret_cast<char*>(&first), sizeof first);
    EXPECT_EQ(first.nDate, 20240105); // Saturday 6 January: Friday's bar
    EXPECT_EQ(fs::file_size(IndexFile()), 6 * sizeof(SYieldItem)); // 5 to 12 January
}

// The reports are read back after the run lock is let go; when another run
// replaced the index file (and with it the reports) meanwhile, the figures
// are not built from that run's files.
TEST_F(BacktestCommandTest, ReportsOfAnotherRunAreNotTakenForThisRunsOwn)
{
    ASSERT_EQ(Run({"--settings", WriteSettings(Settings())}), 0) << m_err.Text();
    std::vector<SYieldItem> series(static_cast<std::size_t>(m_days - 1));
    {
        std::ifstream index(IndexFile(), std::ios::binary);
        index.read(reinterpret_cast<char*>(series.data()),
                   static_cast<std::streamsize>(series.size() * sizeof(SYieldItem)));
    }
    SBatchResult result{};
    const fs::path external = IndexFile().parent_path();
    std::snprintf(result.indexFile, sizeof result.indexFile, "%s", IndexFile().c_str());
    std::snprintf(result.holdingsReport, sizeof result.holdingsReport, "%s",
                  (external / "Pool.csv").c_str());
    SCalcSettings settings{};
    analytics::SRunData run;
    std::string error;
    EXPECT_TRUE(terminal::backtest::LoadRunData(result, series, settings, "", "t", run, error)) << error;
    std::vector<SYieldItem> other = series;
    other.back().fClose += 1.0f; // another run's series
    EXPECT_FALSE(terminal::backtest::LoadRunData(result, other, settings, "", "t", run, error));
    EXPECT_NE(error.find("another back-test"), std::string::npos) << error;
}

// Output paths that would replace a device node, a FIFO or one of the
// program's own files are refused (exit 2) before anything is written.
TEST_F(BacktestCommandTest, OutputsOverDevicesOrTheProgramsOwnFilesAreRefused)
{
    const fs::path fifo = m_dir / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string settings = WriteSettings(Settings());
    const fs::path store = m_dir / "store.db";
    std::ofstream(store, std::ios::binary) << std::string("SQLite format 3\0", 16) << "rest";
    const fs::path report = m_dir / "own-pool.csv";
    const std::string reportSettings = (m_dir / "report-settings.json").string();
    std::ofstream(reportSettings) << Settings().substr(0, Settings().size() - 1)
                                  << R"(, "holdingsReportPath": ")" << report.string() << R"("})";
    struct SCase {
        std::vector<std::string> args;
        const char* mentions;
    };
    const SCase cases[] = {
        {{"--json", "/dev/null"}, "not a regular file"},
        {{"--html", fifo.string()}, "not a regular file"},
        {{"--json", store.string()}, "SQLite database"},
        {{"--html", IndexFile().string()}, "AtvIdx900001.dat"},
        {{"--json", settings}, "settings.json"},
        {{"--json", (m_dir / "home" / "Quantor" / "External" / "Pool.csv").string()}, "Pool.csv"},
        {{"--json", (m_dir / "a.json").string(), "--html", (m_dir / "a.json").string()},
         "the same file"},
    };
    for (const SCase& c : cases) {
        std::vector<std::string> args = {"--settings", settings};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const std::size_t before = m_err.Text().size();
        EXPECT_EQ(Run(args), terminal::kExitUsage) << c.args.front() << " " << c.args[1];
        const std::string said = m_err.Text().substr(before);
        EXPECT_NE(said.find(c.mentions), std::string::npos) << said;
        EXPECT_NE(said.find("nothing was written"), std::string::npos) << said;
        EXPECT_FALSE(fs::exists(IndexFile()));
    }
    EXPECT_TRUE(fs::is_fifo(fifo));
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
    // The holdings report's own place: --json may not take it either.
    std::vector<std::string> args = {"--settings", reportSettings, "--json", report.string()};
    EXPECT_EQ(Run(args), terminal::kExitUsage);
}

TEST_F(BacktestCommandTest, AReportThatCannotBeWrittenFailsTheCommandButKeepsTheRun)
{
    const fs::path folder = m_dir / "taken";
    fs::create_directories(folder);
    const int code = Run({"--settings", WriteSettings(Settings()), "--html", folder.string()});
    EXPECT_EQ(1, code);
    EXPECT_NE(m_err.Text().find("cannot write " + folder.string()), std::string::npos) << m_err.Text();
    EXPECT_TRUE(fs::exists(IndexFile()));
    EXPECT_TRUE(fs::is_directory(folder));
}

static std::string ReadBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST_F(BacktestCommandTest, StartOnOrAfterTheLastTradingDayIsRefusedAndWritesNothing)
{
    ASSERT_EQ(Run({"--settings", WriteSettings(Settings())}), 0) << m_err.Text();
    const fs::path reports = m_dir / "home" / "Quantor" / "External";
    const std::string index = ReadBytes(IndexFile());
    const std::string holdings = ReadBytes(reports / "Pool.csv");
    const std::string funds = ReadBytes(reports / "900001资金状况.txt");
    ASSERT_FALSE(holdings.empty());

    // The calendar ends on 2024-01-31; that day and any later one leave
    // nothing to simulate.
    for (const int32_t begin : {20240131, 20240201, 20991231}) {
        CCapture err;
        terminal::SCommandIo io;
        io.out = m_out.File();
        io.err = err.File();
        EXPECT_EQ(terminal::backtest::RunBacktestCommand(
                      *m_host, BuiltModulePath(), {"--settings", WriteSettings(Settings("2", begin))},
                      io),
                  2)
            << begin;
        const std::string text = err.Text();
        EXPECT_NE(text.find("not before the market's last trading day 2024-01-31"),
                  std::string::npos)
            << text;
        EXPECT_NE(text.find("choose an earlier start date"), std::string::npos) << text;
        EXPECT_EQ(ReadBytes(IndexFile()), index) << begin;
        EXPECT_EQ(ReadBytes(reports / "Pool.csv"), holdings) << begin;
        EXPECT_EQ(ReadBytes(reports / "900001资金状况.txt"), funds) << begin;
    }
    // The day before the last still runs: one day.
    EXPECT_EQ(Run({"--settings", WriteSettings(Settings("2", 20240130))}), 0) << m_err.Text();
    EXPECT_EQ(fs::file_size(IndexFile()), sizeof(SYieldItem));
}

TEST_F(BacktestCommandTest, ARunWithoutAnySelectedStockSaysSo)
{
    // No goods has a total share count within 0 .. 0.
    ASSERT_EQ(Run({"--settings", WriteSettings(Settings("2", 20240102, "0"))}), 0)
        << m_err.Text();
    EXPECT_NE(m_out.Text().find("no stock passed the selection conditions on any day"),
              std::string::npos)
        << m_out.Text();
}

TEST_F(BacktestCommandTest, ARunWithSelectedStocksDoesNotClaimOtherwise)
{
    ASSERT_EQ(Run({"--settings", WriteSettings(Settings())}), 0) << m_err.Text();
    EXPECT_EQ(m_out.Text().find("no stock passed"), std::string::npos) << m_out.Text();
}

// A run that begins on the market's first trading day buys nothing before
// its next switch day: the summary says why; a later start has no such line.
TEST_F(BacktestCommandTest, AStartOnTheMarketsFirstDaySaysItBuysLater)
{
    struct SCase {
        int32_t begin;
        bool said;
    };
    const SCase cases[] = {{20240102, true}, {20240101, true}, {20240103, false}};
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.begin);
        const std::size_t before = m_out.Text().size();
        ASSERT_EQ(Run({"--settings", WriteSettings(Settings("2", c.begin))}), 0) << m_err.Text();
        const std::string out = m_out.Text().substr(before);
        EXPECT_EQ(out.find("first day:             the market's first trading day") != std::string::npos, c.said)
            << out;
    }
}

struct SRefusedCase {
    const char* name;
    std::vector<std::string> args; // "SETTINGS" is replaced by a bad settings file
    int code;
    const char* error;
};

class RefusedCommand : public BacktestCommandTest,
                       public ::testing::WithParamInterface<SRefusedCase> {};

TEST_P(RefusedCommand, RunsNothing)
{
    const SRefusedCase& c = GetParam();
    std::vector<std::string> args = c.args;
    for (std::string& a : args)
        if (a == "SETTINGS")
            a = WriteSettings(Settings("3"));
        else if (a == "GOOD_SETTINGS")
            a = WriteSettings(Settings());
    EXPECT_EQ(Run(args), c.code);
    EXPECT_NE(m_err.Text().find(c.error), std::string::npos) << m_err.Text();
    EXPECT_FALSE(fs::exists(IndexFile()));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedCommand,
    ::testing::Values(
        SRefusedCase{"no_settings", {}, 2, "--settings FILE is required"},
        SRefusedCase{"stray_option", {"--settings", "SETTINGS", "--fast"}, 2,
                     "unknown option --fast"},
        SRefusedCase{"stray_word", {"--settings", "SETTINGS", "fast"}, 2,
                     "unexpected argument fast"},
        SRefusedCase{"empty_json", {"--settings", "GOOD_SETTINGS", "--json="}, 2,
                     "missing value for --json"},
        SRefusedCase{"missing_file", {"--settings", "/nonexistent/x.json"}, 2, "cannot open"},
        SRefusedCase{"bad_field", {"--settings", "SETTINGS"}, 2,
                     "field \"valueIndicators[0].topCount\": 最终筛选的目标股票数与仓位数量不等！"},
        SRefusedCase{"unknown_benchmark", {"--settings", "GOOD_SETTINGS", "--benchmark", "SHHQ999999"},
                     2, "unknown benchmark \"SHHQ999999\""},
        SRefusedCase{"bad_risk_free", {"--settings", "GOOD_SETTINGS", "--risk-free", "3%"}, 2,
                     "--risk-free takes a percent from 0 to 100"},
        SRefusedCase{"negative_risk_free", {"--settings", "GOOD_SETTINGS", "--risk-free", "-1"}, 2,
                     "--risk-free takes a percent from 0 to 100"},
        SRefusedCase{"json_without_file", {"--settings", "GOOD_SETTINGS", "--json"}, 2,
                     "missing value for --json"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(BacktestCommandTest, InterruptCancelsAndKeepsThePreviousIndexFile)
{
    fs::create_directories(IndexFile().parent_path());
    std::ofstream(IndexFile(), std::ios::binary) << "previous";
    // The interrupt arrives before the run starts; it stays pending until
    // the command's watcher takes it.
    sigset_t set, previous;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    pthread_sigmask(SIG_BLOCK, &set, &previous);
    kill(getpid(), SIGINT);
    const int code = Run({"--settings", WriteSettings(Settings())});
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    EXPECT_EQ(code, 130) << m_err.Text();
    EXPECT_NE(m_err.Text().find("the previous index file is kept"), std::string::npos);
    std::ifstream in(IndexFile(), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), "previous");
}

// Ctrl-C once the last day has begun no longer stops the run: its index file
// is saved, and the command says so instead of "cancelled ... kept".
TEST_F(BacktestCommandTest, InterruptAfterTheLastDayBeganTellsTheRunFinished)
{
    fs::create_directories(IndexFile().parent_path());
    std::ofstream(IndexFile(), std::ios::binary) << "previous";
    // The progress stream raises the interrupt as the last day is shown.
    cookie_io_functions_t functions{};
    functions.write = [](void*, const char* data, std::size_t size) -> ssize_t {
        if (std::string(data, size).find("100%") != std::string::npos) {
            kill(getpid(), SIGINT);
            // Time for the watcher thread to take it.
            usleep(100 * 1000);
        }
        return static_cast<ssize_t>(size);
    };
    std::FILE* progress = fopencookie(nullptr, "w", functions);
    ASSERT_NE(progress, nullptr);
    terminal::SCommandIo io;
    io.out = m_out.File();
    io.err = progress;
    const int code = terminal::backtest::RunBacktestCommand(
        *m_host, BuiltModulePath(), {"--settings", WriteSettings(Settings())}, io);
    std::fclose(progress);
    EXPECT_EQ(code, 0);
    std::ifstream in(IndexFile(), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str().size(), static_cast<std::size_t>(m_days - 1) * sizeof(SYieldItem));
    EXPECT_NE(m_out.Text().find("index file:"), std::string::npos);
}

// One back-test per home: while another holds the home's run lock the
// command refuses at once (exit 1) and writes nothing, or with --wait it
// waits for the lock and then runs.
TEST_F(BacktestCommandTest, AnotherRunOnTheHomeRefusesOrWaits)
{
    fs::create_directories(IndexFile().parent_path());
    std::ofstream(IndexFile(), std::ios::binary) << "previous";
    char hostDir[256] = {};
    m_host->GetHostDirectory(hostDir);
    auto other = std::make_unique<engine::CRunLock>();
    ASSERT_EQ(other->TryLock(hostDir), engine::CRunLock::EResult::Taken);

    EXPECT_EQ(Run({"--settings", WriteSettings(Settings())}), 1);
    EXPECT_NE(m_err.Text().find("another back-test is running on this home"), std::string::npos)
        << m_err.Text();
    std::ifstream in(IndexFile(), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), "previous");

    std::thread release([&other] {
        usleep(300 * 1000);
        other.reset();
    });
    EXPECT_EQ(Run({"--settings", WriteSettings(Settings()), "--wait"}), 0) << m_err.Text();
    release.join();
    EXPECT_NE(m_err.Text().find("waiting for the back-test running on this home"),
              std::string::npos);
    EXPECT_EQ(fs::file_size(IndexFile()), static_cast<std::size_t>(m_days - 1) * sizeof(SYieldItem));
}

// A chart of the custom index after a second run shows the second run, as
// after runs of the dialog.
TEST_F(BacktestCommandTest, TheCustomIndexShowsTheLatestRun)
{
    auto daysShown = [this] {
        host::IGoodsInfo* index = m_host->FindGoods("AIDX900001");
        host::IKlineChain* series = index ? index->GetDayKline(0, -1) : nullptr;
        const int32_t count = series ? series->GetCount() : -1;
        if (series)
            series->Release();
        return count;
    };
    ASSERT_EQ(Run({"--settings", WriteSettings(Settings())}), 0) << m_err.Text();
    EXPECT_EQ(daysShown(), m_days - 1);
    std::string later = Settings();
    later.replace(later.find("20240102"), 8, "20240110");
    ASSERT_EQ(Run({"--settings", WriteSettings(later)}), 0) << m_err.Text();
    EXPECT_EQ(daysShown(), m_days - 1 - 8);
}

} // namespace

