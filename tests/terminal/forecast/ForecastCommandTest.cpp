// The forecast command over a generated market and the real module, as a
// user runs it: from a settings file run here, from a run's folder with and
// without its settings, the same figures for the same seed on any number of
// threads, the JSON and HTML it writes, and the exit codes of bad input.
#include "terminal/forecast/ForecastCommand.h"

#include "analytics/ForecastJson.h"
#include "terminal/command/ExitCodes.h"
#include "terminal/generate/SampleGenerator.h"
#include "terminal/host/TerminalHost.h"
#include "terminal/runner/InProcessRunner.h"
#include "terminal/backtest/HostSettingsResolver.h"
#include "terminal/backtest/SettingsFile.h"

#include "tests/support/CommandStreams.h"
#include "tests/support/SampleHost.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>

namespace terminal::forecast {
namespace {

namespace fs = std::filesystem;

constexpr const char* kSettings = R"({
  "beginDate": 20150601,
  "board": "内地股市\\沪深A股",
  "positionCount": 5,
  "fixedEquityPct": 60,
  "valueIndicators": [
    {"indicatorName": "市盈率", "lowBound": 0, "highBound": 80, "order": "从小到大", "topCount": 5}
  ],
  "switchPeriod": "月",
  "fixedIncomeRatePct": 3,
  "equityFeePct": 0.1,
  "rebalance": "定期均衡+总资产均衡+个股偏离均衡",
  "stockDeviationPct": 3,
  "rebalancePeriod": "每月",
  "periodicMinDeviationPct": 2,
  "totalDeviationPct": 5
})";

class ForecastCommandTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        std::string templ = ::testing::TempDir() + "forecastXXXXXX";
        ASSERT_NE(mkdtemp(templ.data()), nullptr);
        s_root = new fs::path(templ);
        s_host = support::SampleHost((*s_root / "home").string(), 60, 20171229).release();
        ASSERT_NE(s_host, nullptr);
        std::ofstream(*s_root / "settings.json") << kSettings;

        // A finished run's folder, as a sweep keeps it.
        backtest::CHostSettingsResolver resolver(*s_host);
        const auto read = backtest::ReadSettingsText(kSettings, resolver);
        ASSERT_TRUE(read.ok) << read.message;
        runner::CInProcessRunner runner(*s_host);
        const runner::SRunResult r = runner.Run(read.settings, read.boardPath);
        ASSERT_TRUE(r.finished) << r.failure;
        fs::create_directories(*s_root / "run");
        std::ofstream(*s_root / "run" / "AtvIdx900001.dat", std::ios::binary)
            .write(reinterpret_cast<const char*>(r.series.data()),
                   static_cast<std::streamsize>(r.series.size() * sizeof(SYieldItem)));
    }
    static void TearDownTestSuite()
    {
        delete s_host;
        std::error_code ignored;
        fs::remove_all(*s_root, ignored);
        delete s_root;
    }

    static int Forecast(std::vector<std::string> args, std::string* out = nullptr, std::string* err = nullptr)
    {
        support::CCapture o, e;
        const int code = RunForecastCommand(*s_host, support::BuiltModulePath(), args, {o.File(), e.File(), false});
        if (out)
            *out = o.Text();
        if (err)
            *err = e.Text();
        return code;
    }

    static nlohmann::json Json(const fs::path& path)
    {
        return nlohmann::json::parse(support::ReadFileBytes(path));
    }

    static fs::path* s_root;
    static CTerminalHost* s_host;
};

fs::path* ForecastCommandTest::s_root = nullptr;
CTerminalHost* ForecastCommandTest::s_host = nullptr;

