// What the backtest command adds after a saved run: the run's analytics
// (against a benchmark), their key figures on stdout, and the JSON and HTML
// reports the user asked for.
#pragma once

#include "analytics/RunData.h"
#include "analytics/RunMetrics.h"
#include "engine/CalcSettings.h"
#include "index/YieldItem.h"

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

struct SBatchResult;

namespace terminal {
class CTerminalHost;
}

namespace terminal::backtest {

struct SRunReportOptions {
    std::string jsonPath;              // --json FILE; empty: none
    std::string htmlPath;              // --html FILE; empty: none
    std::string benchmarkCode;         // --benchmark CODE; empty: the default
    std::optional<double> riskFreeRate; // --risk-free PCT as a fraction; unset: the run's rate
};

// --risk-free PCT: the percent as a fraction in rate; false with error for
// anything but a number from 0 to 100.
bool ParseRiskFree(const std::string& text, std::optional<double>& rate, std::string& error);

// A text field of the batch entry's result (GBK, NUL-padded) and the path
// such a field names, as the file system names it here (empty stays empty).
std::string BatchText(const char* text, std::size_t capacity);
std::string BatchPath(const char* gbk, std::size_t capacity);

// The benchmark of a run: the chosen code, else the varying benchmark's
// target index, else SHHQ000001. Empty code when a chosen code is unknown.
std::string BenchmarkCodeFor(terminal::CTerminalHost& host, const SCalcSettings& settings,
                             const SRunReportOptions& options);

// The texts of a saved run's reports (GBK; unset: not written) and where
// they were read.
struct SReportTexts {
    std::optional<std::string> holdings, funds;
    std::string holdingsPath, fundsPath;
    // The A-share mode's fill log beside them, when there is one.
    std::optional<std::string> fills;
    std::string fillsPath;
};

// Reads the reports of the run that saved series, checking by the index file
// (before and after) that they are still that run's: false with error when
// another run replaced them first. Read in the batch entry's series
// callback, right after the run, that is next to never.
bool ReadReportTexts(const SBatchResult& result, const std::vector<SYieldItem>& series,
                     SReportTexts& texts, std::string& error);

// The run as the analytics take it, from its series (the batch entry hands
// it over: the index file may be another run's by now), its reports' texts
// and its settings.
bool RunDataFromTexts(const std::vector<SYieldItem>& series, const SReportTexts& texts,
                      const SCalcSettings& settings, const std::string& boardPathGbk,
                      double feesPaid, const std::string& title, analytics::SRunData& run,
                      std::string& error);

// ReadReportTexts, then RunDataFromTexts.
bool LoadRunData(const SBatchResult& result, const std::vector<SYieldItem>& series,
                 const SCalcSettings& settings, const std::string& boardPathGbk,
                 const std::string& title, analytics::SRunData& run, std::string& error);

// The same from an in-process run's records: its series, and the reports'
// text (GBK) when it kept them (empty: not kept).
bool RunDataFromMemory(const std::vector<SYieldItem>& series, const std::string& holdingsText,
                       const std::string& fundsText, const SCalcSettings& settings,
                       const std::string& boardPathGbk, double feesPaid, const std::string& title,
                       analytics::SRunData& run, std::string& error);
// The A-share mode's fill log of an in-process run into the run's facts
// (only when the settings turn the mode on).
void AddFills(const SCalcSettings& settings, const std::vector<engine::SFill>& fills,
              analytics::SRunData& run);

// The run's figures against the benchmark the host holds under code (none,
// with a note on err when it is given, if the host has no series for it).
analytics::SRunMetrics MeasureRun(terminal::CTerminalHost& host, const analytics::SRunData& run,
                                  const std::string& benchmarkCode,
                                  std::optional<double> riskFreeRate, std::FILE* err);

// Prints the key figures to out and writes the reports asked for, printing
// their paths. False, with the reason on err, when a report could not be
// written.
bool WriteRunReports(const analytics::SRunData& run, const analytics::SRunMetrics& metrics,
                     const SRunReportOptions& options, std::FILE* out, std::FILE* err,
                     const std::string& indexSha256 = {});

// The SHA-256 (hex) of the index file holding series. The JSON report keeps
// it as "indexFileSha256" and the HTML page as its "veltrum-index-sha256"
// meta, so that a reader can tell a report of another run's index file (one
// left by a run killed before it wrote its reports) from the index's own.
std::string IndexSha256(const std::vector<SYieldItem>& series);

} // namespace terminal::backtest
