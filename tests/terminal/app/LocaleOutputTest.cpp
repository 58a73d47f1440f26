// Every file the program writes has the same bytes whatever locale the
// process runs under: a window (Qt adopts the user's locale at start) or a
// Python session can run under a decimal comma, and a comma in a number
// moves the columns of a comma-separated report and breaks JSON. Each writer
// runs once under "C" and once under each locale, on one small market.
#include "terminal/backtest/BacktestCommand.h"
#include "terminal/backtest/HostSettingsResolver.h"
#include "terminal/backtest/SettingsFile.h"
#include "terminal/generate/SampleGenerator.h"
#include "terminal/host/TerminalHost.h"
#include "terminal/sweep/SweepCommand.h"

#include "tests/support/CommandStreams.h"
#include "tests/support/SampleHost.h"
#include "tests/support/FirstDifference.h"
#include "tests/support/ProcessLocale.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <clocale>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <tuple>

#include <stdlib.h>

namespace {

namespace fs = std::filesystem;
using nlohmann::ordered_json;
using FileBytes = std::map<std::string, std::string>; // file name -> bytes

// A run whose settings hold fractions wherever the file has a number, so the
// reading rules see decimals too.
ordered_json Settings()
{
    return ordered_json::parse(R"({
      "beginDate": 20150601,
      "board": "内地股市\\沪深A股",
      "totalCapitalWan": 87.5,
      "positionCount": 5,
      "fixedEquityPct": 62.5,
      "valueIndicators": [
        {"indicatorName": "市盈率", "lowBound": 0.5, "highBound": 80.25, "order": "从小到大", "topCount": 20},
        {"indicatorName": "净资产收益率", "lowBound": 1.5, "highBound": 99.5, "order": "从大到小", "topCount": 5}
      ],
      "switchPeriod": "月",
      "equityFeePct": 0.15,
      "fixedIncomeRatePct": 2.75,
      "rebalance": "定期均衡+总资产均衡+个股偏离均衡",
      "rebalancePeriod": "每月",
      "periodicMinDeviationPct": 4.5,
      "totalDeviationPct": 7.5,
      "stockDeviationPct": 2.5,
      "writeHoldingsReport": true
    })");
}

class LocaleOutputTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        std::string templ = ::testing::TempDir() + "localeXXXXXX";
        ASSERT_NE(mkdtemp(templ.data()), nullptr);
        s_root = new fs::path(templ);
        s_host = support::SampleHost((*s_root / "home").string(), 60, 20161230).release();
        ASSERT_NE(s_host, nullptr);
    }
    static void TearDownTestSuite()
    {
        delete s_host;
        s_host = nullptr;
        std::error_code ignored;
        if (s_root)
            fs::remove_all(*s_root, ignored);
        delete s_root;
        s_root = nullptr;
    }

public:
    // An empty folder for one writer's files, the same path every time.
    static fs::path FreshOut()
    {
        const fs::path out = *s_root / "out";
        fs::remove_all(out);
        fs::create_directories(out);
        return out;
    }
    // Every file below dir (the ones a run leaves in the home too), taken away.
    static void Take(const fs::path& dir, FileBytes& files)
    {
        if (!fs::exists(dir))
            return;
        for (const auto& entry : fs::recursive_directory_iterator(dir))
            if (entry.is_regular_file())
                files[fs::relative(entry.path(), dir).string()] = support::ReadFileBytes(entry.path());
        fs::remove_all(dir);
    }
    static fs::path WriteSettings(const fs::path& out)
    {
        const fs::path path = out / "settings.json";
        std::ofstream(path) << Settings().dump(2);
        return path;
    }

    static fs::path* s_root;
    static terminal::CTerminalHost* s_host;
};

fs::path* LocaleOutputTest::s_root = nullptr;
terminal::CTerminalHost* LocaleOutputTest::s_host = nullptr;

// The back-test: the index file, the holdings and funds reports, the JSON
// and HTML run reports and the summary it prints.
FileBytes Backtest()
{
    const fs::path out = LocaleOutputTest::FreshOut();
    const fs::path settings = LocaleOutputTest::WriteSettings(out);
    support::CCapture o, e;
    FileBytes files;
    const int code = terminal::backtest::RunBacktestCommand(
        *LocaleOutputTest::s_host, support::BuiltModulePath(),
        {"--settings", settings.string(), "--json", (out / "run.json").string(), "--html",
         (out / "run.html").string()},
        {o.File(), e.File(), false});
    files["(result)"] = code == 0 ? "ok" : "exit " + std::to_string(code) + ": " + e.Text();
    files["(stdout)"] = o.Text();
    LocaleOutputTest::Take(out, files);
    LocaleOutputTest::Take(*LocaleOutputTest::s_root / "home" / "Quantor" / "External", files);
    return files;
}

