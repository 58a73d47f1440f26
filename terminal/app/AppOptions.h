// The program's global options (before the command word) and their parsing.
//   veltrum-terminal [--home DIR] [--dpi N] [--plugin PATH] [--headless]
//                    [--market FILE] [COMMAND [ARGS...]]
//   veltrum-terminal --version
#pragma once

#include <string>
#include <vector>

namespace terminal::app {

struct SAppOptions {
    std::string homeDir;    // UTF-8, ends in '/'
    int dpi = 0;            // 0: the screen's
    std::string pluginPath; // the module to load
    bool headless = false;
    std::string marketFile; // empty: the home folder's default market store
    bool help = false;
    bool version = false;           // --version: print it and stop
    std::string command;            // empty: the default one
    std::vector<std::string> args;  // words after the command
};

// The home folder when none is given: $XDG_DATA_HOME/veltrum/, else
// $HOME/.local/share/veltrum/, else ./veltrum-home/.
std::string DefaultHomeDir();
// The module beside the program (plugin/veltrum.so, a build folder), else
// the one installed under the program's prefix (lib/veltrum/veltrum.so),
// else the one the build produced.
std::string DefaultPluginPath();

// Parses argv[1..]; false with a reason in error (UTF-8).
bool ParseAppOptions(const std::vector<std::string>& words, SAppOptions& out, std::string& error);

} // namespace terminal::app
