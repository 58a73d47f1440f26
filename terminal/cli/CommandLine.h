// CCommandLine: a command's options, declared once. CLI11 parses the words
// from the declarations, and the help is written from the same declarations,
// so an option cannot be parsed without being described or the other way
// round. Errors come back in the program's own wording ("unknown option
// --x", "missing value for --json"); the caller prints them and answers
// kExitUsage (terminal/command/ExitCodes.h).
#pragma once

#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace CLI { // NOLINT(readability-identifier-naming): the library's own namespace
class App;
}

namespace terminal::cli {

enum class EParse {
    Run,   // the words are good: run the command
    Help,  // --help or -h: print Help() on stdout, exit 0
    Usage, // bad words: print the error, exit with the usage code
};

class CCommandLine {
public:
    // usage: the synopsis line(s), "usage: ..."; about: what the command
    // does, lines printed indented under the synopsis (may be empty).
    explicit CCommandLine(std::string usage, std::string about = {});
    ~CCommandLine();
    CCommandLine(const CCommandLine&) = delete;
    CCommandLine& operator=(const CCommandLine&) = delete;

    // names: "--wait" or "--help,-h". help: the option's text in the help
    // (lines after the first are continued under it); empty: not listed.
    CCommandLine& Flag(const std::string& names, bool& target, const std::string& help = {});
    // "--name VALUE" or "--name=VALUE"; value is the placeholder the help
    // shows ("FILE"). A repeated option keeps its last value; an empty one
    // ("--name=") is the caller's to judge.
    CCommandLine& Value(const std::string& names, const std::string& value, std::string& target,
                        const std::string& help = {});
    // A word without a dash, in the order declared; one word each.
    CCommandLine& Positional(const std::string& name, std::string& target);
    // Every word without a dash, after the single ones (the shard folders).
    CCommandLine& Words(const std::string& name, std::vector<std::string>& target);
    // The column the options' texts start at in the help; a longer
    // "--name VALUE" is followed by two spaces. Unset: two after the longest.
    CCommandLine& HelpColumn(std::size_t column);
    // Options stop at the first word that is not one: it and every word
    // after it go to rest untouched (the global options before a command).
    CCommandLine& StopAtFirstWord(std::vector<std::string>& rest);

    EParse Parse(const std::vector<std::string>& args, std::string& error);
    // Whether the last Parse saw the option (by any of its names).
    bool Given(const std::string& name) const;
    // The usage, the about text, then each described option with its text
    // in one column, ending in a newline.
    std::string Help() const;

private:
    std::unique_ptr<CLI::App> m_app;
    std::shared_ptr<std::size_t> m_helpColumn = std::make_shared<std::size_t>(0);
    std::vector<std::string>* m_rest = nullptr;
};

// Parse for a command that writes to streams: the exit code to return at
// once (the help printed on out: 0; the reason on err as "who: reason": the
// usage code), or nothing when the command is to run.
std::optional<int> ParseCommand(CCommandLine& line, const std::vector<std::string>& args,
                                std::string_view who, std::ostream& out, std::ostream& err);

} // namespace terminal::cli
