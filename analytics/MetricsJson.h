// The run figures as JSON: one object whose keys are the field names of
// SRunMetrics (docs/run-report.md lists them), fractions as fractions, dates
// as yyyymmdd numbers, and null for a figure without a value or a date that
// does not exist (a fall not recovered).
#pragma once

#include "analytics/RunData.h"
#include "analytics/RunMetrics.h"

#include <nlohmann/json.hpp>

#include <string>

namespace analytics {

// Written into every document, so readers can tell the format and its version.
inline constexpr const char* kJsonFormat = "veltrum-run-metrics";
inline constexpr int kJsonVersion = 1;

nlohmann::ordered_json MetricsToJson(const SRunMetrics& metrics, const SRunFacts& facts);

} // namespace analytics
