// The last back-test the module's dialog ran, as its files tell it: where
// the index file and the two reports are (the reports' path from the
// settings the dialog saved), and the figures the result view shows. The
// figures come from the analytics library, so the window, the command line
// and the HTML report agree.
#pragma once

#include "analytics/RunData.h"

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace host {
struct IConfigStore;
struct IGoodsInfo;
} // namespace host

namespace terminal {

class CTerminalHost;

struct SRunResultFiles {
    std::filesystem::path indexFile;
    std::filesystem::path holdingsReport; // empty when the run writes none
    std::filesystem::path fundsReport;    // empty when the run writes none
    // The run's web report, its figures and the index's picture beside the
    // index file (AtvIdx900001.html, .json and .png).
    std::filesystem::path htmlReport;
    std::filesystem::path jsonReport;
    std::filesystem::path chartImage;
};

// A figure as the view shows it (UTF-8).
struct SResultFigure {
    std::string label;
    std::string value;
};

struct SRunResult {
    bool hasDays = false;                 // the index file holds at least one day
    std::string error;                    // why the index file could not be read
    std::vector<SResultFigure> figures;   // the key figures, in display order
    std::vector<SResultFigure> settings;  // the saved settings the run used
    // The run held no stock on any day although its holdings were listed.
    bool nothingSelected = false;
};

// The files of the last run below the host's folder, with the report path
// the dialog saved last (none when it writes no reports).
SRunResultFiles LastRunFiles(CTerminalHost& host);

// Reads the run's files and computes its figures against the benchmark
// goods (null: none).
SRunResult ReadRunResult(const SRunResultFiles& files, host::IConfigStore* store,
                         host::IGoodsInfo* benchmark);

// The web report is missing or older than the index file (another run's).
bool WebReportStale(const SRunResultFiles& files);
// There is a picture of the index, and it is older than the index file.
bool ChartImageStale(const SRunResultFiles& files);

// Writes the web report and its JSON figures for the run the files hold,
// as the backtest command's --html and --json do; false with error.
bool WriteWebReport(const SRunResultFiles& files, host::IConfigStore* store,
                    host::IGoodsInfo* benchmark, std::string& error);

} // namespace terminal
