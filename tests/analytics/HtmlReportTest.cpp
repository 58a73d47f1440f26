// The HTML report as a reader gets it: text from settings and goods names is
// escaped, the page asks for nothing outside itself, and in a real headless
// browser (Debian's chromium) it loads without a script error and draws every
// chart, for a real run and for a one-day run without benchmark or holdings.
// Screenshots (1366 px and phone width) and a print to PDF go into the build
// folder's report-screenshots/ for a person to look at.
#include "analytics/Forecast.h"
#include "analytics/HtmlReport.h"
#include "analytics/MetricsJson.h"
#include "analytics/RunMetrics.h"
#include "analytics/RunReader.h"
#include "common/Sha256.h"
#include "engine/AshareRules.h"
#include "tests/analytics/FixtureRun.h"
#include "tests/support/HeadlessBrowser.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// The fixture run with a title and a few settings, as a report shows them.
analytics::SRunData FixtureRun()
{
    analytics::SRunData run = analytics::test::FixtureRun();
    run.facts.title = "run-settings.json";
    run.facts.settings = {{"起始日期", "2025-01-02"}, {"股票池", "内地股市\\沪深A股"}, {"仓位数", "10"}};
    return run;
}

using analytics::test::FixtureBenchmark;

// The fixture cut to its first day, with no holdings and no benchmark data.
void OneDayWithoutBenchmarkOrHoldings(analytics::SRunData& run, analytics::SBenchmarkSeries& bench)
{
    run.days.resize(1);
    run.funds.clear();
    run.holdings.clear();
    run.holdingsListed = false;
    bench.points.clear();
}

std::string Page(const analytics::SRunData& run, const analytics::SBenchmarkSeries& bench)
{
    return analytics::RenderHtmlReport(run, analytics::ComputeMetrics(run, bench));
}

TEST(HtmlReport, TextFromSettingsAndGoodsNamesIsEscaped)
{
    analytics::SRunData run = FixtureRun();
    run.facts.title = "<script>alert(1)</script>";
    run.facts.settings.push_back({"价值指标1", "\"a\" & <b>"});
    for (analytics::SHoldingRow& row : run.holdings)
        row.name = "</script><img src=x onerror=alert(2)>";
    analytics::SBenchmarkSeries bench = FixtureBenchmark();
    bench.name = "<i>指数</i>";
    // The page less the chart library, whose own text is no concern here.
    std::string page = Page(run, bench);
    const std::string_view library = analytics::ChartLibraryScript();
    page.erase(page.find(library), library.size());

    EXPECT_EQ(std::string::npos, page.find("<script>alert"));
    EXPECT_EQ(std::string::npos, page.find("<img"));
    EXPECT_EQ(std::string::npos, page.find("<i>"));
    EXPECT_NE(std::string::npos, page.find("&lt;script&gt;alert(1)&lt;/script&gt;"));
    EXPECT_NE(std::string::npos, page.find("&quot;a&quot; &amp; &lt;b&gt;"));
    // Inside the data block a "<" is written as \u003c, so nothing closes it early.
    const std::size_t data = page.find("id=\"run-data\">");
    ASSERT_NE(std::string::npos, data);
    const std::size_t end = page.find("</script>", data);
    EXPECT_EQ(std::string::npos, page.substr(data, end - data).find('<'));
    EXPECT_NE(std::string::npos, page.substr(data, end - data).find("\\u003ci\\u003e"));
}