// A sweep over fractional shares: its results table, JSON and journal (one
// worker, so the journal's lines come in one order).
FileBytes Sweep()
{
    const fs::path out = LocaleOutputTest::FreshOut();
    ordered_json grid = Settings();
    grid["axes"] = ordered_json::parse(R"({"fixedEquityPct": [37.5, 62.5], "stockDeviationPct": [1.5, 2.5]})");
    const fs::path gridPath = out / "grid.json";
    std::ofstream(gridPath) << grid.dump(2);
    support::CCapture o, e;
    FileBytes files;
    const int code = terminal::sweep::RunSweepCommand(
        *LocaleOutputTest::s_host, support::BuiltModulePath(),
        {"--grid", gridPath.string(), "--out", (out / "sweep").string(), "--jobs", "1"},
        {o.File(), e.File(), false});
    files["(result)"] = code == 0 ? "ok" : "exit " + std::to_string(code) + ": " + e.Text();
    files["(stdout)"] = o.Text();
    LocaleOutputTest::Take(out, files);
    return files;
}

// The settings file read and written back.
FileBytes SettingsFile()
{
    terminal::backtest::CHostSettingsResolver resolver(*LocaleOutputTest::s_host);
    const terminal::backtest::SSettingsFileResult read =
        terminal::backtest::ReadSettingsText(Settings().dump(), resolver);
    FileBytes files;
    files["(result)"] = read.ok ? "ok" : read.message;
    files["settings.json"] = terminal::backtest::WriteSettingsText(read.settings, read.boardPath, "");
    return files;
}

struct SWriter {
    const char* name;
    FileBytes (*write)();
};

const SWriter kWriters[] = {
    {"Backtest", Backtest},
    {"Sweep", Sweep},
    {"SettingsFile", SettingsFile},
};

struct SLocale {
    const char* name;
    const char* decimalPoint;
};

void PrintTo(const SWriter& writer, std::ostream* out) { *out << writer.name; }
void PrintTo(const SLocale& locale, std::ostream* out) { *out << locale.name; }

const SLocale kLocales[] = {
    {testsupport::kDecimalCommaLocale, ","},
    {testsupport::kChineseLocale, "."},
};

// Where a file written here first parts from the one written under C: the
// record and field of an index file (AtvIdx*.dat, a walk-forward's chained
// index), else the line and field of a text.
std::string FirstDifference(const std::string& name, const std::string& plain, const std::string& here)
{
    const std::string file = fs::path(name).filename().string();
    const bool index = (file.rfind("AtvIdx", 0) == 0 || file == "WalkForward.dat") && file.ends_with(".dat");
    return index ? testsupport::FirstIndexDifference(plain, here)
                 : testsupport::FirstLineDifference(plain, here);
}

class LocaleOutputCaseTest : public LocaleOutputTest,
                             public ::testing::WithParamInterface<std::tuple<SWriter, SLocale>> {};

TEST_P(LocaleOutputCaseTest, WritesTheBytesOfTheCLocale)
{
    const auto& [writer, locale] = GetParam();
    ASSERT_STREQ(std::setlocale(LC_ALL, nullptr), "C");
    const FileBytes plain = writer.write();
    ASSERT_EQ(plain.at("(result)"), "ok");
    FileBytes under;
    {
        const testsupport::CProcessLocale scope(locale.name);
        if (!scope.Ready())
            return;
        ASSERT_STREQ(std::localeconv()->decimal_point, locale.decimalPoint);
        under = writer.write();
    }
    ASSERT_GT(plain.size(), 1u);
    for (const auto& [name, bytes] : plain) {
        const auto it = under.find(name);
        ASSERT_NE(it, under.end()) << name << " not written under " << locale.name;
        EXPECT_TRUE(it->second == bytes) << name << " under " << locale.name << ":\n"
                                         << FirstDifference(name, bytes, it->second);
    }
    EXPECT_EQ(under.size(), plain.size());
}

std::string CaseName(const ::testing::TestParamInfo<std::tuple<SWriter, SLocale>>& info)
{
    std::string name = std::get<0>(info.param).name;
    for (const char* p = std::get<1>(info.param).name; *p && *p != '.'; ++p)
        if (*p != '_')
            name += *p;
    return name;
}

INSTANTIATE_TEST_SUITE_P(Writers, LocaleOutputCaseTest,
                         ::testing::Combine(::testing::ValuesIn(kWriters), ::testing::ValuesIn(kLocales)),
                         CaseName);

} // namespace
