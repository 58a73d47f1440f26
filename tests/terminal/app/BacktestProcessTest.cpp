// Back-tests as processes on one home, as a user starts them: a second run
// while the first holds the home is refused and the index file stays the
// first run's; with --wait it runs after the first; a run killed with
// SIGKILL leaves the previous index file and reports whole.
#include "terminal/generate/SampleGenerator.h"
#include "terminal/store/MarketStore.h"
#include "tests/support/CommandStreams.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

namespace fs = std::filesystem;

using support::ReadFileBytes;

// A started veltrum-terminal; its stderr goes to a file.
struct SProcess {
    pid_t pid = -1;
    fs::path errFile;

    int Wait() const
    {
        int status = 0;
        ::waitpid(pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
    }
    std::string Err() const { return ReadFileBytes(errFile); }
};

class BacktestProcessTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_dir = new fs::path(fs::temp_directory_path() /
                             ("veltrum-backtest-process-" + std::to_string(::getpid())));
        fs::remove_all(*s_dir);
        terminal::SGenerateOptions options;
        options.stocks = 200;
        options.from = 20150105;
        options.to = 20191231;
        std::string error;
        auto market = terminal::CSampleGenerator::Generate(options, error);
        ASSERT_TRUE(market) << error;
        ASSERT_TRUE(terminal::CMarketStore::Save(*market, *s_dir / "market.db", error)) << error;
    }
    static void TearDownTestSuite()
    {
        fs::remove_all(*s_dir);
        delete s_dir;
    }
    void SetUp() override
    {
        m_home = *s_dir / ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::remove_all(m_home);
        fs::create_directories(m_home);
    }

    // Daily switching over five years: long enough to be caught running.
    fs::path Settings(int capitalWan) const
    {
        const fs::path path = m_home / ("settings-" + std::to_string(capitalWan) + ".json");
        std::ofstream(path) << R"({"beginDate": 20150106, "board": "内地股市\\沪深A股",
            "totalCapitalWan": )" << capitalWan << R"(, "positionCount": 10, "switchPeriod": "日",
            "valueIndicators": [{"indicatorName": "市盈率", "lowBound": 0, "highBound": 100,
                                 "topCount": 10}],
            "rebalance": "总资产均衡+个股偏离均衡", "writeHoldingsReport": true})";
        return path;
    }

    SProcess Start(const fs::path& settings, bool wait = false) const
    {
        SProcess process;
        process.errFile = m_home / ("err-" + std::to_string(m_started++) + ".txt");
        std::vector<std::string> words = {VELTRUM_TERMINAL_PATH, "--home", m_home.string(),
                                          "--market", (*s_dir / "market.db").string(),
                                          "--plugin", VELTRUM_MODULE_PATH, "--headless",
                                          "backtest", "--settings", settings.string()};
        if (wait)
            words.push_back("--wait");
        std::vector<char*> argv;
        for (std::string& w : words)
            argv.push_back(w.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, process.errFile.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
        EXPECT_EQ(posix_spawn(&process.pid, argv[0], &actions, nullptr, argv.data(), environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        return process;
    }

    // True once the process has its reports open: it holds the home then.
    bool WaitForReports(const SProcess& process) const
    {
        const std::string mark = ".part-" + std::to_string(process.pid) + "-";
        for (int i = 0; i < 20000; ++i) {
            for (const auto& entry : fs::directory_iterator(ExternalDir()))
                if (entry.path().filename().string().find(mark) != std::string::npos)
                    return true;
            if (::waitpid(process.pid, nullptr, WNOHANG) != 0)
                return false;
            ::usleep(200);
        }
        return false;
    }

    fs::path ExternalDir() const
    {
        fs::create_directories(m_home / "Quantor" / "External");
        return m_home / "Quantor" / "External";
    }
    fs::path IndexFile() const { return ExternalDir() / "AtvIdx900001.dat"; }

    static fs::path* s_dir;
    fs::path m_home;
    mutable int m_started = 0;
};

fs::path* BacktestProcessTest::s_dir = nullptr;

// The first run is held still while it owns the home, so the second is
// certain to meet it.
TEST_F(BacktestProcessTest, ASecondRunIsRefusedAndTheIndexIsTheFirstRunsWhole)
{
    // What each run writes by itself.
    ASSERT_EQ(Start(Settings(200)).Wait(), 0);
    const std::string alone = ReadFileBytes(IndexFile());
    ASSERT_FALSE(alone.empty());
    ASSERT_EQ(Start(Settings(100)).Wait(), 0);
    ASSERT_NE(ReadFileBytes(IndexFile()), alone);

    const SProcess first = Start(Settings(200));
    ASSERT_TRUE(WaitForReports(first)) << first.Err();
    ::kill(first.pid, SIGSTOP);
    const SProcess second = Start(Settings(100));
    const int secondCode = second.Wait();
    ::kill(first.pid, SIGCONT);
    EXPECT_EQ(first.Wait(), 0) << first.Err();
    EXPECT_EQ(secondCode, 1);
    EXPECT_NE(second.Err().find("another back-test is running on this home"), std::string::npos)
        << second.Err();
    EXPECT_EQ(ReadFileBytes(IndexFile()), alone);
}

TEST_F(BacktestProcessTest, WithWaitTheSecondRunFollowsTheFirst)
{
    ASSERT_EQ(Start(Settings(100)).Wait(), 0);
    const std::string second100 = ReadFileBytes(IndexFile());

    const SProcess first = Start(Settings(200));
    ASSERT_TRUE(WaitForReports(first)) << first.Err();
    ::kill(first.pid, SIGSTOP);
    const SProcess second = Start(Settings(100), true);
    ::usleep(300 * 1000);
    EXPECT_EQ(::waitpid(second.pid, nullptr, WNOHANG), 0) << "the second run did not wait";
    ::kill(first.pid, SIGCONT);
    EXPECT_EQ(first.Wait(), 0) << first.Err();
    EXPECT_EQ(second.Wait(), 0) << second.Err();
    EXPECT_NE(second.Err().find("waiting for the back-test"), std::string::npos) << second.Err();
    EXPECT_EQ(ReadFileBytes(IndexFile()), second100);
}

TEST_F(BacktestProcessTest, AKilledRunLeavesThePreviousResultsWhole)
{
    ASSERT_EQ(Start(Settings(100)).Wait(), 0);
    const std::string index = ReadFileBytes(IndexFile());
    const std::string holdings = ReadFileBytes(ExternalDir() / "Pool.csv");
    const std::string funds = ReadFileBytes(ExternalDir() / "900001资金状况.txt");
    ASSERT_FALSE(holdings.empty());

    const SProcess killed = Start(Settings(200));
    ASSERT_TRUE(WaitForReports(killed)) << killed.Err();
    // Killed the moment its reports are open: a fast run could otherwise
    // finish in any fixed pause and leave nothing to test.
    ::kill(killed.pid, SIGKILL);
    EXPECT_EQ(killed.Wait(), -SIGKILL);
    EXPECT_EQ(ReadFileBytes(IndexFile()), index);
    EXPECT_EQ(ReadFileBytes(ExternalDir() / "Pool.csv"), holdings);
    EXPECT_EQ(ReadFileBytes(ExternalDir() / "900001资金状况.txt"), funds);

    // The next run clears what the killed one left.
    ASSERT_EQ(Start(Settings(100)).Wait(), 0);
    for (const auto& entry : fs::directory_iterator(ExternalDir()))
        EXPECT_EQ(entry.path().filename().string().find(".part-"), std::string::npos)
            << entry.path();
}

} // namespace
