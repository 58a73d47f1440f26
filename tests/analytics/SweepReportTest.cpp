// The sweep report page in headless Chromium: no script error, a row per
// result, the heat map drawn and the overfitting cards shown; without them,
// the map's panel hidden and the reason said.
#include "analytics/SweepReport.h"

#include "tests/support/HeadlessBrowser.h"

#include <gtest/gtest.h>

#include <fstream>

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

TEST(SweepReportInBrowser, DrawsTheTableTheMapAndTheCards)
{
    if (CBrowser::Program().empty())
        FAIL() << "chromium is not installed: run tools/setup.sh";
    for (bool full : {true, false}) {
        SCOPED_TRACE(full ? "with map and overfitting" : "without");
        std::string page = analytics::RenderSweepReport(Data(full));
        page.insert(page.find("<head>") + 6, kErrorTrap);
        page.insert(page.rfind("</body>"), kSweepChecks);
        CBrowser browser;
        const fs::path file = fs::temp_directory_path() / ("veltrum-sweep-report-" + std::to_string(full) + ".html");
        std::ofstream(file, std::ios::binary) << page;
        std::string dom;
        ASSERT_TRUE(browser.Run(file, "--window-size=1366,900 --dump-dom", dom)) << dom;
        fs::remove(file);
        const std::size_t start = dom.find("<pre id=\"sweep-check\">");
        ASSERT_NE(start, std::string::npos) << "the page never finished its checks";
        const std::size_t from = dom.find('>', start) + 1;
        std::string text = dom.substr(from, dom.find("</pre>", from) - from);
        for (std::size_t at; (at = text.find("&quot;")) != std::string::npos;)
            text.replace(at, 6, "\"");
        const ojson r = ojson::parse(text);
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

} // namespace
