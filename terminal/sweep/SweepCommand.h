// The `sweep` command: many back-tests from one grid file on every core,
// resumable, with a progress line, the results table in the output folder
// and its top ten on stdout; and `sweep merge`, which joins the folders of
// a sharded sweep into the table the whole sweep would have made.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace terminal {
class CTerminalHost;
}

namespace terminal::sweep {

// Exit codes besides the host's module-loading codes (3..6).
inline constexpr int kExitDone = 0;
inline constexpr int kExitFailed = 1;       // a write failed, or a merge lacks rows
inline constexpr int kExitBadInput = 2;     // usage or grid refused, nothing run
inline constexpr int kExitInterrupted = 130;

struct SSweepCommandIo {
    std::FILE* out = stdout; // the table
    std::FILE* err = stderr; // progress, notes and errors
    bool interactive = false; // err is a terminal: redraw the progress line in place
};

// args: the command's own arguments. modulePath: the module to load (for the
// names it adds to the host) when the host has none loaded yet.
int RunSweepCommand(terminal::CTerminalHost& host, const std::string& modulePath,
                    const std::vector<std::string>& args, const SSweepCommandIo& io);

// `sweep merge`: args after "merge". Needs no market.
int RunSweepMerge(const std::vector<std::string>& args, const SSweepCommandIo& io);

// Whether args ask for `sweep merge`.
bool IsMerge(const std::vector<std::string>& args);

const char* SweepUsage();

} // namespace terminal::sweep
