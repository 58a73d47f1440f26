// Reading the JSON the program is handed (settings files, grids, results and
// journals): bounded in size before it is read and in nesting while it is
// parsed, so that no input can exhaust the memory or the stack (writing a
// value out again recurses once per level).
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>

namespace terminal::backtest {

// Deeper nesting is refused: settings nest three levels, grids five.
inline constexpr int kMaxJsonDepth = 64;

// Parses text, throwing the library's parse_error for bad JSON, its
// out_of_range for a number beyond double range, and its other_error for
// nesting deeper than kMaxJsonDepth.
nlohmann::json ParseJson(const std::string& text);
nlohmann::ordered_json ParseOrderedJson(const std::string& text);

// Reads the whole regular file at path into text when it holds at most
// maxBytes; false with error ("<path>" and why: a folder, a device or FIFO,
// larger than the bound, unreadable) otherwise.
bool ReadBoundedFile(const std::string& path, std::uintmax_t maxBytes, std::string& text,
                     std::string& error);

} // namespace terminal::backtest
