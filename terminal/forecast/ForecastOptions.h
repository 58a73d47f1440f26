// The arguments of the `forecast` command, read without any host: which run,
// the horizon, paths, seed, shares, block length, history and scenario, and
// the reports to write.
#pragma once

#include "analytics/Forecast.h"

#include <string>
#include <vector>

namespace terminal::forecast {

struct SForecastArgs {
    std::string fromRun;        // --from-run DIR (or the index file itself)
    std::string settingsPath;   // --settings FILE
    std::string jsonPath;       // --json FILE
    std::string htmlPath;       // --html FILE
    std::string benchmarkCode;  // --benchmark CODE
    analytics::SRunForecastRequest request;
    bool help = false;
};

// Reads args; false with error set (the usage follows it) for a bad one.
bool ParseForecastArgs(const std::vector<std::string>& args, SForecastArgs& out, std::string& error);

const char* ForecastUsage();

} // namespace terminal::forecast
