// Running one row of a sweep's results table again, by itself, through the
// loaded module's batch entry: the settings come from results.json beside
// the table, the run writes the terminal's index file and both reports as a
// run of the module's dialog does, and a chart of the custom index then
// shows it.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <string>

namespace terminal {
class CTerminalHost;
}

namespace terminal::sweep {

// Whether path is a sweep's results table: results.csv with results.json
// beside it.
bool IsSweepResults(const std::filesystem::path& path);

// Runs the row runId of the sweep whose results.csv (or results.json) is at
// resultsFile; false with error (UTF-8) when the settings cannot be found or
// read, the module has no batch entry, or the run did not save its index.
// Blocks until the run ends; *stop (may be null) cancels it.
bool RunResultsRow(CTerminalHost& host, const std::filesystem::path& resultsFile,
                   const std::string& runId, const std::atomic<uint8_t>* stop,
                   std::string& error);

} // namespace terminal::sweep
