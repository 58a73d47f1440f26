// `replay`: a broker's trade statement replayed on the loaded market.
//   replay --statement FILE [--cash N] [--mapping FILE] [--commission-rate PCT]
//          [--commission-min YUAN] [--to D] [--out DIR] [--json FILE] [--html FILE]
//          [--benchmark CODE]
// Writes the account's index (40-byte records, as the custom index file),
// its funds and holdings reports and the fee check into DIR (default
// <home>/Quantor/External/replay), and the figures and report page where
// asked; prints a summary. The strategy's own index file is never touched.
#pragma once

#include "terminal/model/Market.h"
#include "terminal/replay/ReplayOutputs.h"

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

namespace terminal::replay {

const char* ReplayUsage();

int RunReplayCommand(const std::vector<std::string>& args, const CMarket& market,
                     const std::filesystem::path& home, std::ostream& out, std::ostream& err);

} // namespace terminal::replay
