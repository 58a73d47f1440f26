// The `generate` command: writes a sample market store.
//   generate [--stocks N] [--from YYYYMMDD] [--to YYYYMMDD] [--seed S] [--actions] [--out FILE]
// The default output is the home folder's default market store.
#pragma once

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

namespace terminal {

// args are the words after the command name. Returns the exit code
// (terminal/command/ExitCodes.h): kExitOk, kExitUsage for bad arguments or
// options the generator refuses, kExitFailed when the market cannot be
// written.
int RunGenerateCommand(const std::vector<std::string>& args, const std::filesystem::path& home,
                       std::ostream& out, std::ostream& err);

} // namespace terminal
