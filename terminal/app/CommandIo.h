// SCommandIo: where a command writes, and PrintError, the one way a command
// reports an error: "<who>: <text>" on its error stream, a line of its own.
#pragma once

#include <cstdio>
#include <ostream>
#include <string_view>

namespace terminal {

struct SCommandIo {
    std::FILE* out = stdout;  // results
    std::FILE* err = stderr;  // progress and errors
    bool interactive = false; // err is a terminal: progress is redrawn in place
};

// The prefix of the program's own errors (global options, the window).
inline constexpr std::string_view kProgramName = "veltrum-terminal";

inline void PrintError(std::ostream& err, std::string_view who, std::string_view text)
{
    err << who << ": " << text << '\n';
}

inline void PrintError(std::FILE* err, std::string_view who, std::string_view text)
{
    std::fprintf(err, "%.*s: %.*s\n", static_cast<int>(who.size()), who.data(),
                 static_cast<int>(text.size()), text.data());
}

} // namespace terminal
