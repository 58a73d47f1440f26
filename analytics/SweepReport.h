// The sweep report: one HTML page (offline, the chart library inlined, as the
// run report) with the overfitting figures, a heat map of two axes and the
// whole results table in percent, sortable by any column, each row beside
// its neighbourhood median. The page draws itself from a JSON block:
//   {"title": "...", "figure": "sharpe", "axes": ["positionCount", ...],
//    "columns": [{"name": "sharpe", "label": "夏普比率", "percent": false}, ...],
//    "rows": [{"runId": "...", "status": "ok", "axes": [...], "figures": [...],
//              "median": 0.7}, ...],
//    "map": {...} | null, "overfitting": {...}}
// (the map and overfitting objects as `sweep analyse` writes them). A
// walk-forward's page also has "walkForward": {"pick", "pickLabel",
// "pickPercent", "windows": [...], "inSampleMean", "outOfSample" (as
// walkforward.json holds them), "days": [[yyyymmdd, value], ...]} and gains a
// section charting the chained index; without it the page is as before.
#pragma once

#include <nlohmann/json.hpp>

#include <string>

namespace analytics {

std::string RenderSweepReport(const nlohmann::ordered_json& data);

} // namespace analytics
