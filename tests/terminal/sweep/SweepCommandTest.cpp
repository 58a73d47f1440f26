// The sweep command over a generated market and the real module, as a user
// runs it: the results do not depend on the number of workers, the shards
// (merged) or the order of the grid; an interrupted or killed sweep goes on
// where it stopped and ends with the table an uninterrupted one makes; a torn
// journal line is run again; --keep-runs writes each run's files; bad
// arguments run nothing.
#include "terminal/sweep/SweepCommand.h"

#include "index/YieldItem.h"
#include "terminal/backtest/HostSettingsResolver.h"
#include "terminal/generate/SampleGenerator.h"
#include "terminal/host/TerminalHost.h"
#include "terminal/sweep/SweepGrid.h"
#include "terminal/sweep/SweepJournal.h"
#include "terminal/sweep/SweepResults.h"
#include "terminal/sweep/SweepRowRun.h"

#include "tests/support/CommandStreams.h"
#include "tests/support/SampleHost.h"
#include "tests/support/FirstDifference.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace terminal::sweep {
namespace {

namespace fs = std::filesystem;
using nlohmann::ordered_json;

std::size_t Lines(const fs::path& path)
{
    const std::string text = support::ReadFileBytes(path);
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

// Monthly and weekly value rotation with two rows; some points break the
// rules (a last row that is not the position count).
ordered_json Grid()
{
    return ordered_json::parse(R"({
      "beginDate": 20150601,
      "board": "内地股市\\沪深A股",
      "positionCount": 5,
      "valueIndicators": [
        {"indicatorName": "市盈率", "lowBound": 0, "highBound": 80, "order": "从小到大", "topCount": 20},
        {"indicatorName": "净资产收益率", "lowBound": 0, "highBound": 100, "order": "从大到小", "topCount": 5}
      ],
      "switchPeriod": "月",
      "fixedIncomeRatePct": 3,
      "rebalance": "总资产均衡+个股偏离均衡",
      "axes": {
        "positionCount": [5, 8],
        "valueIndicators[1].topCount": [5, 8],
        "switchPeriod": ["周", "月", "季"]
      }
    })");
}

class SweepCommandTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        std::string templ = ::testing::TempDir() + "sweepXXXXXX";
        ASSERT_NE(mkdtemp(templ.data()), nullptr);
        s_root = new fs::path(templ);
        s_host = support::SampleHost((*s_root / "home").string(), 80, 20171229).release();
        ASSERT_NE(s_host, nullptr);
    }
    static void TearDownTestSuite()
    {
        delete s_host;
        std::error_code ignored;
        fs::remove_all(*s_root, ignored);
        delete s_root;
    }

    static fs::path WriteGrid(const std::string& name, const ordered_json& grid)
    {
        const fs::path path = *s_root / name;
        std::ofstream(path) << grid.dump(2);
        return path;
    }

    // Runs the command; its stdout and stderr go to out and err.
    static int Sweep(const std::vector<std::string>& args, std::string* out = nullptr,
                     std::string* err = nullptr)
    {
        support::CCapture o, e;
        const int code = RunSweepCommand(*s_host, support::BuiltModulePath(), args,
                                                {o.File(), e.File(), false});
        if (out)
            *out = o.Text();
        if (err)
            *err = e.Text();
        return code;
    }

    static fs::path* s_root;
    static terminal::CTerminalHost* s_host;
};

fs::path* SweepCommandTest::s_root = nullptr;
terminal::CTerminalHost* SweepCommandTest::s_host = nullptr;