TEST(HtmlReport, SettingsBlockNamesTheMoreTechnicalConditionsWhenSet)
{
    SCalcSettings settings{};
    settings.beginDate = 20200102;
    settings.configure.configMode = kConfigFixed;
    settings.condition.selectMethod = kSelectValueThenTech;
    settings.condition.techFlags = kTechMa10AboveMa60;
    auto rows = [](const analytics::SRunFacts& facts) {
        std::string all;
        for (const auto& [label, value] : facts.settings)
            all += label + "=" + value + "\n";
        return all;
    };
    const std::string plain = rows(analytics::FactsFromSettings(settings, "板块", 0));
    EXPECT_EQ(plain.find("更多技术增强条件"), std::string::npos) << plain;

    settings.more.version = kMoreConditionsVersion;
    settings.more.count = 2;
    settings.more.items[0] = {kMoreTurnover, {}, 20, 0, 5000.0f, 0.0f};
    settings.more.items[1] = {kMoreNewHigh, {}, 60, 5, 0.0f, 0.0f};
    analytics::SRunData run = FixtureRun();
    run.facts.settings = analytics::FactsFromSettings(settings, "板块", 0).settings;
    const std::string listed = rows(run.facts);
    EXPECT_NE(listed.find("选股方法=价值选股后技术增强，MA10大于 MA60\n"
                          "更多技术增强条件=20日日均成交额不低于5000万元，最近5日内创60日新高\n"),
              std::string::npos)
        << listed;
    EXPECT_NE(Page(run, FixtureBenchmark()).find("最近5日内创60日新高"), std::string::npos);
}

std::string Sha256(std::string_view bytes)
{
    return common::Sha256Hex(bytes);
}

// The page's bytes, less the chart library (a pinned package of its own),
// for the fixture run, a one-day run without benchmark or holdings, and the
// fixture with a forecast: a change to how the page is put together must
// leave them as they are.
TEST(HtmlReport, PagesKeepTheirBytes)
{
    struct SCase {
        const char* name;
        bool full, forecast;
        const char* sum;
    };
    const SCase cases[] = {
        {"fixture", true, false,
         "6b4e08987549871c6e39965ea1e5aa10751fd78d43c01e0061b5a73ae6005d47"},
        {"one day", false, false,
         "d86903be1948422d8ea45ee6b39f2fe227d4114e2194a54c6d146c01b961d68d"},
        {"forecast", true, true,
         "4375b49fc4f98fe8186fc94157c7ffb3f9392763678b8876c1f5ff2874996eb4"},
    };
    for (const SCase& c : cases) {
        analytics::SRunData run = FixtureRun();
        analytics::SBenchmarkSeries bench = FixtureBenchmark();
        if (!c.full) {
            OneDayWithoutBenchmarkOrHoldings(run, bench);
            bench.code.clear();
        }
        const analytics::SRunMetrics metrics = analytics::ComputeMetrics(run, bench);
        analytics::SForecastResult forecast;
        analytics::SForecastSource source;
        if (c.forecast) {
            analytics::SRunForecastRequest request;
            request.days = 300;
            request.paths = 200;
            request.shares = {0.5, 0.9};
            request.scenarioFrom = run.days.front().date;
            request.scenarioTo = run.days[5].date;
            std::string error;
            ASSERT_TRUE(analytics::ForecastRun(run.days, analytics::SForecastRules(), nullptr, request,
                                               forecast, source, error)) << error;
        }
        std::string page = c.forecast ? analytics::RenderHtmlReport(run, metrics, &forecast, &source)
                                      : analytics::RenderHtmlReport(run, metrics);
        const std::string_view library = analytics::ChartLibraryScript();
        page.erase(page.find(library), library.size());
        EXPECT_EQ(Sha256(page), c.sum) << c.name;
        // What each case is there for.
        EXPECT_EQ(page.find("无基准") != std::string::npos, !c.full) << c.name;
        EXPECT_EQ(page.find("这次回测没有输出持仓报告") != std::string::npos, !c.full) << c.name;
        EXPECT_EQ(page.find("每条路径先重演") != std::string::npos, c.forecast) << c.name;
    }
}

