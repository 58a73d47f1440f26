// The in-process runner over a generated sample market and the real module:
// its series and reports are the bytes the backtest command writes to files;
// one runner gives the same results run after run, several runners on one
// host at once give the same results as one; a pool lends each runner to one
// holder at a time; a stop flag, an unknown board and a refused start are
// told apart; a runner runs on the module's engine when its host has loaded
// the module, else on the program's own, with the same results.
#include "terminal/runner/InProcessRunner.h"

#include "engine/RunService.h"

#include "common/Text.h"
#include "terminal/backtest/BacktestCommand.h"
#include "terminal/backtest/HostSettingsResolver.h"
#include "terminal/backtest/SettingsFile.h"
#include "terminal/generate/SampleGenerator.h"
#include "terminal/host/TerminalHost.h"
#include "terminal/runner/RunnerPool.h"

#include "tests/support/CommandStreams.h"
#include "tests/support/SampleHost.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>

namespace {

namespace fs = std::filesystem;

// Turns settings text into runs on one shared host and compares the resulting series as raw bytes,
// so even the smallest numeric drift counts as a difference. The suite builds the host once; each
// test then gets a settings record and a board path from Settings, hands both to a runner and
// checks the result it returns. Reference bytes come either from files the backtest command writes
// or from an earlier run. The tests share one home folder, so those that produce output files
// delete the output folder after reading it.
std::string SeriesBytes(const std::vector<SYieldItem>& series)
{
    return std::string(reinterpret_cast<const char*>(series.data()),
                       series.size() * sizeof(SYieldItem));
}

// The example's rules on a small market: three value rows, monthly switch,
// every rebalancing rule, both reports.
constexpr const char* kSettings = R"({
  "beginDate": 20150601,
  "board": "内地股市\\沪深A股",
  "positionCount": 5,
  "fixedEquityPct": 70,
  "valueIndicators": [
    {"indicatorName": "市盈率", "lowBound": 0, "highBound": 60, "order": "从小到大", "topCount": 20},
    {"indicatorName": "净资产收益率", "lowBound": 0, "highBound": 100, "order": "从大到小", "topCount": 10},
    {"indicatorName": "市净率", "lowBound": 0, "highBound": 20, "order": "从小到大", "topCount": 5}
  ],
  "switchPeriod": "月",
  "limitPriceRule": true,
  "fixedIncomeRatePct": 3,
  "rebalance": "定期均衡+总资产均衡+个股偏离均衡",
  "rebalancePeriod": "每月",
  "periodicMinDeviationPct": 5,
  "writeHoldingsReport": true
})";

class InProcessRunnerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        std::string templ = ::testing::TempDir() + "runnerXXXXXX";
        ASSERT_NE(mkdtemp(templ.data()), nullptr);
        s_home = new std::string(templ + "/");
        s_host = MakeHost(*s_home).release();
        ASSERT_TRUE(s_host->LoadModule(support::BuiltModulePath()).ok());
    }
    static void TearDownTestSuite()
    {
        delete s_host;
        s_host = nullptr;
        std::error_code ignored;
        fs::remove_all(*s_home, ignored);
        delete s_home;
    }

    // The small sample market, the same on every call, under home.
    static std::unique_ptr<terminal::CTerminalHost> MakeHost(const std::string& home)
    {
        return support::SampleHost(home, 60, 20161230, false);
    }

    // Resolves the names in the text against the shared host, returns the settings record and
    // passes the board path out through the second argument. It uses EXPECT because the ASSERT
    // macros return without a value and cannot be used in a function that returns one.
    static SCalcSettings Settings(const char* text, std::string& board)
    {
        terminal::backtest::CHostSettingsResolver resolver(*s_host);
        terminal::backtest::SSettingsFileResult read = terminal::backtest::ReadSettingsText(text, resolver);
        EXPECT_TRUE(read.ok) << read.message;
        board = read.boardPath;
        return read.settings;
    }

    static std::string* s_home;
    static terminal::CTerminalHost* s_host;
};

std::string* InProcessRunnerTest::s_home = nullptr;
terminal::CTerminalHost* InProcessRunnerTest::s_host = nullptr;

