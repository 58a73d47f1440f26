// SCommandIo: where a command writes, and PrintError, the one way a command
// reports an error: "<who>: <text>" on its error stream, a line of its own.
#pragma once

#include <cstdio>
#include <ostream>
#include <string>
#include <string_view>

namespace terminal {

struct SCommandIo {
    std::FILE* out = stdout;  // results
    std::FILE* err = stderr;  // progress and errors
    bool interactive = false; // err is a terminal: progress is redrawn in place
};

// The prefix of the program's own errors (global options, the window).
inline constexpr std::string_view kProgramName = "veltrum-terminal";

// The program's texts in the user's language: set once at start by the
// program (terminal/app/Catalogue.h); unset, texts are printed as written.
using FLocalise = std::string (*)(std::string_view);
inline FLocalise g_localise = nullptr;

inline std::string Localised(std::string_view text)
{
    return g_localise != nullptr ? g_localise(text) : std::string(text);
}

inline void PrintError(std::ostream& err, std::string_view who, std::string_view text)
{
    err << who << ": " << Localised(text) << '\n';
}

inline void PrintError(std::FILE* err, std::string_view who, std::string_view text)
{
    const std::string shown = Localised(text);
    std::fprintf(err, "%.*s: %s\n", static_cast<int>(who.size()), who.data(), shown.c_str());
}

} // namespace terminal