TEST(HtmlReport, SettingsBlockSaysWhichTradingRulesApplied)
{
    SCalcSettings settings{};
    settings.beginDate = 20200102;
    settings.configure.configMode = kConfigFixed;
    settings.condition.equityFeeBp = 10;
    auto rows = [](const analytics::SRunFacts& facts) {
        std::string all;
        for (const auto& [label, value] : facts.settings)
            all += label + "=" + value + "\n";
        return all;
    };
    const std::string plain = rows(analytics::FactsFromSettings(settings, "板块", 0));
    EXPECT_NE(plain.find("权益手续费=0.1%\n"), std::string::npos) << plain;
    EXPECT_EQ(plain.find("交易规则"), std::string::npos) << plain;

    settings.ashare = engine::DefaultAshareRules();
    settings.ashare.fills = kFillsNextOpen;
    analytics::SRunData run = FixtureRun();
    run.facts.settings = analytics::FactsFromSettings(settings, "板块", 0).settings;
    const std::string mode = rows(run.facts);
    EXPECT_EQ(mode.find("权益手续费"), std::string::npos) << mode; // the mode's fees replace it
    EXPECT_NE(mode.find("交易规则=A股实盘规则：收盘决策、次日开盘成交，佣金万分之2.5（最低 5 元）"),
              std::string::npos)
        << mode;
    EXPECT_NE(Page(run, FixtureBenchmark()).find("A股实盘规则"), std::string::npos);

    // The fill log: a table in the page and a list in the JSON, only when kept.
    const analytics::SRunMetrics metrics = analytics::ComputeMetrics(run, FixtureBenchmark());
    EXPECT_FALSE(analytics::MetricsToJson(metrics, run.facts).contains("trades"));
    EXPECT_EQ(Page(run, FixtureBenchmark()).find("成交记录"), std::string::npos);
    engine::SFill refused;
    refused.date = 20200103;
    refused.code = "SZHQ300750";
    refused.name = "<宁德>";
    refused.kind = engine::EFillKind::refused;
    refused.note = "涨停不买";
    run.facts.fills = {refused};
    const auto json = analytics::MetricsToJson(metrics, run.facts);
    ASSERT_TRUE(json.contains("trades"));
    EXPECT_EQ(json["trades"][0]["kind"], "refused");
    EXPECT_EQ(json["trades"][0]["note"], "涨停不买");
    const std::string page = Page(run, FixtureBenchmark());
    EXPECT_NE(page.find("成交记录"), std::string::npos);
    EXPECT_NE(page.find("&lt;宁德&gt;"), std::string::npos);
}

TEST(HtmlReport, PageAsksForNothingOutsideItself)
{
    std::string page = Page(FixtureRun(), FixtureBenchmark());
    const std::string_view library = analytics::ChartLibraryScript();
    ASSERT_NE(std::string::npos, page.find(library));
    page.erase(page.find(library), library.size());
    for (const char* request : {"<script src", "<link", "<iframe", "@import", "url(http"})
        EXPECT_EQ(std::string::npos, page.find(request)) << request;
    EXPECT_NE(std::string::npos, page.find("lang=\"zh-CN\""));
    EXPECT_NE(std::string::npos, page.find("name=\"viewport\""));
    EXPECT_NE(std::string::npos, page.find("@media print"));
}



fs::path OutputFolder()
{
    const char* build = std::getenv("VELTRUM_BUILD_DIR");
    return fs::path(build ? build : fs::temp_directory_path().string()) / "report-screenshots";
}

struct SBrowserCase {
    const char* name;
    bool full; // the fixture run with benchmark and holdings, else one day without either
    std::vector<const char*> charts;
    bool forecast = false; // with a forecast section of two shares
};

class HtmlReportInBrowser : public ::testing::TestWithParam<SBrowserCase> {};

