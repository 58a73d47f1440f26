// The figures people look at first, as lines of text for the command line:
// the run against its benchmark, the risk-adjusted ratios, the allocation
// and the trading. Complements the run's own summary (days, index, returns,
// drawdown, fees).
#pragma once

#include "analytics/RunMetrics.h"

#include <string>

namespace analytics {

// Lines of "label: figures", UTF-8, each ending in a newline; the labels
// padded like the run's summary.
std::string FormatKeyFigures(const SRunMetrics& metrics);

} // namespace analytics
