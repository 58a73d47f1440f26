// The `backtest` command: reads a settings file, runs the module's batch
// back-test with a progress bar and Ctrl-C cancellation, and prints where
// the outputs are and a summary of the run.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace terminal {
class CTerminalHost;
}

namespace backtest {

// Exit codes besides the host's module-loading codes (3..6).
inline constexpr int kExitSaved = 0;
inline constexpr int kExitNotSaved = 1;   // the run ended without saving its index
inline constexpr int kExitBadInput = 2;   // usage or settings file refused
inline constexpr int kExitNoBatchEntry = 7;
inline constexpr int kExitInterrupted = 130;

struct SBacktestCommandIo {
    std::FILE* out = stdout; // results
    std::FILE* err = stderr; // progress and errors
    bool interactive = false; // err is a terminal: redraw the bar in place
};

// args: the command's own arguments ("--settings", FILE). modulePath: the
// module to load when the host has none loaded yet.
int RunBacktestCommand(terminal::CTerminalHost& host, const std::string& modulePath,
                       const std::vector<std::string>& args, const SBacktestCommandIo& io);

// The usage text of the command.
const char* BacktestUsage();

} // namespace backtest
