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
#include <string>
#include <vector>

namespace terminal::sweep {

struct SGridPoint {
    int64_t position = 0;        // in the grid: run-major, the last axis fastest
    std::string runId;           // 12 hex digits
    nlohmann::json axisValues;   // array: the point's value of each axis, in axis order
    int32_t runIndex = -1;       // which of "runs" (-1 without runs)
    bool valid = false;
    std::string message;         // UTF-8: the refusal of an invalid point
    SCalcSettings settings{};    // valid points
    std::string boardPath;       // GBK, valid points
    int32_t endDate = 0;         // valid points: the settings' end date, 0 none
    // Valid points: the whole settings as a settings file (report fields
    // left out), the text the run id is the hash of.
    std::string settingsText;
};

struct SGrid {
    bool ok = false;
    std::string message;               // UTF-8: why the grid itself is refused
    std::vector<std::string> axes;     // axis names in the file's order; "run" first with runs
    std::vector<SGridPoint> points;    // in grid order
};

// Points beyond this are refused: a grid that large is a typing slip.
inline constexpr int64_t kMaxGridPoints = 1'000'000;

// The points of shard index of count (0 <= index < count): those whose
// position in the grid is index modulo count, in grid order.
std::vector<const SGridPoint*> ShardPoints(const SGrid& grid, int32_t index, int32_t count);

// The grid of a JSON text (UTF-8).
SGrid ExpandGridText(const std::string& jsonText, backtest::ISettingsResolver& resolver);
// The grid of a file; an unreadable file is refused.
SGrid ExpandGridFile(const std::string& path, backtest::ISettingsResolver& resolver);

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
