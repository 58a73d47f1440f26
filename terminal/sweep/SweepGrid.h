// A sweep's grid: a settings file (the backtest format) with "axes", a field
// name → a list of values (settings-file units; rows addressable as in
// "valueIndicators[1].topCount"), and optionally "runs", a list of partial
// settings. The grid is every run times the cartesian product of the axes;
// each point goes through the settings file's reader, that is the dialog's
// rules, and a point they refuse keeps the rule's message instead of a
// record. A point's run id is a short hash of its whole settings, so equal
// settings share an id whatever the grid that made them.
#pragma once

#include "engine/CalcSettings.h"
#include "terminal/backtest/SettingsFile.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <memory>
#include <utility>
#include <string>
#include <vector>

namespace terminal::sweep {

// What a valid point runs: its settings as the rules read them.
struct SPointRun {
    SCalcSettings settings{};
    std::string boardPath;       // GBK
    int32_t endDate = 0;         // the settings' end date, 0 none
    std::string targetCode;      // the varying benchmark's target index
};

// What a run costs, roughly, to order the runs longest first: its switch
// days in a quarter of 63 trading days (each costs a selection), then its
// positions (each is valued and checked every day).
using SRunCost = std::pair<int64_t, uint32_t>;
SRunCost RunCost(const SCalcSettings& settings);

struct SGridPoint {
    int64_t position = 0;        // in the grid: run-major, the last axis fastest
    std::string runId;           // 12 hex digits
    nlohmann::json axisValues;   // array: the point's value of each axis, in axis order
    int32_t runIndex = -1;       // which of "runs" (-1 without runs)
    bool valid = false;
    std::string message;         // UTF-8: the refusal of an invalid point
    SRunCost cost{};             // valid points
    // Valid points of a grid expanded whole; a lazy grid's points leave it
    // out (a point is then about a tenth of the size) and RunOfPoint makes
    // it again when a worker takes the point or its row is written.
    std::shared_ptr<const SPointRun> run;
};

// A valid point's whole settings as a settings file (report fields left
// out): the text its run id is the hash of. Made when asked for rather
// than kept, a point of a large grid is small.
std::string SettingsTextOf(const SPointRun& run);

// What a lazy grid keeps to make its points' runs again.
struct SGridPlan;

struct SGrid {
    bool ok = false;
    std::string message;               // UTF-8: why the grid itself is refused
    std::vector<std::string> axes;     // axis names in the file's order; "run" first with runs
    std::vector<SGridPoint> points;    // in grid order (of the shard expanded)
    int64_t pointCount = 0;            // points of the whole grid
    std::string identity;              // a short hash of the whole grid as parsed
    std::shared_ptr<const SGridPlan> plan; // lazy grids
};

// The run of a valid point of grid: its own when kept, else made again from
// the grid's plan (any thread; the plan's resolver is called under its lock).
// Null for an invalid point.
std::shared_ptr<const SPointRun> RunOfPoint(const SGrid* grid, const SGridPoint& point);

// Points beyond this are refused: a grid that large is a typing slip.
inline constexpr int64_t kMaxGridPoints = 1'000'000;

// A grid file is a few KB; one with many "runs" stays far below this.
inline constexpr std::uintmax_t kMaxGridFileBytes = 64u << 20;

// How many of a grid's points fall to shard index of count.
int64_t ShardPointCount(int64_t gridPoints, int32_t index, int32_t count);

// The points of shard index of count (0 <= index < count): those whose
// position in the grid is index modulo count, in grid order.
std::vector<const SGridPoint*> ShardPoints(const SGrid& grid, int32_t index, int32_t count);

// The grid of a JSON text (UTF-8). With a shard (0 <= shardIndex <
// shardCount), only the points of that shard are made: a shard of a large
// grid takes its share of the memory.
SGrid ExpandGridText(const std::string& jsonText, backtest::ISettingsResolver& resolver,
                     int32_t shardIndex = 0, int32_t shardCount = 1);
// The same, its points lazy: they keep no run, so that memory hardly grows
// with the number of points; the grid keeps resolver to make their runs
// again, one at a time, through RunOfPoint.
SGrid ExpandGridTextLazily(const std::string& jsonText,
                           std::shared_ptr<backtest::ISettingsResolver> resolver,
                           int32_t shardIndex = 0, int32_t shardCount = 1);
// The grid of a file; an unreadable file is refused.
SGrid ExpandGridFile(const std::string& path, backtest::ISettingsResolver& resolver,
                     int32_t shardIndex = 0, int32_t shardCount = 1);
SGrid ExpandGridFileLazily(const std::string& path,
                           std::shared_ptr<backtest::ISettingsResolver> resolver,
                           int32_t shardIndex = 0, int32_t shardCount = 1);

// Sets the field at path ("a", "a[1].b") of a settings object to value,
// adding missing objects and rows; false when the path is malformed.
bool SetField(nlohmann::json& settings, const std::string& path, const nlohmann::json& value);

// The first hexDigits hex digits of the SHA-256 of bytes.
std::string ShortHash(const std::string& bytes, std::size_t hexDigits);

// The settings as a settings file in one canonical form: report fields left
// out (they do not change the run), every other field written.
std::string CanonicalSettingsText(const SCalcSettings& settings, const std::string& boardPathGbk,
                                  const std::string& targetIndexCode, int32_t endDate = 0);
// The run id of a canonical settings text: its SHA-256's first 12 hex digits.
std::string RunIdOf(const std::string& canonicalText);
// The run id of a refused point: from its settings object.
std::string RunIdOfRefused(const std::string& settingsObjectText);

} // namespace terminal::sweep
