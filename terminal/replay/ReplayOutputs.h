// The files a replay leaves for the user, shared by the `replay` command and
// the host's replay service: the account's index (40-byte records, as the
// custom index file), its funds and holdings reports in the back-test's
// formats, and the fee check, all in one folder of their own.
#pragma once

#include "analytics/RunData.h"
#include "terminal/model/Market.h"
#include "terminal/replay/FeeCheck.h"

#include <filesystem>
#include <string>
#include <vector>

namespace terminal::replay {

inline constexpr const char* kAccountIndexFile = "AccountIdx.dat";
inline constexpr const char* kAccountPoolFile = "AccountPool.csv";
inline constexpr const char* kAccountFundsFile = "Account资金状况.txt";
inline constexpr const char* kFeeCheckFile = "费用核对.txt";

// <home>/Quantor/External/replay: beside the custom index's folder, never in it.
std::filesystem::path ReplayFolder(const std::filesystem::path& home);

// The closes of the goods with the full code; empty when the market lacks it.
analytics::SBenchmarkSeries BenchmarkOf(const CMarket& market, const std::string& code);

// The fee check as its file says it (UTF-8): one difference a line, or that
// every fee agrees.
std::string FeeCheckText(const std::vector<SFeeDifference>& differences);

// Writes the four files into folder (made when missing); false with error.
bool WriteAccountFiles(const std::filesystem::path& folder, const analytics::SRunData& run,
                       const std::vector<SFeeDifference>& differences, std::string& error);

} // namespace terminal::replay
