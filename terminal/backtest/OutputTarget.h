// Whether a path the user names for an output (a JSON or HTML report, a
// holdings report, a chart, a results folder's files) may be written over.
// Outputs are written beside their target and renamed over it, which would
// put a regular file in place of a device node or FIFO (/dev/null) and
// destroy any file of the program's own that the name happens to hit.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace terminal::backtest {

// Empty when target may be written, else why not (UTF-8, naming target):
// a NUL in the name; a target that exists and is neither a regular file nor
// a folder (writing over a folder fails by itself); one
// that is the same file as one of ownFiles (the run's index file and
// reports, its settings file, ...); or one that holds a file of the
// program's whatever its name: an SQLite database (a market store,
// config.db), a column cache, a sweep's journal, results.csv or
// results.json of a sweep folder.
std::string RefuseOutputTarget(const std::string& target,
                               const std::vector<std::filesystem::path>& ownFiles = {});

// The files of the home at homeFs (the index file, config.db) that no
// report may be written over.
std::vector<std::filesystem::path> OwnFilesOfHome(const std::filesystem::path& homeFs);

} // namespace terminal::backtest
