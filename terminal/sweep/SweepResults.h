// The results table of a sweep: one row per grid point (run id, the axes'
// values, the figures or why there are none), sorted best first by one
// figure, and its two files in the sweep's folder: results.json (what
// `sweep merge` reads back) and results.csv (UTF-8 with a byte-order mark,
// so that spreadsheet programs read it as UTF-8). Neither depends on the
// number of workers, the shard or the order of the grid.
#pragma once

#include "terminal/sweep/SweepFigures.h"
#include "terminal/sweep/SweepGrid.h"
#include "terminal/sweep/SweepJournal.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace terminal::sweep {

enum class ERowStatus { Ok, Invalid, Failed };

struct SResultRow {
    std::string runId;
    nlohmann::json axisValues = nlohmann::json::array(); // in axis order
    ERowStatus status = ERowStatus::Ok;
    std::string message;  // UTF-8: the rule's refusal, or why the run failed
    int32_t days = 0;
    SRunFigures figures;
    // The run's whole settings as a settings-file object (run rows), so that
    // one row can be run again by itself; or, for rows of a grid, the point
    // they are made from when the row is written.
    nlohmann::json settings;
    const SGridPoint* point = nullptr;
};

struct SResultTable {
    std::vector<std::string> axes;
    std::string sort = kDefaultSort;
    int64_t gridPoints = 0;           // points of the whole grid
    int32_t shardIndex = 0, shardCount = 1;
    // What the rows were made of: the grid's and the market's identity
    // (short hashes; empty in files written before they were kept).
    std::string gridId, marketId;
    std::vector<SResultRow> rows;
    // The grid of the rows' points (tables made by ResultTable), which makes
    // their settings when they are written.
    const SGrid* grid = nullptr;
};

inline constexpr const char* kResultsJson = "results.json";
inline constexpr const char* kResultsCsv = "results.csv";

// The table of a sweep's points (of the shard shardIndex of shardCount): a
// row per invalid point and per valid one the journal has recorded, sorted.
SResultTable ResultTable(const SGrid& grid, const std::vector<const SGridPoint*>& points,
                         const CSweepJournal& journal, const std::string& sort,
                         int32_t shardIndex, int32_t shardCount);

// Joins the tables of shards of one sweep into one, sorted by sort (empty:
// the shards' own); false with error when they are not shards of one grid
// over one market, a shard comes twice, or rows repeat or outnumber what a
// shard can hold.
bool MergeShards(std::vector<SResultTable> shards, const std::vector<std::string>& names,
                 const std::string& sort, SResultTable& merged, std::string& error);

// Best first by the table's sort figure; rows without it (invalid, failed,
// no figure) after, then by run id and axis values.
void SortRows(SResultTable& table);

std::string ResultsJsonText(const SResultTable& table);
std::string ResultsCsvText(const SResultTable& table);
// Writes both files into folder, each a row at a time beside its old one
// and renamed over it when whole (the same bytes as the texts above); false
// with error when one could not be written.
bool WriteResults(const std::filesystem::path& folder, const SResultTable& table,
                  std::string& error);
// Reads a results.json; false with error naming the file.
bool ReadResultsJson(const std::filesystem::path& file, SResultTable& table, std::string& error);

// The first count rows as a text table for the terminal (UTF-8).
std::string TopTable(const SResultTable& table, std::size_t count);

// The settings-file text of the run runId in a results.json; false with
// error when the file cannot be read or has no such run.
bool SettingsOfRun(const std::filesystem::path& resultsJson, const std::string& runId,
                   std::string& settingsText, std::string& error);

// An axis value as a cell: strings as they are, other values as JSON.
std::string CellText(const nlohmann::json& value);

} // namespace terminal::sweep
