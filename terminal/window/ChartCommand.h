// The "chart" command: renders the day K-line chart of a goods, optionally
// with a second goods rebased onto it, into a PNG file without a window.
//   chart CODE --png FILE [--from DATE] [--to DATE] [--overlay CODE]
//         [--size WIDTHxHEIGHT]
#pragma once

#include "terminal/window/ChartDataSource.h"
#include "terminal/window/GoodsMatcher.h"

#include <iosfwd>
#include <string>
#include <vector>

namespace terminal {

struct SChartRequest {
    std::string code;    // full or short code as typed
    std::string overlay; // empty: none
    std::string png;     // output file (UTF-8)
    SDateRange range;
    int width = 1200;
    int height = 700;
    EPriceAdjust adjust = EPriceAdjust::none; // --adjust none|forward|backward
};

// Parses the arguments after the command name; false with a UTF-8 reason.
bool ParseChartArgs(const std::vector<std::string>& args, SChartRequest* out,
                    std::string* error);

// A date given as yyyymmdd or yyyy-mm-dd; 0 when it is no valid date.
int32_t ParseChartDate(const std::string& text);

// Loads the bars and writes the PNG, reporting on out and err. Creates an
// offscreen GUI application when none exists. Returns the exit code
// (terminal/command/ExitCodes.h): kExitOk written, kExitFailed no data for a
// goods, kExitUsage the file cannot be written.
int RunChartCommand(const SChartRequest& request, const CChartDataSource& source,
                    const std::vector<SWizardEntry>& catalogue, std::ostream& out,
                    std::ostream& err);

// Usage text of the command.
const char* ChartUsage();

} // namespace terminal
