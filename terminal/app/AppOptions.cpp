// Global option parsing and the default home folder and module.
#include "terminal/app/AppOptions.h"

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

// "--name value" or "--name=value".
bool TakeValue(const std::vector<std::string>& words, std::size_t& i, const std::string& name,
               std::string& value, std::string& error, bool& matched)
{
    const std::string& word = words[i];
    matched = false;
    if (word == name) {
        matched = true;
        if (i + 1 >= words.size()) {
            error = "missing value for " + name;
            return false;
        }
        value = words[++i];
        return true;
    }
    if (word.rfind(name + "=", 0) == 0) {
        matched = true;
        value = word.substr(name.size() + 1);
        return true;
    }
    return true;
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
    std::size_t i = 0;
    for (; i < words.size(); ++i) {
        const std::string& word = words[i];
        if (word.rfind("--", 0) != 0 && word != "-h")
            break;
        if (word == "--headless") {
            out.headless = true;
            continue;
        }
        if (word == "--help" || word == "-h") {
            out.help = true;
            continue;
        }
        if (word == "--version") {
            out.version = true;
            continue;
        }
        std::string value;
        bool matched = false;
        if (!TakeValue(words, i, "--home", value, error, matched))
            return false;
        if (matched) {
            if (value.empty()) {
                error = "--home needs a folder";
                return false;
            }
            out.homeDir = WithSlash(value);
            continue;
        }
        if (!TakeValue(words, i, "--dpi", value, error, matched))
            return false;
        if (matched) {
            int dpi = 0;
            auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), dpi);
            if (ec != std::errc() || end != value.data() + value.size() || dpi < 24 ||
                dpi > 960) {
                error = "--dpi needs a number from 24 to 960, not \"" + value + "\"";
                return false;
            }
            out.dpi = dpi;
            continue;
        }
        if (!TakeValue(words, i, "--plugin", value, error, matched))
            return false;
        if (matched) {
            out.pluginPath = value;
            continue;
        }
        if (!TakeValue(words, i, "--market", value, error, matched))
            return false;
        if (matched) {
            out.marketFile = value;
            continue;
        }
        error = "unknown option " + word;
        return false;
    }
    if (i < words.size()) {
        out.command = words[i];
        out.args.assign(words.begin() + static_cast<std::ptrdiff_t>(i) + 1, words.end());
    }
    return true;
}

} // namespace terminal::app