TEST_F(SweepCommandTest, ResultsDoNotDependOnWorkersShardsOrGridOrder)
{
    const fs::path grid = WriteGrid("grid.json", Grid());
    const fs::path one = *s_root / "one", four = *s_root / "four";
    std::string out, err;
    ASSERT_EQ(Sweep({"--grid", grid.string(), "--out", one.string(), "--jobs", "1"}, &out, &err),
              kExitOk)
        << err;
    EXPECT_NE(out.find("top 10 by sharpe:"), std::string::npos) << out;
    EXPECT_NE(err.find("12 points, 6 runs (0 done before), 1 workers"), std::string::npos) << err;
    const std::string csv = support::ReadFileBytes(one / "results.csv");
    const std::string json = support::ReadFileBytes(one / "results.json");
    ASSERT_EQ(Lines(one / "results.csv"), 13u) << csv;
    // The market line and a row per run.
    EXPECT_EQ(Lines(one / CSweepJournal::kFileName), 7u);
    // Invalid points are rows with their rule's message.
    EXPECT_NE(csv.find("invalid,\"field \"\"valueIndicators[1].topCount\"\": "), std::string::npos)
        << csv;

    // Each run row carries its settings: run by themselves they are the same run.
    SResultTable table;
    std::string error;
    ASSERT_TRUE(ReadResultsJson(one / "results.json", table, error)) << error;
    int rerun = 0;
    for (const SResultRow& row : table.rows) {
        if (row.status != ERowStatus::Ok)
            continue;
        std::string text;
        ASSERT_TRUE(SettingsOfRun(one / "results.json", row.runId, text, error)) << error;
        backtest::CHostSettingsResolver resolver(*s_host);
        const backtest::SSettingsFileResult read = backtest::ReadSettingsText(text, resolver);
        ASSERT_TRUE(read.ok) << read.message << "\n" << text;
        EXPECT_EQ(RunIdOf(CanonicalSettingsText(read.settings, read.boardPath, "SHHQ000001")),
                  row.runId);
        ++rerun;
    }
    EXPECT_EQ(rerun, 6);
    std::string text;
    EXPECT_FALSE(SettingsOfRun(one / "results.json", "000000000000", text, error));

    ASSERT_EQ(Sweep({"--grid", grid.string(), "--out", four.string(), "--jobs", "4"}), 0);
    EXPECT_PRED_FORMAT2(testsupport::SameLines, csv, support::ReadFileBytes(four / "results.csv"));
    EXPECT_PRED_FORMAT2(testsupport::SameLines, json, support::ReadFileBytes(four / "results.json"));

    std::vector<std::string> merge = {"--out", (*s_root / "merged").string()};
    for (int i = 0; i < 3; ++i) {
        const fs::path shard = *s_root / ("shard" + std::to_string(i));
        ASSERT_EQ(Sweep({"--grid", grid.string(), "--out", shard.string(), "--shard",
                         std::to_string(i) + "/3", "--jobs", "2"}),
                  0);
        EXPECT_NE(support::ReadFileBytes(shard / "results.csv"), csv);
        merge.push_back(shard.string());
    }
    support::CCapture mo, me;
    ASSERT_EQ(RunSweepMerge(merge, {mo.File(), me.File(), false}), 0) << me.Text();
    EXPECT_PRED_FORMAT2(testsupport::SameLines, csv, support::ReadFileBytes(*s_root / "merged" / "results.csv"));
    EXPECT_PRED_FORMAT2(testsupport::SameLines, json, support::ReadFileBytes(*s_root / "merged" / "results.json"));
    // A shard missing: the table is written but said to be incomplete.
    merge.pop_back();
    merge[1] = (*s_root / "merged2").string();
    support::CCapture po, pe;
    EXPECT_EQ(RunSweepMerge(merge, {po.File(), pe.File(), false}), kExitFailed);
    EXPECT_NE(pe.Text().find("incomplete"), std::string::npos) << pe.Text();

    ordered_json reversed = Grid();
    for (auto& [name, values] : reversed["axes"].items())
        std::reverse(values.begin(), values.end());
    const fs::path back = WriteGrid("reversed.json", reversed);
    ASSERT_EQ(Sweep({"--grid", back.string(), "--out", (*s_root / "reversed").string()}), 0);
    EXPECT_PRED_FORMAT2(testsupport::SameLines, csv, support::ReadFileBytes(*s_root / "reversed" / "results.csv"));

    // Another sort: the same rows in another order.
    ASSERT_EQ(Sweep({"--grid", grid.string(), "--out", one.string(), "--sort", "max_drawdown"},
                    nullptr, &err),
              0);
    EXPECT_NE(err.find("(6 done before)"), std::string::npos) << err;
    EXPECT_EQ(Lines(one / "results.csv"), 13u);
    EXPECT_NE(support::ReadFileBytes(one / "results.csv"), csv);
}

