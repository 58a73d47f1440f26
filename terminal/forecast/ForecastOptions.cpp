// Reading the forecast command's arguments.
#include "terminal/forecast/ForecastOptions.h"

#include "common/CivilDate.h"

#include <charconv>
#include <cmath>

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

} // namespace

const char* ForecastUsage()
{
    return "usage: veltrum-terminal [--home DIR] [--market FILE] --headless forecast\n"
           "         (--from-run DIR | --settings FILE) [--years H | --days D] [--paths N] [--seed S]\n"
           "         [--shares P,P,...] [--block L] [--history strategy|benchmark]\n"
           "         [--benchmark CODE] [--scenario FROM:TO|YEAR] [--threads N] [--json FILE] [--html FILE]\n"
           "  Simulates N futures of a finished back-test over H years (default 10 years,\n"
           "  10000 paths, seed 1): a stationary block bootstrap of the run's daily\n"
           "  equity returns, the fixed income at the run's rate and the run's\n"
           "  rebalancing rules; prints the bands and odds (docs/guide/forecast.md).\n"
           "  --from-run DIR    the run's folder (its AtvIdx900001.dat, e.g.\n"
           "                    HOME/Quantor/External or a sweep's runs/<id>); with\n"
           "                    --settings too, the rules come from that file, else the\n"
           "                    share and the rate are read from the run, without rebalancing\n"
           "  --settings FILE   run this back-test here first (nothing is written) and use it\n"
           "  --shares P,...    equity shares in percent to compare (default: the run's)\n"
           "  --block L         mean block length in days (default: Politis-White)\n"
           "  --history benchmark  draw the benchmark's days instead of the strategy's\n"
           "  --benchmark CODE  that benchmark (default: the run's, else SHHQ000001)\n"
           "  --scenario A:B    every path first replays the days from A to B\n"
           "  --threads N       worker threads (default: every core); the result is the same\n"
           "  --json FILE       write the bands and figures as JSON\n"
           "  --html FILE       write the run's report page with the forecast's section\n";
}

bool ParseForecastArgs(const std::vector<std::string>& args, SForecastArgs& out, std::string& error)
{
    bool haveYears = false, haveDays = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--help" || a == "-h") {
            out.help = true;
            return true;
        }
        if (i + 1 >= args.size() || args[i + 1].empty()) {
            error = a.rfind("--", 0) == 0 ? "missing value for " + a : "unexpected argument \"" + a + "\"";
            return false;
        }
        const std::string& v = args[++i];
        analytics::SRunForecastRequest& r = out.request;
        double years = 0;
        bool ok = true;
        if (a == "--from-run")
            out.fromRun = v;
        else if (a == "--settings")
            out.settingsPath = v;
        else if (a == "--json")
            out.jsonPath = v;
        else if (a == "--html")
            out.htmlPath = v;
        else if (a == "--benchmark")
            out.benchmarkCode = v;
        else if (a == "--years") {
            ok = Number(v, years) && years > 0 && years <= 50;
            if (ok)
                r.days = std::max(1, static_cast<int>(std::lround(years * analytics::kForecastDaysPerYear)));
            haveYears = true;
        } else if (a == "--days") {
            ok = Number(v, r.days) && r.days >= 1 && r.days <= 50 * analytics::kForecastDaysPerYear;
            haveDays = true;
        } else if (a == "--paths")
            ok = Number(v, r.paths) && r.paths >= 1 && r.paths <= 10000000;
        else if (a == "--seed")
            ok = Number(v, r.seed);
        else if (a == "--threads")
            ok = Number(v, r.threads) && r.threads >= 1 && r.threads <= 1024;
        else if (a == "--block")
            ok = Number(v, r.blockLength) && r.blockLength >= 1 && r.blockLength <= 10000;
        else if (a == "--shares")
            ok = Shares(v, r.shares);
        else if (a == "--history") {
            ok = v == "strategy" || v == "benchmark";
            r.fromBenchmark = v == "benchmark";
        } else if (a == "--scenario")
            ok = Scenario(v, r.scenarioFrom, r.scenarioTo);
        else {
            error = "unexpected argument \"" + a + "\"";
            return false;
        }
        if (!ok) {
            error = "bad value \"" + v + "\" for " + a;
            return false;
        }
    }
    if (haveYears && haveDays) {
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