TEST_P(HtmlReportInBrowser, LoadsWithoutScriptErrorAndDrawsEveryChart)
{
    if (CBrowser::Program().empty())
        FAIL() << "chromium is not installed: run tools/setup.sh";
    const SBrowserCase& c = GetParam();
    analytics::SRunData run = FixtureRun();
    analytics::SBenchmarkSeries bench = FixtureBenchmark();
    if (!c.full)
        OneDayWithoutBenchmarkOrHoldings(run, bench);
    std::string page = Page(run, bench);
    if (c.forecast) {
        analytics::SRunForecastRequest request;
        request.days = 500;
        request.paths = 400;
        request.shares = {0.5, 0.9};
        analytics::SForecastResult forecast;
        analytics::SForecastSource source;
        std::string error;
        ASSERT_TRUE(analytics::ForecastRun(run.days, analytics::SForecastRules(), nullptr, request, forecast,
                                           source, error)) << error;
        page = analytics::RenderHtmlReport(run, analytics::ComputeMetrics(run, bench), &forecast, &source);
        EXPECT_NE(page.find("<h2>未来回测</h2>"), std::string::npos);
    }

    const fs::path folder = OutputFolder();
    CBrowser browser;
    fs::create_directories(folder);
    const fs::path report = folder / ("run-report-" + std::string(c.name) + ".html");
    std::ofstream(report, std::ios::binary) << page;

    std::string checked = page;
    checked.insert(checked.find("<head>") + 6, kErrorTrap);
    checked.insert(checked.rfind("</body>"), kChecker);
    const fs::path checkPage = folder / ("run-report-" + std::string(c.name) + "-check.html");
    std::ofstream(checkPage, std::ios::binary) << checked;

    std::string dom;
    ASSERT_TRUE(browser.Run(checkPage, "--window-size=1366,900 --dump-dom", dom)) << dom;
    const std::size_t start = dom.find("<pre id=\"report-check\">");
    ASSERT_NE(std::string::npos, start) << "the page never finished its checks";
    const std::size_t from = dom.find('>', start) + 1;
    std::string text = dom.substr(from, dom.find("</pre>", from) - from);
    for (std::size_t at; (at = text.find("&quot;")) != std::string::npos;)
        text.replace(at, 6, "\"");
    const json result = json::parse(text);
    EXPECT_TRUE(result["errors"].empty()) << result["errors"].dump();
    ASSERT_EQ(c.charts.size(), result["charts"].size()) << result["charts"].dump();
    for (const char* id : c.charts) {
        SCOPED_TRACE(id);
        ASSERT_TRUE(result["charts"].contains(id));
        const json& chart = result["charts"][id];
        EXPECT_TRUE(chart["rendered"].get<bool>());
        EXPECT_GT(chart["marks"].get<int>(), 10);
        EXPECT_GT(chart["width"].get<int>(), 300);
        EXPECT_GT(chart["series"].get<int>(), 0);
        EXPECT_EQ(chart["series"], chart["filled"]);
    }

    // For a person to look at: the page at 1366 px and at a phone's width,
    // and printed.
    const std::string base = (folder / ("run-report-" + std::string(c.name))).string();
    std::string ignored;
    EXPECT_TRUE(browser.Run(report, "--window-size=1366,4600 --screenshot='" + base + "-1366.png'", ignored));
    EXPECT_TRUE(browser.Run(report, "--window-size=390,9000 --screenshot='" + base + "-phone.png'", ignored));
    EXPECT_TRUE(browser.Run(report, "--no-pdf-header-footer --print-to-pdf='" + base + ".pdf'", ignored));
    for (const char* suffix : {"-1366.png", "-phone.png", ".pdf"}) {
        std::error_code ec;
        EXPECT_GT(fs::file_size(base + suffix, ec), 10000u) << base << suffix;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Runs, HtmlReportInBrowser,
    ::testing::Values(SBrowserCase{"fixture", true,
                                   {"chart-index", "chart-index-log", "chart-drawdown", "chart-allocation",
                                    "chart-months", "chart-years", "chart-holdings"}},
                      SBrowserCase{"with-forecast", true,
                                   {"chart-index", "chart-index-log", "chart-drawdown", "chart-allocation",
                                    "chart-months", "chart-years", "chart-holdings", "chart-fan-0", "chart-fan-1"},
                                   true},
                      SBrowserCase{"one-day", false,
                                   {"chart-index", "chart-index-log", "chart-drawdown", "chart-allocation",
                                    "chart-months", "chart-years"}}),
    [](const ::testing::TestParamInfo<SBrowserCase>& info) {
        std::string name = info.param.name;
        for (char& ch : name)
            if (ch == '-')
                ch = '_';
        return name;
    });

} // namespace