TEST_F(InProcessRunnerTest, SeriesAndReportsAreTheBytesTheBacktestCommandWrites)
{
    const fs::path settingsFile = fs::path(*s_home) / "settings.json";
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before the command reads it.
    std::ofstream(settingsFile) << kSettings;
    // The command's output goes to unnamed temporary files, which disappear when they are closed.
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    ASSERT_EQ(terminal::backtest::RunBacktestCommand(*s_host, support::BuiltModulePath(),
                                           {"--settings", settingsFile.string()},
                                           {out, err, false}),
              terminal::kExitOk);
    std::fclose(out);
    std::fclose(err);
    const fs::path external = fs::path(*s_home) / "Quantor" / "External";
    const std::string indexFile = support::ReadFileBytes(external / "AtvIdx900001.dat");
    const std::string holdings = support::ReadFileBytes(external / "Pool.csv");
    const std::string funds = support::ReadFileBytes(external / common::GbkPathToFs(common::Utf8ToGbk("900001资金状况.txt")));
    // Guards the byte comparisons below, which would also succeed if both sides were empty.
    ASSERT_GT(indexFile.size(), 100 * sizeof(SYieldItem));
    ASSERT_FALSE(holdings.empty());
    ASSERT_FALSE(funds.empty());
    // Must come after the files are read and before the in-memory run: only then does the later
    // check for this folder show whether the runner wrote anything.
    fs::remove_all(external);

    std::string board;
    const SCalcSettings settings = Settings(kSettings, board);
    terminal::runner::CInProcessRunner runner(*s_host);
    terminal::runner::SRunOptions options;
    options.reports = true;
    const terminal::runner::SRunResult result = runner.Run(settings, board, options);
    ASSERT_TRUE(result.finished) << result.failure;
    EXPECT_EQ(SeriesBytes(result.series), indexFile);
    EXPECT_EQ(result.holdingsReport, holdings);
    EXPECT_EQ(result.fundsReport, funds);
    // The series holds one item per day run.
    EXPECT_EQ(result.days, static_cast<int32_t>(result.series.size()));
    EXPECT_GT(result.feesPaid, 0.0);
    // Nothing was written.
    EXPECT_FALSE(fs::exists(external));

    // Without reports asked for, a settings record that asks for them still
    // writes no file.
    const terminal::runner::SRunResult plain = runner.Run(settings, board);
    EXPECT_EQ(SeriesBytes(plain.series), indexFile);
    // The settings text sets writeHoldingsReport, yet the text stays empty because the run options
    // decide what comes back.
    EXPECT_TRUE(plain.holdingsReport.empty());
    EXPECT_FALSE(fs::exists(external));
}

TEST_F(InProcessRunnerTest, WritesFilesWhenAskedAsTheModuleDoes)
{
    std::string board;
    SCalcSettings settings = Settings(kSettings, board);
    terminal::runner::CInProcessRunner runner(*s_host);
    // This run gives the reference series that the written index file must match byte for byte.
    const terminal::runner::SRunResult inMemory = runner.Run(settings, board);
    terminal::runner::SRunOptions options;
    options.writeFiles = true;
    const terminal::runner::SRunResult written = runner.Run(settings, board, options);
    ASSERT_TRUE(written.finished) << written.failure;
    const fs::path external = fs::path(*s_home) / "Quantor" / "External";
    EXPECT_EQ(support::ReadFileBytes(external / "AtvIdx900001.dat"), SeriesBytes(inMemory.series));
    EXPECT_TRUE(fs::exists(external / "Pool.csv"));
    // Clears the output so that it cannot be mistaken for that of another test using the same home
    // folder.
    fs::remove_all(external);
}

