// The veltrum-terminal program: its global options, and its exit codes and
// messages when run headless against a small market with the built module
// or with modules that fail to load.
#include "terminal/app/AppContext.h"
#include "terminal/app/AppOptions.h"
#include "terminal/app/Commands.h"
#include "terminal/model/MarketBuilder.h"
#include "terminal/replay/ReplayOutputs.h"
#include "terminal/store/MarketStore.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>

namespace terminal::app {
namespace {

TEST(AppOptionsTest, GlobalOptionsBeforeTheCommand)
{
    struct SCase {
        std::vector<std::string> words;
        std::string home, plugin, market, command;
        int dpi;
        bool headless;
        std::vector<std::string> args;
    };
    const SCase cases[] = {
        {{"--home", "/h", "--dpi", "144", "--headless", "info"}, "/h/", "", "", "info", 144, true, {}},
        {{"--home=/h/", "--plugin=/p.so", "--market", "/m.db"}, "/h/", "/p.so", "/m.db", "", 0, false, {}},
        // Options after the command word are the command's own.
        {{"generate", "--stocks", "5", "--headless"}, "", "", "", "generate", 0, false,
         {"--stocks", "5", "--headless"}},
    };
    for (const SCase& c : cases) {
        SAppOptions options;
        std::string error;
        ASSERT_TRUE(ParseAppOptions(c.words, options, error)) << error;
        if (!c.home.empty())
            EXPECT_EQ(options.homeDir, c.home);
        else
            EXPECT_EQ(options.homeDir, DefaultHomeDir());
        EXPECT_EQ(options.pluginPath, c.plugin.empty() ? DefaultPluginPath() : c.plugin);
        EXPECT_EQ(options.marketFile, c.market);
        EXPECT_EQ(options.command, c.command);
        EXPECT_EQ(options.dpi, c.dpi);
        EXPECT_EQ(options.headless, c.headless);
        EXPECT_EQ(options.args, c.args);
    }
}

TEST(AppOptionsTest, BadOptionsAreNamed)
{
    struct SCase {
        std::vector<std::string> words;
        std::string mentions;
    };
    const SCase cases[] = {
        {{"--dpi", "abc"}, "--dpi"},  {{"--dpi", "0"}, "--dpi"},     {{"--dpi", "96x"}, "--dpi"},
        {{"--home"}, "--home"},       {{"--home="}, "--home"},       {{"--plugins", "x"}, "--plugins"},
        {{"--market"}, "--market"},
    };
    for (const SCase& c : cases) {
        SAppOptions options;
        std::string error;
        EXPECT_FALSE(ParseAppOptions(c.words, options, error)) << c.mentions;
        EXPECT_NE(error.find(c.mentions), std::string::npos) << error;
    }
}

TEST(AppCommandsTest, EachCommandHasOneEntryAndOneUsageLine)
{
    const std::string usage = UsageText();
    std::vector<std::string> seen;
    for (const SCommand& command : Commands()) {
        const std::string name = command.name;
        EXPECT_EQ(std::count(seen.begin(), seen.end(), name), 0) << name;
        seen.push_back(name);
        EXPECT_EQ(FindCommand(name), &command) << name;
        std::size_t lines = 0;
        for (std::size_t at = usage.find("\n  " + name + " "); at != std::string::npos;
             at = usage.find("\n  " + name + " ", at + 1))
            ++lines;
        EXPECT_EQ(lines, 1u) << name << "\n" << usage;
    }
}

TEST(AppOptionsTest, DefaultHomeFollowsTheDataDirectory)
{
    const char* saved = std::getenv("XDG_DATA_HOME");
    const std::string keep = saved != nullptr ? saved : "";
    setenv("XDG_DATA_HOME", "/data", 1);
    EXPECT_EQ(DefaultHomeDir(), "/data/veltrum/");
    setenv("XDG_DATA_HOME", "relative", 1); // not absolute: ignored
    EXPECT_NE(DefaultHomeDir(), "relative/veltrum/");
    if (saved != nullptr)
        setenv("XDG_DATA_HOME", keep.c_str(), 1);
    else
        unsetenv("XDG_DATA_HOME");
}

struct SRun {
    int exitCode = -1;
    std::string output; // stdout and stderr
};

std::string Quote(const std::string& word)
{
    std::string out = "'";
    for (char c : word)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

SRun RunProgram(const std::vector<std::string>& words)
{
    std::string command = Quote(VELTRUM_TERMINAL_PATH);
    for (const std::string& w : words)
        command += " " + Quote(w);
    command += " 2>&1";
    SRun run;
    std::FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
        return run;
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        run.output.append(buffer, n);
    const int status = pclose(pipe);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

class AppProgramTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        home = std::filesystem::temp_directory_path() /
               ("veltrum-app-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(home);
        auto market = CMarketBuilder()
                          .Calendar({20240102, 20240103})
                          .Stock("SHHQ600000", "浦发银行", {10, 11})
                          .Board("沪深A股", {"内地股市"}, {"SHHQ600000"})
                          .Build();
        std::string error;
        ASSERT_TRUE(CMarketStore::Save(*market, CMarketStore::PathFor(home, CMarketStore::kDefaultMarket),
                                       error))
            << error;
    }
    void TearDown() override { std::filesystem::remove_all(home); }

    std::vector<std::string> Words(std::vector<std::string> tail) const
    {
        std::vector<std::string> words = {"--home", home.string(), "--headless"};
        words.insert(words.end(), tail.begin(), tail.end());
        return words;
    }

    std::filesystem::path home;
};

TEST_F(AppProgramTest, HeadlessInfoLoadsTheModuleAndListsItsItems)
{
    const SRun run = RunProgram(Words({"--plugin", VELTRUM_MODULE_PATH, "info"}));
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("notifications sent: 50000 80000"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("command item (site 3100): 新Veltrum系统"), std::string::npos);
    EXPECT_NE(run.output.find("command item (site 100): 新Veltrum系统"), std::string::npos);
}

// The program's host offers the module's "交割单回测" page its replay, over
// the home's market and into the home's replay folder.
TEST_F(AppProgramTest, TheProgramsHostOffersTheStatementReplay)
{
    SAppOptions options;
    options.homeDir = home.string() + "/";
    options.headless = true;
    CAppContext context(options);
    CTerminalHost* host = context.Host();
    ASSERT_NE(host, nullptr);
    void* service = nullptr;
    ASSERT_EQ(host->QueryService(host::kServiceReplay, &service), 1);
    const std::filesystem::path statement = home / "s.csv";
    std::ofstream(statement, std::ios::binary)
        << "成交日期,证券代码,证券名称,操作,成交数量,成交均价,成交金额,佣金,印花税,过户费,发生金额\n"
           "20240102,,,银行转证券,0,0,0,0,0,0,100000\n"
           "20240102,600000,浦发银行,证券买入,1000,10,10000,5,0,0.10,-10005.10\n";
    class CNoRows final : public host::IReplayRows {
    public:
        void AddRow(int32_t, const char*, const char* value) override { last = value; }
        std::string last;
    } rows;
    host::SReplayRequest request;
    request.statementPath = statement.c_str(); // ASCII: the same in GBK
    EXPECT_EQ(static_cast<host::IReplayService*>(service)->ReplayStatement(request, &rows), 1) << rows.last;
    EXPECT_TRUE(std::filesystem::exists(replay::ReplayFolder(home) / replay::kAccountIndexFile));
}

TEST_F(AppProgramTest, CommandItemIsRunFromTheCommandLine)
{
    SRun run = RunProgram(Words({"--plugin", VELTRUM_MODULE_PATH, "run", "新Veltrum系统"}));
    EXPECT_EQ(run.exitCode, 0) << run.output;
    run = RunProgram(Words({"--plugin", VELTRUM_MODULE_PATH, "run", "其他"}));
    EXPECT_EQ(run.exitCode, 1) << run.output;
    EXPECT_NE(run.output.find("no command item \"其他\""), std::string::npos) << run.output;
}

TEST_F(AppProgramTest, ModuleFailuresGiveTheirExitCodeAndNameTheFile)
{
    const std::string dir = FAKE_MODULE_DIR;
    struct SCase {
        std::string module;
        int exitCode;
        std::string mentions;
    };
    const SCase cases[] = {
        {dir + "/absent.so", 3, "module not found: " + dir + "/absent.so"},
        {dir + "/Quantor.dll", 4, "DllGetPluginObject2017"},
        {dir + "/fake_module_refuses.so", 5, "refused to initialise"},
    };
    for (const SCase& c : cases) {
        const SRun run = RunProgram(Words({"--plugin", c.module, "info"}));
        EXPECT_EQ(run.exitCode, c.exitCode) << run.output;
        EXPECT_NE(run.output.find(c.mentions), std::string::npos) << run.output;
    }
}

// An import or a start that was killed while saving its store left a file
// as large as the store; the next start removes it once its process is gone.
TEST_F(AppProgramTest, StartRemovesTheSavesOfKilledProcesses)
{
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0)
        ::_exit(0);
    ::waitpid(child, nullptr, 0);
    const std::filesystem::path store = CMarketStore::PathFor(home, CMarketStore::kDefaultMarket);
    const std::filesystem::path stale = store.string() + ".saving-" + std::to_string(child);
    std::FILE* file = std::fopen(stale.c_str(), "w");
    ASSERT_NE(file, nullptr);
    std::fputs("half a store", file);
    std::fclose(file);
    const SRun run = RunProgram(Words({"--plugin", VELTRUM_MODULE_PATH, "info"}));
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_FALSE(std::filesystem::exists(stale));
    EXPECT_TRUE(std::filesystem::exists(store));
}

TEST_F(AppProgramTest, UsageErrorsAndAMissingMarket)
{
    struct SCase {
        std::vector<std::string> words;
        int exitCode;
        std::string mentions;
    };
    const SCase cases[] = {
        {{"--headless", "frobnicate"}, 2, "unknown command frobnicate"},
        {{"--dpi", "x"}, 2, "--dpi"},
        {{"--help"}, 0, "usage: veltrum-terminal"},
        {{"--version"}, 0, VersionText()},
        {{"--home", (home / "none").string(), "--version", "info"}, 0, VersionText()},
        {{"--home", (home / "none").string(), "--headless", "info"}, 2, "home folder"},
        {{"--home", (home / "none").string(), "--headless", "chart", "600000", "--png", "a.png"}, 2,
         "does not exist"},
        {{"--home", (home / "none").string(), "--headless", "backtest", "--settings", "x.json"}, 2,
         "does not exist"},
        {{"--home", home.string(), "--market", CMarketStore::PathFor(home, "sample").string(),
          "--headless", "chart", "999999", "--png", (home / "c.png").string()}, 2,
         "no goods has the code 999999"},

        {{"--home", home.string(), "--market", (home / "none.db").string(), "--headless", "info"}, 1,
         "none.db"},
        // The module would write beside the home, into "a" and "b": refused input.
        {{"--home", (home / "a\\b").string(), "--market", CMarketStore::PathFor(home, "sample").string(),
          "--headless", "info"}, 2, "home folder path has a backslash"},
        {{"--home", (home / "a-file").string(), "--headless", "info"}, 2, "is a file, not a folder"},
        // The module acts on no other action: running the item would do nothing.
        {{"--home", home.string(), "--market", CMarketStore::PathFor(home, "sample").string(),
          "--headless", "run", "--action", "99"}, 2, "--action takes 1"},
    };
    std::ofstream(home / "a-file") << "x";
    // The backslash home exists, so that its own refusal is what is seen.
    std::filesystem::create_directories(home / "a\\b");
    for (const SCase& c : cases) {
        const SRun run = RunProgram(c.words);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.output;
        EXPECT_NE(run.output.find(c.mentions), std::string::npos) << run.output;
    }
}

// Output that cannot reach stdout fails the command.
TEST_F(AppProgramTest, AFullStdoutFailsTheCommand)
{
    const std::string command = Quote(VELTRUM_TERMINAL_PATH) + " --help > /dev/full 2>&1";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
}

// Every command answers --help (and -h) with its own usage on stdout, before
// it needs a market or the module: the home folder here has neither.
TEST_F(AppProgramTest, EveryCommandAnswersHelpWithoutAMarket)
{
    const std::string empty = (home / "empty").string();
    for (const SCommand& command : Commands()) {
        for (const char* flag : {"--help", "-h"}) {
            SCOPED_TRACE(std::string(command.name) + " " + flag);
            const SRun run = RunProgram({"--home", empty, "--headless", command.name, flag});
            EXPECT_EQ(run.exitCode, 0) << run.output;
            EXPECT_EQ(run.output, HelpText(command));
            EXPECT_NE(run.output.find(command.name), std::string::npos) << run.output;
        }
    }
}

} // namespace
} // namespace terminal::app
