// Global option parsing and the default home folder and module.
#include "terminal/app/AppOptions.h"

#include "terminal/cli/CommandLine.h"

#include <charconv>
#include <cstdlib>
#include <filesystem>

#ifndef VELTRUM_DEFAULT_PLUGIN
#define VELTRUM_DEFAULT_PLUGIN "plugin/veltrum.so"
#endif
#ifndef VELTRUM_INSTALLED_PLUGIN
#define VELTRUM_INSTALLED_PLUGIN "../lib/veltrum/veltrum.so"
#endif

namespace terminal::app {

namespace {

std::string WithSlash(std::string dir)
{
    if (!dir.empty() && dir.back() != '/')
        dir += '/';
    return dir;
}

} // namespace

std::string DefaultHomeDir()
{
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg != nullptr && *xdg == '/')
        return WithSlash(xdg) + "veltrum/";
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0')
        return WithSlash(home) + ".local/share/veltrum/";
    return "veltrum-home/";
}

std::string DefaultPluginPath()
{
    // The program sits at the top of the build, the module in its plugin/
    // folder; a build tree that was moved keeps finding its module.
    std::error_code ec;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        const std::filesystem::path beside = exe.parent_path() / "plugin" / "veltrum.so";
        if (std::filesystem::is_regular_file(beside, ec))
            return beside.string();
        // Installed: the module's folder under the program's own prefix.
        const std::filesystem::path installed =
            (exe.parent_path() / VELTRUM_INSTALLED_PLUGIN).lexically_normal();
        if (std::filesystem::is_regular_file(installed, ec))
            return installed.string();
    }
    return VELTRUM_DEFAULT_PLUGIN;
}

bool ParseAppOptions(const std::vector<std::string>& words, SAppOptions& out, std::string& error)
{
    out = SAppOptions{};
    out.homeDir = DefaultHomeDir();
    out.pluginPath = DefaultPluginPath();
    std::string home, dpi;
    std::vector<std::string> rest;
    cli::CCommandLine line("");
    line.Flag("--headless", out.headless)
        .Flag("--version", out.version)
        .Value("--home", "DIR", home)
        .Value("--dpi", "N", dpi)
        .Value("--plugin", "PATH", out.pluginPath)
        .Value("--market", "FILE", out.marketFile)
        .StopAtFirstWord(rest);
    switch (line.Parse(words, error)) {
    case cli::EParse::Usage:
        return false;
    case cli::EParse::Help:
        out.help = true;
        return true;
    case cli::EParse::Run:
        break;
    }
    if (line.Given("--home")) {
        if (home.empty()) {
            error = "--home needs a folder";
            return false;
        }
        out.homeDir = WithSlash(home);
    }
    if (!dpi.empty()) {
        auto [end, ec] = std::from_chars(dpi.data(), dpi.data() + dpi.size(), out.dpi);
        if (ec != std::errc() || end != dpi.data() + dpi.size() || out.dpi < 24 || out.dpi > 960) {
            error = "--dpi needs a number from 24 to 960, not \"" + dpi + "\"";
            return false;
        }
    }
    if (!rest.empty()) {
        out.command = rest.front();
        out.args.assign(rest.begin() + 1, rest.end());
    }
    return true;
}

} // namespace terminal::app
