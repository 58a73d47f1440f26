// The `forecast` command: simulated futures of a back-test, from a finished
// run's folder or from a settings file run here first, printed as a table
// and written as JSON and as the run's HTML report with a fan chart.
// Exit codes (terminal/command/ExitCodes.h): 0 done; 1 the run's files cannot be
// read, the back-test fails or a report cannot be written; 2 bad arguments,
// a missing run folder or a refused settings file; 3 to 6 the module could
// not be loaded (with --settings); 130 Ctrl-C (nothing is written).
#pragma once

#include "terminal/command/CommandIo.h"
#include "terminal/forecast/ForecastOptions.h"

#include <string>
#include <vector>

namespace terminal {
class CTerminalHost;
}

namespace terminal::forecast {

int RunForecastCommand(CTerminalHost& host, const std::string& modulePath,
                       const std::vector<std::string>& args, const SCommandIo& io);

} // namespace terminal::forecast
