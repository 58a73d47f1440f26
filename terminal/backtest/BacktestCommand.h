// The `backtest` command: reads a settings file, runs the module's batch
// back-test with a progress bar and Ctrl-C cancellation, and prints where
// the outputs are and a summary of the run.
#pragma once

#include "terminal/command/CommandIo.h"
#include "terminal/command/ExitCodes.h"

#include <string>
#include <vector>

namespace terminal {
class CTerminalHost;
}

namespace terminal::backtest {

// args: the command's own arguments ("--settings", FILE). modulePath: the
// module to load when the host has none loaded yet. Exit codes
// (terminal/command/ExitCodes.h): kExitOk when the index file was saved,
// kExitFailed when the run ended without saving it, kExitUsage for bad
// arguments or a refused settings file, the module-loading codes,
// kExitNoBatchEntry, kExitInterrupted.
int RunBacktestCommand(terminal::CTerminalHost& host, const std::string& modulePath,
                       const std::vector<std::string>& args, const SCommandIo& io);

// The usage text of the command.
const char* BacktestUsage();

} // namespace terminal::backtest