TEST_F(SweepCommandTest, ATornJournalLineIsRunAgainAndANewGridRunsOnlyWhatIsNew)
{
    const fs::path grid = WriteGrid("grid.json", Grid());
    const fs::path dir = *s_root / "torn";
    ASSERT_EQ(Sweep({"--grid", grid.string(), "--out", dir.string()}), 0);
    const std::string csv = support::ReadFileBytes(dir / "results.csv");
    const fs::path journal = dir / CSweepJournal::kFileName;
    std::string text = support::ReadFileBytes(journal);
    std::size_t cut = 0;
    for (int i = 0; i < 3; ++i) // the market line and two rows
        cut = text.find('\n', cut) + 1;
    const std::size_t third = text.find('\n', cut);
    std::ofstream(journal, std::ios::binary | std::ios::trunc)
        << text.substr(0, cut + (third - cut) / 2);
    fs::remove(dir / "results.csv");

    std::string err;
    ASSERT_EQ(Sweep({"--grid", grid.string(), "--out", dir.string()}, nullptr, &err), 0);
    EXPECT_NE(err.find("1 incomplete line(s) of the journal dropped"), std::string::npos) << err;
    EXPECT_NE(err.find("6 runs (2 done before)"), std::string::npos) << err;
    EXPECT_PRED_FORMAT2(testsupport::SameLines, csv, support::ReadFileBytes(dir / "results.csv"));
    EXPECT_EQ(Lines(journal), 7u);

    ordered_json wider = Grid();
    wider["axes"]["fixedEquityPct"] = {70, 50};
    const fs::path widerGrid = WriteGrid("wider.json", wider);
    ASSERT_EQ(Sweep({"--grid", widerGrid.string(), "--out", dir.string()}, nullptr, &err), 0);
    // 70 is the default: those six runs are done.
    EXPECT_NE(err.find("24 points, 12 runs (6 done before)"), std::string::npos) << err;
}

TEST_F(SweepCommandTest, KeepRunsWritesEachRunsFilesAndNothingElseIsWritten)
{
    const fs::path grid = WriteGrid("grid.json", Grid());
    const fs::path dir = *s_root / "keep";
    // Runs journalled by a sweep without the option run again for their files.
    ASSERT_EQ(Sweep({"--grid", grid.string(), "--out", dir.string()}), 0);
    ASSERT_FALSE(fs::exists(dir / "runs"));
    ASSERT_EQ(Sweep({"--grid", grid.string(), "--out", dir.string(), "--keep-runs"}), 0);
    int runs = 0;
    for (const auto& entry : fs::directory_iterator(dir / "runs")) {
        ++runs;
        const auto index = fs::file_size(entry.path() / "AtvIdx900001.dat");
        EXPECT_GT(index, 0u);
        EXPECT_EQ(index % sizeof(SYieldItem), 0u);
        EXPECT_GT(fs::file_size(entry.path() / "Pool.csv"), 0u);
        EXPECT_GT(fs::file_size(entry.path() / "900001资金状况.txt"), 0u);
    }
    EXPECT_EQ(runs, 6);
    EXPECT_FALSE(fs::exists(*s_root / "home" / "Quantor" / "External" / "AtvIdx900001.dat"));
}

