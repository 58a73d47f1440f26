// `sweep analyse --out DIR [--splits N] [--map X,Y] [--html FILE]`: what a finished sweep's
// best result owes to the search. From DIR/results.json, each combination's
// neighbourhood median of the sort figure beside its own (a plateau beats a
// lone peak) and, for two axes, a heat map; from the runs' index files that
// `--keep-runs` left in DIR/runs, the deflated Sharpe ratio of the best run
// and the probability of back-test overfitting by cross-validation. Writes
// DIR/analysis.json (and, with --html, the sweep report page) and prints a
// summary. On a walk-forward's folder (walkforward.json, WalkForward.dat)
// the page gains the walk-forward section and the table is its last
// window's sweep.
#pragma once

#include "terminal/command/CommandIo.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <string>
#include <vector>

namespace terminal::sweep {

struct SResultTable;

inline constexpr const char* kAnalysisJson = "analysis.json";

// The analysis of a results table and, when runsFolder holds the runs' index
// files, of their daily returns. mapAxes: none, or the two axes of a heat map
// (the other axes at their best). False with error for an axis the table
// lacks or a bad number of splits.
bool AnalyseSweep(const SResultTable& table, const std::filesystem::path& runsFolder, int splits,
                  const std::vector<std::string>& mapAxes, nlohmann::ordered_json& out,
                  std::string& error);

// The folder whose results.json the analysis of folder reads: folder
// itself, or for a walk-forward's folder without a table of its own (a
// readable walkforward.json with windows), its last window's.
std::filesystem::path TableFolderOf(const std::filesystem::path& folder);

bool IsAnalyse(const std::vector<std::string>& args);
int RunSweepAnalyse(const std::vector<std::string>& args, const SCommandIo& io);

} // namespace terminal::sweep
