// The HTML report of a run: one self-contained page (the chart library
// inlined, no request leaves it) with the settings, the key figures, the
// figure tables and the charts: index against benchmark (linear and log),
// drawdown, allocation, monthly heat map, yearly returns, holdings count and
// the last switch day's holdings. Chinese labels; fits a 1366 px screen, a
// phone and paper.
#pragma once

#include "analytics/RunData.h"
#include "analytics/RunMetrics.h"

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>

namespace analytics {

struct SForecastResult;
struct SForecastSource;

// The page of the run and its figures.
std::string RenderHtmlReport(const SRunData& run, const SRunMetrics& metrics);
// The same with a section of simulated futures (a fan chart per equity
// share and their figures side by side) after the run's own.
std::string RenderHtmlReport(const SRunData& run, const SRunMetrics& metrics,
                             const SForecastResult* forecast, const SForecastSource* source);

// The chart library's minified build that every report carries, and its version.
std::string_view ChartLibraryScript();
const char* ChartLibraryVersion();

// Text made safe for HTML element content and attribute values.
std::string HtmlEscape(std::string_view text);
// The run report's style sheet, which the other report pages build on.
std::string_view ReportStyle();
// A JSON value as text for a <script> block: no "<" in it can close the block.
std::string ScriptJson(const nlohmann::json& value);

} // namespace analytics
