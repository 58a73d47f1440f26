// A forecast as JSON, and back: the file the dialog's "未来回测" page leaves
// beside the index file for the result view, and what `forecast --json`
// writes. Bands are one array per percentile ("p5" ... "p95"), one value a
// day; fractions as fractions.
#pragma once

#include "analytics/Forecast.h"

#include <nlohmann/json.hpp>

#include <string>

namespace analytics {

inline constexpr const char* kForecastJsonFormat = "veltrum-forecast";
inline constexpr int kForecastJsonVersion = 1;

nlohmann::ordered_json ForecastToJson(const SForecastResult& result, const SForecastSource& source);

// The result of a document ForecastToJson wrote; false with error set when
// it is not one.
bool ForecastFromJson(const nlohmann::json& document, SForecastResult& result,
                      SForecastSource& source, std::string& error);

// The rules alone, in the document's form; missing keys keep their defaults
// (a wrong type throws nlohmann::json::exception).
nlohmann::ordered_json RulesToJson(const SForecastRules& rules);
SForecastRules RulesFromJson(const nlohmann::json& rules);

// The key of percentile k ("p5", "p25", ...).
std::string PercentileKey(std::size_t k);

} // namespace analytics