// A row chosen again runs through the module's own batch entry and writes
// the terminal's index file: the same bytes the sweep kept for that run.
TEST_F(SweepCommandTest, ARowRunAgainByTheModuleGivesTheSweepsRun)
{
    const fs::path grid = WriteGrid("grid.json", Grid());
    const fs::path dir = *s_root / "rows";
    ASSERT_EQ(Sweep({"--grid", grid.string(), "--out", dir.string(), "--keep-runs"}), 0);
    EXPECT_TRUE(IsSweepResults(dir / "results.csv"));
    EXPECT_FALSE(IsSweepResults(dir / "journal.jsonl"));
    EXPECT_FALSE(IsSweepResults(*s_root / "results.csv"));
    SResultTable table;
    std::string error;
    ASSERT_TRUE(ReadResultsJson(dir / "results.json", table, error));
    const fs::path external = *s_root / "home" / "Quantor" / "External";
    int checked = 0;
    for (const SResultRow& row : table.rows) {
        if (row.status != ERowStatus::Ok || ++checked > 2)
            continue;
        ASSERT_TRUE(RunResultsRow(*s_host, dir / "results.csv", row.runId, nullptr, error)) << error;
        EXPECT_EQ(support::ReadFileBytes(external / "AtvIdx900001.dat"),
                  support::ReadFileBytes(dir / "runs" / row.runId / "AtvIdx900001.dat"));
        EXPECT_EQ(support::ReadFileBytes(external / "Pool.csv"),
                  support::ReadFileBytes(dir / "runs" / row.runId / "Pool.csv"));
    }
    EXPECT_FALSE(RunResultsRow(*s_host, dir / "results.csv", "000000000000", nullptr, error));
    EXPECT_NE(error.find("000000000000"), std::string::npos) << error;
    std::atomic<uint8_t> stop{1};
    EXPECT_FALSE(RunResultsRow(*s_host, dir / "results.csv", table.rows.front().runId, &stop, error));
    EXPECT_NE(error.find("cancelled"), std::string::npos) << error;
    fs::remove_all(external);
}

TEST_F(SweepCommandTest, DryRunCountsAndBadArgumentsRunNothing)
{
    const fs::path grid = WriteGrid("grid.json", Grid());
    std::string out, err;
    ASSERT_EQ(Sweep({"--grid", grid.string(), "--dry-run"}, &out), 0);
    EXPECT_NE(out.find("12 points: 6 runs, 6 invalid"), std::string::npos) << out;
    EXPECT_NE(out.find("positionCount=5, valueIndicators[1].topCount=5, switchPeriod=周"),
              std::string::npos)
        << out;

    ordered_json misspelt = Grid();
    misspelt["axes"]["switchPeriode"] = {"周"};
    const fs::path bad = WriteGrid("bad.json", misspelt);
    struct SCase {
        std::vector<std::string> args;
        const char* mentions;
    };
    const std::string out1 = (*s_root / "never").string();
    const SCase cases[] = {
        {{"--out", out1}, "--grid FILE is required"},
        {{"--grid", grid.string()}, "--out DIR is required"},
        {{"--grid", grid.string(), "--out", out1, "--jobs", "0"}, "--jobs"},
        {{"--grid", grid.string(), "--out", out1, "--jobs", "x"}, "--jobs"},
        {{"--grid", grid.string(), "--out", out1, "--shard", "3/3"}, "--shard"},
        {{"--grid", grid.string(), "--out", out1, "--shard", "1"}, "--shard"},
        {{"--grid", grid.string(), "--out", out1, "--sort", "luck"}, "--sort takes one of"},
        {{"--grid", grid.string(), "--out", out1, "--what"}, "unknown option --what"},
        {{"--grid", grid.string(), "--out", out1, "what"}, "unexpected argument what"},
        {{"--grid", grid.string(), "--out"}, "missing value for --out"},
        {{"--grid", (*s_root / "missing.json").string(), "--out", out1}, "cannot open"},
        {{"--grid", bad.string(), "--out", out1}, "axis \"switchPeriode\": unknown field"},
    };
    for (const SCase& c : cases) {
        EXPECT_EQ(Sweep(c.args, nullptr, &err), kExitUsage) << c.mentions;
        EXPECT_NE(err.find(c.mentions), std::string::npos) << err;
    }
    EXPECT_FALSE(fs::exists(out1));
    support::CCapture o, e;
    EXPECT_EQ(RunSweepMerge({(*s_root / "nothing").string()}, {o.File(), e.File(), false}),
              kExitUsage);
    EXPECT_EQ(RunSweepMerge({"--out", out1, (*s_root / "nothing").string()},
                                   {o.File(), e.File(), false}),
              kExitUsage);
}