TEST_F(ForecastCommandTest, FromSettingsAndFromTheRunsFolderAgree)
{
    const std::string settings = (*s_root / "settings.json").string();
    const std::string run = (*s_root / "run").string();
    std::string out;
    ASSERT_EQ(Forecast({"--settings", settings, "--years", "2", "--paths", "500", "--shares", "50,70,90",
                        "--json", (*s_root / "a.json").string()}, &out), kExitOk) << out;
    EXPECT_NE(out.find("every 21 days above 2.0 %, whenever off by more than 5.0 %"), std::string::npos) << out;
    EXPECT_NE(out.find("P(drawdown > 20 %)"), std::string::npos);
    ASSERT_EQ(Forecast({"--from-run", run, "--settings", settings, "--years", "2", "--paths", "500",
                        "--shares", "50,70,90", "--threads", "3", "--json", (*s_root / "b.json").string()}),
              kExitOk);
    const nlohmann::json a = Json(*s_root / "a.json"), b = Json(*s_root / "b.json");
    EXPECT_TRUE(a["shares"] == b["shares"]); // (too long to print)
    EXPECT_EQ(a["days"], 504);
    ASSERT_EQ(a["shares"].size(), 3u);
    EXPECT_EQ(a["shares"][1]["bands"]["p50"].size(), 504u);
    // The document reads back as it was written.
    analytics::SForecastResult result;
    analytics::SForecastSource source;
    std::string error;
    ASSERT_TRUE(analytics::ForecastFromJson(a, result, source, error)) << error;
    EXPECT_TRUE(nlohmann::json::parse(analytics::ForecastToJson(result, source).dump())["shares"] == a["shares"]);
    EXPECT_NEAR(result.rules.equityShare, 0.6, 1e-9);
}

TEST_F(ForecastCommandTest, ARunFolderAloneGivesItsShareAndRate)
{
    std::string out;
    ASSERT_EQ(Forecast({"--from-run", (*s_root / "run").string(), "--years", "1", "--paths", "200"}, &out), kExitOk);
    EXPECT_NE(out.find("equity 60.0 %, fixed income 3.00 % a year"), std::string::npos) << out;
    EXPECT_NE(out.find("no rebalancing (read from the run"), std::string::npos);
}

TEST_F(ForecastCommandTest, HtmlReportCarriesTheFan)
{
    const fs::path html = *s_root / "report.html";
    ASSERT_EQ(Forecast({"--settings", (*s_root / "settings.json").string(), "--years", "1", "--paths", "300",
                        "--shares", "40,80", "--html", html.string()}), kExitOk);
    const std::string page = support::ReadFileBytes(html);
    EXPECT_NE(page.find("<h2>未来回测</h2>"), std::string::npos);
    EXPECT_NE(page.find("id=\"chart-fan-1\""), std::string::npos);
    EXPECT_NE(page.find("id=\"forecast-data\""), std::string::npos);
    EXPECT_NE(page.find("<h2>月度收益表</h2>"), std::string::npos); // the run's own report is all there
}

TEST_F(ForecastCommandTest, BadInputIsRefusedWithItsExitCode)
{
    const std::string run = (*s_root / "run").string();
    struct Case {
        std::vector<std::string> args;
        int code;
        const char* says;
    } cases[] = {
        {{"--years", "1"}, kExitUsage, "--from-run DIR or --settings FILE is required"},
        {{"--from-run", (*s_root / "nowhere").string()}, kExitUsage, "no index file"},
        {{"--from-run", run, "--paths", "0"}, kExitUsage, "bad value \"0\" for --paths"},
        {{"--from-run", run, "--shares", "50,120"}, kExitUsage, "--shares"},
        {{"--from-run", run, "--years", "1", "--days", "5"}, kExitUsage, "not both"},
        {{"--from-run", run, "--scenario", "2030"}, kExitUsage, "scenario"},
        {{"--from-run", run, "--history", "other"}, kExitUsage, "--history"},
        {{"--from-run", run, "--benchmark", "SHHQ999999"}, kExitUsage, "unknown benchmark"},
        {{"--from-run", run, "--bogus", "1"}, kExitUsage, "unknown option --bogus"},
        {{"--from-run", run, "stray"}, kExitUsage, "unexpected argument stray"},
        {{"--from-run", run, "--json"}, kExitUsage, "missing value for --json"},
        {{"--settings", (*s_root / "missing.json").string()}, kExitUsage, "settings file"},
    };
    for (const Case& c : cases) {
        std::string err;
        SCOPED_TRACE(c.args.back());
        EXPECT_EQ(Forecast(c.args, nullptr, &err), c.code);
        EXPECT_NE(err.find(c.says), std::string::npos) << err;
    }
    // A folder with a torn index file: the run's data cannot be read.
    fs::create_directories(*s_root / "torn");
    std::ofstream(*s_root / "torn" / "AtvIdx900001.dat") << "short";
    EXPECT_EQ(Forecast({"--from-run", (*s_root / "torn").string()}), kExitFailed);
}

} // namespace
} // namespace terminal::forecast
