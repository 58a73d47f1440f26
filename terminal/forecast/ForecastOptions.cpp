// Reading the forecast command's arguments.
#include "terminal/forecast/ForecastOptions.h"

#include "common/CivilDate.h"
#include "terminal/cli/CommandLine.h"

#include <charconv>
#include <cmath>
#include <functional>

namespace terminal::forecast {

namespace {

template <typename T>
bool Number(const std::string& text, T& out)
{
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, out);
    return !text.empty() && ec == std::errc() && ptr == end;
}

// "50,70,90" (percent) into fractions.
bool Shares(const std::string& text, std::vector<double>& out)
{
    out.clear();
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = text.find(',', start);
        double pct = 0;
        if (!Number(text.substr(start, comma - start), pct) || !(pct >= 0 && pct <= 100))
            return false;
        out.push_back(pct / 100.0);
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    return !out.empty() && out.size() <= 8;
}

// "FROM:TO" as dates, or a year "2015".
bool Scenario(const std::string& text, int32_t& from, int32_t& to)
{
    int year = 0;
    if (text.size() == 4 && Number(text, year) && year >= 1900) {
        from = year * 10000 + 101;
        to = year * 10000 + 1231;
        return true;
    }
    const std::size_t colon = text.find(':');
    return colon != std::string::npos && common::ParseDate(text.substr(0, colon), from) &&
           common::ParseDate(text.substr(colon + 1), to) && from <= to;
}

constexpr const char* kUsage =
    "usage: veltrum-terminal [--home DIR] [--market FILE] --headless forecast\n"
    "         (--from-run DIR | --settings FILE) [--years H | --days D] [--paths N] [--seed S]\n"
    "         [--shares P,P,...] [--block L] [--history strategy|benchmark]\n"
    "         [--benchmark CODE] [--scenario FROM:TO|YEAR] [--threads N] [--json FILE] [--html FILE]";

constexpr const char* kAbout =
    "Simulates N futures of a finished back-test over H years (default 10 years,\n"
    "10000 paths, seed 1): a stationary block bootstrap of the run's daily\n"
    "equity returns, the fixed income at the run's rate and the run's\n"
    "rebalancing rules; prints the bands and odds (docs/guide/forecast.md).";

// One option: its name, the placeholder and the text of the help (the
// numbers the about text explains have none), what its value sets (false:
// a bad value), and the value as given.
struct SOption {
    const char* name;
    const char* value;
    const char* help;
    std::function<bool(const std::string&)> take;
    std::string given;
};

// The options in the order of the help, over out.
std::vector<SOption> Options(SForecastArgs& out)
{
    return {
        {"--from-run", "DIR",
         "the run's folder (its AtvIdx900001.dat, e.g.\n"
         "HOME/Quantor/External or a sweep's runs/<id>); with\n"
         "--settings too, the rules come from that file, else the\n"
         "share and the rate are read from the run, without rebalancing",
         [&out](const std::string& v) { return out.fromRun = v, true; }, {}},
        {"--settings", "FILE", "run this back-test here first (nothing is written) and use it",
         [&out](const std::string& v) { return out.settingsPath = v, true; }, {}},
        {"--shares", "P,...", "equity shares in percent to compare (default: the run's)",
         [&r = out.request](const std::string& v) { return Shares(v, r.shares); }, {}},
        {"--block", "L", "mean block length in days (default: Politis-White)",
         [&r = out.request](const std::string& v) {
             return Number(v, r.blockLength) && r.blockLength >= 1 && r.blockLength <= 10000;
         },
         {}},
        {"--history", "benchmark", "draw the benchmark's days instead of the strategy's",
         [&r = out.request](const std::string& v) {
             r.fromBenchmark = v == "benchmark";
             return v == "strategy" || v == "benchmark";
         },
         {}},
        {"--benchmark", "CODE", "that benchmark (default: the run's, else SHHQ000001)",
         [&out](const std::string& v) { return out.benchmarkCode = v, true; }, {}},
        {"--scenario", "A:B", "every path first replays the days from A to B",
         [&r = out.request](const std::string& v) { return Scenario(v, r.scenarioFrom, r.scenarioTo); }, {}},
        {"--threads", "N", "worker threads (default: every core); the result is the same",
         [&r = out.request](const std::string& v) { return Number(v, r.threads) && r.threads >= 1 && r.threads <= 1024; },
         {}},
        {"--json", "FILE", "write the bands and figures as JSON",
         [&out](const std::string& v) { return out.jsonPath = v, true; }, {}},
        {"--html", "FILE", "write the run's report page with the forecast's section",
         [&out](const std::string& v) { return out.htmlPath = v, true; }, {}},
        {"--years", "H", "",
         [&r = out.request](const std::string& v) {
             double years = 0;
             if (!Number(v, years) || !(years > 0 && years <= 50))
                 return false;
             r.days = std::max(1, static_cast<int>(std::lround(years * analytics::kForecastDaysPerYear)));
             return true;
         },
         {}},
        {"--days", "D", "",
         [&r = out.request](const std::string& v) {
             return Number(v, r.days) && r.days >= 1 && r.days <= 50 * analytics::kForecastDaysPerYear;
         },
         {}},
        {"--paths", "N", "",
         [&r = out.request](const std::string& v) { return Number(v, r.paths) && r.paths >= 1 && r.paths <= 10000000; },
         {}},
        {"--seed", "S", "", [&r = out.request](const std::string& v) { return Number(v, r.seed); }, {}},
    };
}

// The command line of the options; its help is the command's.
void Declare(cli::CCommandLine& line, std::vector<SOption>& options)
{
    line.HelpColumn(20);
    for (SOption& option : options)
        line.Value(option.name, option.value, option.given, option.help);
}

} // namespace

const char* ForecastUsage()
{
    static const std::string text = [] {
        SForecastArgs unused;
        std::vector<SOption> options = Options(unused);
        cli::CCommandLine line(kUsage, kAbout);
        Declare(line, options);
        return line.Help();
    }();
    return text.c_str();
}

bool ParseForecastArgs(const std::vector<std::string>& args, SForecastArgs& out, std::string& error)
{
    std::vector<SOption> options = Options(out);
    cli::CCommandLine line(kUsage, kAbout);
    Declare(line, options);
    switch (line.Parse(args, error)) {
    case cli::EParse::Help:
        out.help = true;
        return true;
    case cli::EParse::Usage:
        return false;
    case cli::EParse::Run:
        break;
    }
    for (SOption& option : options) {
        if (!line.Given(option.name))
            continue;
        if (option.given.empty()) {
            error = std::string("missing value for ") + option.name;
            return false;
        }
        if (!option.take(option.given)) {
            error = "bad value \"" + option.given + "\" for " + option.name;
            return false;
        }
    }
    if (line.Given("--years") && line.Given("--days")) {
        error = "give --years or --days, not both";
        return false;
    }
    if (out.fromRun.empty() && out.settingsPath.empty()) {
        error = "--from-run DIR or --settings FILE is required";
        return false;
    }
    return true;
}

} // namespace terminal::forecast