// The program itself, stopped with Ctrl-C and then killed: each time the
// finished runs are kept, and the third time the table is the one an
// uninterrupted sweep writes.
TEST_F(SweepCommandTest, AnInterruptedAndAKilledSweepResumeToTheSameTable)
{
    const fs::path home = *s_root / "program";
    const std::string program = VELTRUM_TERMINAL_PATH;
    const std::string market = (home / "markets" / "sample.db").string();
    ASSERT_EQ(std::system((program + " --home " + home.string() + " generate --out " + market +
                           " > /dev/null")
                              .c_str()),
              0);
    ordered_json grid = Grid();
    grid["beginDate"] = 20150105;
    grid["axes"]["fixedEquityPct"] = {40, 50, 60, 70, 80, 90};
    const fs::path gridFile = WriteGrid("long.json", grid);
    const fs::path dir = *s_root / "interrupted";
    const fs::path journal = dir / CSweepJournal::kFileName;

    auto start = [&] {
        const pid_t pid = fork();
        if (pid == 0) {
            std::freopen("/dev/null", "w", stdout);
            std::freopen("/dev/null", "w", stderr);
            execl(program.c_str(), program.c_str(), "--home", home.c_str(), "--market",
                  market.c_str(), "--plugin", support::BuiltModulePath().c_str(), "--headless", "sweep",
                  "--grid", gridFile.c_str(), "--out", dir.c_str(), "--jobs", "1",
                  static_cast<char*>(nullptr));
            _exit(127);
        }
        return pid;
    };
    auto stopAfter = [&](std::size_t lines, int signal) {
        const pid_t pid = start();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (Lines(journal) < lines && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        kill(pid, signal);
        int status = 0;
        waitpid(pid, &status, 0);
        return status;
    };

    const int interrupted = stopAfter(2, SIGINT);
    ASSERT_TRUE(WIFEXITED(interrupted));
    EXPECT_EQ(WEXITSTATUS(interrupted), kExitInterrupted);
    const std::size_t kept = Lines(journal);
    EXPECT_GE(kept, 2u);
    EXPECT_LT(kept, 37u);

    const int killed = stopAfter(kept + 2, SIGKILL);
    ASSERT_TRUE(WIFSIGNALED(killed));
    EXPECT_GE(Lines(journal), kept + 2);
    EXPECT_LT(Lines(journal), 37u) << "the sweep ended before it was killed";

    int status = 0;
    const pid_t last = start();
    waitpid(last, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(Lines(journal), 37u);

    const fs::path whole = *s_root / "uninterrupted";
    const std::string command = program + " --home " + home.string() + " --market " + market +
                                " --plugin " + support::BuiltModulePath() + " --headless sweep --grid " +
                                gridFile.string() + " --out " + whole.string() + " > /dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0);
    EXPECT_EQ(support::ReadFileBytes(dir / "results.csv"), support::ReadFileBytes(whole / "results.csv"));
    EXPECT_EQ(support::ReadFileBytes(dir / "results.json"), support::ReadFileBytes(whole / "results.json"));
}

} // namespace
} // namespace terminal::sweep
