// The commands' options over CLI11, and the help written from them.
#include "terminal/cli/CommandLine.h"

#include "terminal/command/CommandIo.h"
#include "terminal/command/ExitCodes.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <sstream>

namespace terminal::cli {

namespace {

// The help as the program has always printed it: the synopsis, the text
// under it indented by two, and the described options in two columns, the
// second starting two spaces after the longest "--name VALUE" (or at the
// column the command sets).
class CHelpFormatter : public CLI::Formatter {
public:
    CHelpFormatter(std::string usage, std::string about, std::shared_ptr<const std::size_t> column)
        : m_usage(std::move(usage)), m_about(std::move(about)), m_column(std::move(column))
    {
    }

    std::string make_help(const CLI::App* app, std::string, CLI::AppFormatMode) const override
    {
        std::string text = m_usage;
        if (!text.empty() && text.back() != '\n')
            text += '\n';
        std::istringstream about(m_about);
        for (std::string line; std::getline(about, line);)
            text += "  " + line + "\n";
        std::vector<std::pair<std::string, std::string>> rows;
        std::size_t width = 0;
        for (const CLI::Option* option : app->get_options()) {
            if (option->get_positional() || option->get_description().empty())
                continue;
            std::string label = option->get_name();
            if (!option->get_type_name().empty())
                label += " " + option->get_type_name();
            width = std::max(width, label.size());
            rows.emplace_back(std::move(label), option->get_description());
        }
        const std::size_t column = *m_column != 0 ? *m_column : width + 4;
        for (const auto& [label, description] : rows) {
            std::istringstream lines(description);
            std::string line;
            std::getline(lines, line);
            const std::size_t used = 2 + label.size();
            text += "  " + label + std::string(used + 2 <= column ? column - used : 2, ' ') + line + "\n";
            while (std::getline(lines, line))
                text += std::string(column, ' ') + line + "\n";
        }
        return text;
    }

private:
    std::string m_usage, m_about;
    std::shared_ptr<const std::size_t> m_column; // 0: after the longest label
};

} // namespace

CCommandLine::CCommandLine(std::string usage, std::string about)
    : m_app(std::make_unique<CLI::App>())
{
    m_app->formatter(std::make_shared<CHelpFormatter>(std::move(usage), std::move(about), m_helpColumn));
    m_app->set_help_flag("--help,-h");
    // Words the declarations do not know are reported in the program's own
    // wording, below.
    m_app->allow_extras();
}

CCommandLine::~CCommandLine() = default;

CCommandLine& CCommandLine::Flag(const std::string& names, bool& target, const std::string& help)
{
    m_app->add_flag(names, target, help);
    return *this;
}

CCommandLine& CCommandLine::Value(const std::string& names, const std::string& value,
                                  std::string& target, const std::string& help)
{
    CLI::Option* option = m_app->add_option(names, target, help);
    option->type_name(value);
    option->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    return *this;
}

CCommandLine& CCommandLine::Positional(const std::string& name, std::string& target)
{
    m_app->add_option(name, target);
    return *this;
}

CCommandLine& CCommandLine::Words(const std::string& name, std::vector<std::string>& target)
{
    m_app->add_option(name, target);
    return *this;
}

CCommandLine& CCommandLine::HelpColumn(std::size_t column)
{
    *m_helpColumn = column;
    return *this;
}

CCommandLine& CCommandLine::StopAtFirstWord(std::vector<std::string>& rest)
{
    m_app->prefix_command();
    m_rest = &rest;
    return *this;
}

EParse CCommandLine::Parse(const std::vector<std::string>& args, std::string& error)
{
    // CLI11 takes the words last first.
    std::vector<std::string> words(args.rbegin(), args.rend());
    try {
        m_app->parse(words);
    } catch (const CLI::CallForHelp&) {
        return EParse::Help;
    } catch (const CLI::ArgumentMismatch& e) {
        // "--json: 1 required FILE missing": the option's name first.
        const std::string what = e.what();
        error = "missing value for " + what.substr(0, what.find(':'));
        return EParse::Usage;
    } catch (const CLI::ParseError& e) {
        error = e.what();
        return EParse::Usage;
    }
    std::vector<std::string> extra = m_app->remaining();
    if (m_rest != nullptr) {
        // The first word that is not an option starts the rest; an unknown
        // option before it is still an error.
        if (!extra.empty() && extra.front().rfind('-', 0) == 0 && extra.front().size() > 1) {
            error = "unknown option " + extra.front();
            return EParse::Usage;
        }
        *m_rest = std::move(extra);
        extra.clear();
    }
    if (!extra.empty()) {
        const std::string& word = extra.front();
        error = (word.rfind('-', 0) == 0 && word.size() > 1 ? "unknown option " : "unexpected argument ") +
                word;
        return EParse::Usage;
    }
    return EParse::Run;
}

bool CCommandLine::Given(const std::string& name) const
{
    return m_app->count(name) > 0;
}

std::string CCommandLine::Help() const
{
    return m_app->help();
}

std::optional<int> ParseCommand(CCommandLine& line, const std::vector<std::string>& args,
                                std::string_view who, std::ostream& out, std::ostream& err)
{
    std::string error;
    switch (line.Parse(args, error)) {
    case EParse::Help:
        out << line.Help();
        return kExitOk;
    case EParse::Usage:
        PrintError(err, who, error);
        return kExitUsage;
    case EParse::Run:
        break;
    }
    return std::nullopt;
}

} // namespace terminal::cli