// Runs differ in what they select; a runner reused in any order and runners
// working at once on one market give what a fresh runner gives.
TEST_F(InProcessRunnerTest, ResultsDoNotDependOnReuseOrConcurrentRunners)
{
    std::string board;
    const SCalcSettings monthly = Settings(kSettings, board);
    SCalcSettings weekly = monthly;
    weekly.condition.switchPeriod = kPeriodWeekly;
    SCalcSettings wide = monthly;
    wide.configure.positionCount = 10;
    // A count of 1 leaves only the first value row in use; its topCount drops from 20 to 10, equal
    // to the new position count.
    wide.condition.valueIndicatorCount = 1;
    wide.condition.valueIndicators[0].topCount = 10;
    const std::vector<SCalcSettings> runs = {monthly, weekly, wide};

    std::vector<std::string> expected;
    for (const SCalcSettings& s : runs) {
        // A new runner for each record keeps the reference results free of anything an earlier run
        // might leave behind.
        terminal::runner::CInProcessRunner fresh(*s_host);
        const terminal::runner::SRunResult r = fresh.Run(s, board);
        ASSERT_TRUE(r.finished) << r.failure;
        expected.push_back(SeriesBytes(r.series));
    }
    // If the records gave equal series, a runner that carried over state from the previous run
    // could go unnoticed.
    EXPECT_NE(expected[0], expected[1]);
    EXPECT_NE(expected[0], expected[2]);

    terminal::runner::CInProcessRunner reused(*s_host);
    // Monthly (0) runs once after wide (2) and once after weekly (1), and wide runs both first and
    // after monthly, so the same record is tried with different predecessors.
    for (int i : {2, 0, 1, 0, 2})
        EXPECT_EQ(SeriesBytes(reused.Run(runs[static_cast<std::size_t>(i)], board).series),
                  expected[static_cast<std::size_t>(i)])
            << "run " << i;

    constexpr int kThreads = 4;
    // The outer vector gets its full size here and each thread appends only to its own row, so no
    // lock is needed.
    std::vector<std::vector<std::string>> got(kThreads);
    std::vector<std::thread> threads;
    // The thread number is captured by value because the loop changes it; the other captures are
    // references, which stay valid because the threads are joined below.
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            terminal::runner::CInProcessRunner mine(*s_host);
            for (int k = 0; k < 3; ++k) {
                // Thread 1 runs records 1, 2, 0, while threads 0 and 3 both run 0, 1, 2, so equal
                // and different records can overlap in time.
                const std::size_t i = static_cast<std::size_t>((t + k) % 3);
                got[static_cast<std::size_t>(t)].push_back(SeriesBytes(mine.Run(runs[i], board).series));
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    for (int t = 0; t < kThreads; ++t)
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(got[static_cast<std::size_t>(t)][static_cast<std::size_t>(k)],
                      expected[static_cast<std::size_t>((t + k) % 3)])
                << "thread " << t << " run " << k;
}

// A pool lends each runner to one holder at a time, and again once it is back.
TEST_F(InProcessRunnerTest, PoolLendsEachRunnerToOneHolderAtATime)
{
    terminal::runner::CRunnerPool pool(*s_host);
    terminal::runner::CInProcessRunner* returned = nullptr;
    {
        terminal::runner::CRunnerPool::CLease a = pool.Take();
        terminal::runner::CRunnerPool::CLease b = pool.Take();
        // Both leases are alive here, so the pool has to hand out two different runners.
        EXPECT_NE(&*a, &*b);
        // Kept only to compare addresses after the leases have ended; it is never dereferenced.
        returned = &*a;
    }
    {
        terminal::runner::CRunnerPool::CLease c = pool.Take();
        terminal::runner::CRunnerPool::CLease d = pool.Take();
        EXPECT_NE(&*c, &*d);
        // With two runners taken again, one must be the runner noted earlier, which shows that
        // returned runners are reused. Either lease may get it, since the order is not fixed.
        EXPECT_TRUE(&*c == returned || &*d == returned);
    }

    std::mutex mutex;
    std::set<terminal::runner::CInProcessRunner*> held;
    // Goes to true if a runner is ever seen with two holders and is never reset, so one overlap in
    // the 1600 leases is enough to fail.
    std::atomic<bool> shared{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&] {
            for (int k = 0; k < 200; ++k) {
                terminal::runner::CRunnerPool::CLease lease = pool.Take();
                {
                    std::lock_guard<std::mutex> lock(mutex);
                    // insert reports false when the address is already in the set, meaning another
                    // thread still holds this runner.
                    if (!held.insert(&*lease).second)
                        shared = true;
                }
                // Yields with the mutex free but the lease held, giving other threads a chance to
                // take a lease meanwhile.
                std::this_thread::yield();
                // Declared after the lease, so it is destroyed first: the address is erased and
                // the mutex released before the runner goes back. In the opposite order another
                // thread could take the runner while it was still listed, and the test would fail
                // wrongly.
                std::lock_guard<std::mutex> lock(mutex);
                held.erase(&*lease);
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_FALSE(shared);
}

TEST_F(InProcessRunnerTest, StopUnknownBoardAndRefusedStartAreReported)
{
    std::string board;
    SCalcSettings settings = Settings(kSettings, board);
    terminal::runner::CInProcessRunner runner(*s_host);

    // The flag is already set before the run starts, so the outcome does not depend on timing.
    std::atomic<uint8_t> stop{1};
    terminal::runner::SRunOptions options;
    options.stop = &stop;
    const terminal::runner::SRunResult stopped = runner.Run(settings, board, options);
    EXPECT_TRUE(stopped.cancelled);
    EXPECT_FALSE(stopped.finished);
    EXPECT_TRUE(stopped.series.empty());

    // The board path is passed in GBK, so the UTF-8 literal is converted first.
    const terminal::runner::SRunResult noBoard = runner.Run(settings, common::Utf8ToGbk("内地股市\\无此板块"));
    EXPECT_FALSE(noBoard.finished);
    EXPECT_EQ(noBoard.failure, "找不到板块");

    // A report path that cannot be opened refuses the run as the module does;
    // in memory the path is never opened.
    std::strcpy(settings.condition.holdingsReportPath, "/proc/no/such/Pool.csv");
    terminal::runner::SRunOptions files;
    files.writeFiles = true;
    const terminal::runner::SRunResult refused = runner.Run(settings, board, files);
    EXPECT_FALSE(refused.finished);
    EXPECT_FALSE(refused.failure.empty());
    // The same record and the same runner succeed in memory, so a refused start does not spoil the
    // runner for later use.
    EXPECT_TRUE(runner.Run(settings, board).finished);

    // A capital and a rate past the rules overflow the index: in memory too
    // that run has not finished.
    settings.configure.totalCapital = 1e308;
    // Each value is finite on its own, 1e308 lying below the double limit of about 1.8e308 and
    // 1e37 below the float limit of about 3.4e38; it is the calculation with them that overflows.
    settings.condition.fixedIncomeRate = 1e37f;
    const terminal::runner::SRunResult overflowed = runner.Run(settings, board);
    EXPECT_FALSE(overflowed.finished);
    // The text speaks of the index file although this run writes none, so callers see the same
    // message in both modes.
    EXPECT_EQ(overflowed.failure, "指数含有无效数值（NaN或无穷大），指数文件未替换");
}

// The program's own engine, counted: a runner that asks for it does not run
// on the module's.
std::atomic<int> g_ownServicesMade{0};
terminal::runner::FMakeRunService g_ownService = nullptr;
std::unique_ptr<engine::IRunService> CountedOwnService(terminal::CTerminalHost& host)
{
    ++g_ownServicesMade;
    return g_ownService(host);
}

TEST_F(InProcessRunnerTest, RunsOnTheModulesEngineWhenTheHostLoadedItElseOnItsOwn)
{
    std::string board;
    const SCalcSettings settings = Settings(kSettings, board);
    // The same market again, without the module.
    const std::string bareHome = *s_home + "bare/";
    fs::create_directories(bareHome);
    std::unique_ptr<terminal::CTerminalHost> bare = MakeHost(bareHome);
    ASSERT_TRUE(bare);

    g_ownService = terminal::runner::SetOwnRunService(&CountedOwnService);
    ASSERT_NE(g_ownService, nullptr);
    struct SRestore {
        ~SRestore() { terminal::runner::SetOwnRunService(g_ownService); }
    } restore;
    const struct {
        const char* name;
        terminal::CTerminalHost* host;
        bool ownEngine; // the program's own engine is registered
        int ownMade;    // services the runner took from it
        const char* failure;
    } cases[] = {
        {"module loaded", s_host, true, 0, ""},
        {"no module", bare.get(), true, 1, ""},
        {"no module, no engine of its own", bare.get(), false, 0, "模块未加载"},
    };
    std::string moduleSeries;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.ownEngine)
            terminal::runner::SetOwnRunService(nullptr);
        g_ownServicesMade = 0;
        terminal::runner::CInProcessRunner runner(*c.host);
        const terminal::runner::SRunResult result = runner.Run(settings, board);
        EXPECT_EQ(g_ownServicesMade.load(), c.ownMade);
        EXPECT_EQ(result.failure, c.failure);
        if (*c.failure != '\0') {
            EXPECT_FALSE(result.finished);
            continue;
        }
        ASSERT_TRUE(result.finished);
        if (moduleSeries.empty())
            moduleSeries = SeriesBytes(result.series);
        else
            EXPECT_EQ(SeriesBytes(result.series), moduleSeries);
    }
}

} // namespace
