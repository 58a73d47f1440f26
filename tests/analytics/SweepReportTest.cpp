// The sweep report page in headless Chromium: no script error, a row per
// result, the heat map drawn and the overfitting cards shown; without them,
// the map's panel hidden and the reason said.
#include "analytics/SweepReport.h"

#include "analytics/HtmlReport.h"
#include "common/Sha256.h"

#include "tests/support/HeadlessBrowser.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string_view>

namespace {

using ojson = nlohmann::ordered_json;

ojson Data(bool full)
{
    ojson d = ojson::parse(R"({"title": "grid", "figure": "sharpe", "figureLabel": "夏普比率",
      "figurePercent": false, "axes": ["positionCount", "switchPeriod"],
      "columns": [{"name": "return", "label": "总收益率", "percent": true, "decimals": 6},
                  {"name": "sharpe", "label": "夏普比率", "percent": false, "decimals": 4}],
      "rows": [{"runId": "a1", "status": "ok", "axes": [10, "周"], "figures": [0.5, 0.8], "median": 0.7},
               {"runId": "b2", "status": "ok", "axes": [20, "周"], "figures": [0.3, 0.6], "median": 0.7},
               {"runId": "c3", "status": "invalid", "axes": [30, "周"], "figures": [null, null], "median": null}]})");
    if (full) {
        d["map"] = ojson::parse(R"({"x": "positionCount", "y": "switchPeriod", "xValues": [10, 20],
                                    "yValues": ["周"], "cells": [[0.8, 0.6]]})");
        d["overfitting"] = ojson::parse(R"({"available": true, "trials": 2, "deflatedSharpe": 0.9,
            "probabilityOfOverfitting": 0.25, "expectedMaxSharpe": 0.01, "bestDailySharpe": 0.05})");
    } else {
        d["map"] = nullptr;
        d["overfitting"] = ojson::parse(R"({"available": false, "reason": "run the sweep with --keep-runs"})");
    }
    return d;
}

constexpr const char* kSweepChecks = R"JS(<script>
setTimeout(function () {
  var pre = document.createElement('pre');
  pre.id = 'sweep-check';
  pre.textContent = JSON.stringify({
    errors: window.__errors,
    rows: document.querySelectorAll('#results tbody tr').length,
    refused: document.querySelectorAll('#results tbody tr.refused').length,
    map: document.getElementById('chart-map').getAttribute('data-rendered'),
    mapShown: document.getElementById('chart-map').parentNode.style.display !== 'none',
    cards: document.querySelectorAll('.card').length,
    note: document.getElementById('overfit-note').textContent,
    first: document.querySelector('#results tbody tr td').textContent
  });
  document.body.appendChild(pre);
}, 2000);
</script>)JS";

// The page in the browser with its checks: what they found, as JSON.
ojson Checked(std::string page, const char* checks, const std::string& name)
{
    page.insert(page.find("<head>") + 6, kErrorTrap);
    page.insert(page.rfind("</body>"), checks);
    CBrowser browser;
    const fs::path file = fs::temp_directory_path() / (name + ".html");
    std::ofstream(file, std::ios::binary) << page;
    std::string dom;
    const bool ran = browser.Run(file, "--window-size=1366,900 --dump-dom", dom);
    fs::remove(file);
    if (!ran) {
        ADD_FAILURE() << dom;
        return ojson();
    }
    const std::size_t start = dom.find("<pre id=\"sweep-check\">");
    if (start == std::string::npos) {
        ADD_FAILURE() << "the page never finished its checks";
        return ojson();
    }
    const std::size_t from = dom.find('>', start) + 1;
    std::string text = dom.substr(from, dom.find("</pre>", from) - from);
    for (std::size_t at; (at = text.find("&quot;")) != std::string::npos;)
        text.replace(at, 6, "\"");
    return ojson::parse(text);
}

TEST(SweepReportInBrowser, DrawsTheTableTheMapAndTheCards)
{
    if (CBrowser::Program().empty())
        FAIL() << "chromium is not installed: run tools/setup.sh";
    for (bool full : {true, false}) {
        SCOPED_TRACE(full ? "with map and overfitting" : "without");
        const ojson r = Checked(analytics::RenderSweepReport(Data(full)), kSweepChecks,
                                "veltrum-sweep-report-" + std::to_string(full));
        ASSERT_FALSE(r.is_null());
        EXPECT_TRUE(r["errors"].empty()) << r["errors"];
        EXPECT_EQ(r["rows"], 3);
        EXPECT_EQ(r["refused"], 1);
        EXPECT_EQ(r["first"], "a1");
        if (full) {
            EXPECT_EQ(r["map"], "1");
            EXPECT_EQ(r["cards"], 5);
            EXPECT_EQ(r["note"], "");
        } else {
            EXPECT_FALSE(r["mapShown"].get<bool>());
            EXPECT_EQ(r["cards"], 0);
            EXPECT_EQ(r["note"], "过拟合指标：run the sweep with --keep-runs");
        }
    }
}

