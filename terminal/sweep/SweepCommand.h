// The `sweep` command: many back-tests from one grid file on every core,
// resumable, with a progress line, the results table in the output folder
// and its top ten on stdout; and `sweep merge`, which joins the folders of
// a sharded sweep into the table the whole sweep would have made.
#pragma once

#include "terminal/command/CommandIo.h"
#include "terminal/command/ExitCodes.h"

#include <string>
#include <vector>

namespace terminal {
class CTerminalHost;
}

namespace terminal::sweep {

// Exit codes (terminal/command/ExitCodes.h): kExitOk, kExitFailed when a write
// failed or a merge lacks rows, kExitUsage when the usage or the grid is
// refused (nothing run), the module-loading codes, kExitInterrupted. io.out
// takes the table, io.err progress, notes and errors.

// args: the command's own arguments. modulePath: the module to load (for the
// names it adds to the host) when the host has none loaded yet.
int RunSweepCommand(terminal::CTerminalHost& host, const std::string& modulePath,
                    const std::vector<std::string>& args, const SCommandIo& io);

// `sweep merge`: args after "merge". Needs no market.
int RunSweepMerge(const std::vector<std::string>& args, const SCommandIo& io);

// Whether args ask for `sweep merge`.
bool IsMerge(const std::vector<std::string>& args);

const char* SweepUsage();

} // namespace terminal::sweep
