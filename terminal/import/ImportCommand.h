// The `import` command: reads a folder of CSV files into a market store.
//   import DIR [--out FILE | --name NAME]
// The default output is the home folder's default market store; --name
// writes the home's markets/NAME.db instead. A store is replaced only when
// the whole folder imported cleanly.
#pragma once

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

namespace terminal {

// args are the words after the command name. Returns the exit code
// (terminal/command/ExitCodes.h): kExitOk, kExitUsage for bad arguments,
// kExitFailed when the import or the write fails.
int RunImportCommand(const std::vector<std::string>& args, const std::filesystem::path& home,
                     std::ostream& out, std::ostream& err);

} // namespace terminal
