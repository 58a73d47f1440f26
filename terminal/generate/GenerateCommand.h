// The `generate` command: writes a sample market store.
//   generate [--stocks N] [--from YYYYMMDD] [--to YYYYMMDD] [--seed S] [--out FILE]
// The default output is the home folder's default market store.
#pragma once

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

namespace terminal {

// args are the words after the command name. Returns the exit code: 0 on
// success, 2 for bad arguments, 1 when the market cannot be written.
int RunGenerateCommand(const std::vector<std::string>& args, const std::filesystem::path& home,
                       std::ostream& out, std::ostream& err);

} // namespace terminal