// A walk-forward of two windows over six days, the second without a choice.
ojson WalkForward()
{
    return ojson::parse(R"({"pick": "sharpe", "pickLabel": "夏普比率", "pickPercent": false,
      "windows": [{"trainBegin": 20190102, "testBegin": 20200102, "testEnd": 20200106, "chosen": {"positionCount": 10},
                   "inSample": {"sharpe": 1.2, "annual_return": 0.3}, "outOfSample": {"sharpe": 0.4, "annual_return": 0.05}},
                  {"trainBegin": 20190106, "testBegin": 20200106, "testEnd": 20200110, "chosen": {},
                   "inSample": {}, "outOfSample": {}}],
      "inSampleMean": {"sharpe": 1.2, "annual_return": 0.3}, "outOfSample": {"sharpe": 0.2, "annual_return": 0.02},
      "days": [[20200102, 1001.5], [20200103, 1003], [20200106, 999], [20200107, 998], [20200108, 1000], [20200109, 1002]]})");
}

constexpr const char* kWalkChecks = R"JS(<script>
setTimeout(function () {
  var pre = document.createElement('pre');
  pre.id = 'sweep-check';
  var cells = document.querySelectorAll('#walk-windows tbody tr:first-child td');
  pre.textContent = JSON.stringify({
    errors: window.__errors,
    chart: document.getElementById('chart-walk').getAttribute('data-rendered'),
    lines: document.querySelectorAll('#chart-walk svg path[fill="none"]').length,
    windows: document.querySelectorAll('#walk-windows tbody tr').length,
    first: Array.prototype.map.call(cells, function (c) { return c.textContent; }),
    rows: document.querySelectorAll('#results tbody tr').length
  });
  document.body.appendChild(pre);
}, 2000);
</script>)JS";

// The walk-forward section: drawn without a script error, its two lines, a
// row per window and one for the whole, the figures in the page's units.
TEST(SweepReportInBrowser, DrawsTheWalkForwardAgainstInSample)
{
    if (CBrowser::Program().empty())
        FAIL() << "chromium is not installed: run tools/setup.sh";
    ojson data = Data(false);
    data["walkForward"] = WalkForward();
    const ojson r = Checked(analytics::RenderSweepReport(data), kWalkChecks, "veltrum-sweep-report-walk");
    ASSERT_FALSE(r.is_null());
    EXPECT_TRUE(r["errors"].empty()) << r["errors"];
    EXPECT_EQ(r["chart"], "1");
    EXPECT_GE(r["lines"], 2) << "the out-of-sample index and the in-sample line";
    EXPECT_EQ(r["windows"], 3);
    EXPECT_EQ(r["first"], ojson::parse(R"(["1", "2019-01-02 — 2020-01-02", "2020-01-02 — 2020-01-06",
        "positionCount=10", "1.200", "0.400", "30.00 %", "5.00 %"])"));
    EXPECT_EQ(r["rows"], 3);
}

std::string Sha256(std::string_view bytes)
{
    return common::Sha256Hex(bytes);
}

// A plain sweep's page (no walk-forward in its data) keeps its bytes, less
// the chart library (a pinned package of its own).
TEST(SweepReport, PlainSweepPageKeepsItsBytes)
{
    struct Case {
        bool full;
        const char* sum;
    };
    const Case cases[] = {
        {true, "da07e73eca108d972d7e4dd0327d099c5b9765557d36d06ee3a98add65ecd6e4"},
        {false, "729156b97d5c5a2445ad9963818d554b16879603384d4ca971147e01d56ec66d"},
    };
    for (const Case& c : cases) {
        std::string page = analytics::RenderSweepReport(Data(c.full));
        const std::string library(analytics::ChartLibraryScript());
        const std::size_t at = page.find(library);
        ASSERT_NE(at, std::string::npos);
        page.erase(at, library.size());
        EXPECT_EQ(Sha256(page), c.sum) << c.full;
        EXPECT_EQ(page.find("walk-forward"), std::string::npos);
    }
}

} // namespace
