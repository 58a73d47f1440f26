// The forecast command over the terminal host.
#include "terminal/forecast/ForecastCommand.h"

#include "analytics/ForecastJson.h"
#include "analytics/HtmlReport.h"
#include "analytics/ReportFile.h"
#include "analytics/RunMetrics.h"
#include "analytics/RunReader.h"
#include "common/Text.h"
#include "terminal/backtest/HostSettingsResolver.h"
#include "terminal/backtest/InterruptWatcher.h"
#include "terminal/backtest/RunReports.h"
#include "terminal/backtest/SettingsFile.h"
#include "terminal/command/ExitCodes.h"
#include "terminal/host/TerminalHost.h"
#include "terminal/runner/InProcessRunner.h"

#include <chrono>
#include <filesystem>
#include <optional>

namespace terminal::forecast {

namespace {

constexpr const char* kWho = "forecast";

// The run the forecast continues, however it was found.
struct SRunSource {
    analytics::SRunData run;
    std::optional<SCalcSettings> settings;
    std::string boardPath; // GBK, with settings
};

int Fail(const SCommandIo& io, int code, const std::string& why)
{
    PrintError(io.err, kWho, why);
    return code;
}

// The index file and, when they lie beside it, the reports of a run folder.
int ReadRunFolder(const std::string& where, SRunSource& source, const SCommandIo& io)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::path index = where;
    if (fs::is_directory(index, ec))
        index /= "AtvIdx900001.dat";
    if (!fs::is_regular_file(index, ec))
        return Fail(io, kExitUsage, "no index file of a run at " + index.string() +
                                        " (give the folder that holds AtvIdx900001.dat)");
    std::string error;
    if (!analytics::ReadIndexFile(index.string(), source.run.days, error))
        return Fail(io, kExitFailed, error);
    const fs::path folder = index.parent_path();
    if (fs::is_regular_file(folder / "Pool.csv", ec) &&
        analytics::ReadHoldingsReport((folder / "Pool.csv").string(), source.run.holdings, error))
        source.run.holdingsListed = true;
    const fs::path funds = folder / "900001资金状况.txt";
    if (fs::is_regular_file(funds, ec) && !analytics::ReadFundsReport(funds.string(), source.run.funds, error))
        source.run.funds.clear();
    source.run.facts.title = index.parent_path().filename().string();
    return kExitOk;
}

int RunSettingsHere(CTerminalHost& host, SRunSource& source, const std::atomic<uint8_t>* stop,
                    const SCommandIo& io)
{
    runner::CInProcessRunner runner(host);
    runner::SRunOptions options;
    options.reports = true;
    options.stop = stop;
    const runner::SRunResult r = runner.Run(*source.settings, source.boardPath, options);
    if (r.cancelled)
        return Fail(io, kExitInterrupted, "cancelled during the back-test; nothing was written");
    if (!r.finished)
        return Fail(io, r.refusedLastDay ? kExitUsage : kExitFailed,
                    r.failure.empty() ? "the back-test did not finish" : r.failure);
    std::string error;
    if (!backtest::RunDataFromMemory(r.series, r.holdingsReport, r.fundsReport, *source.settings,
                                     source.boardPath, r.feesPaid, source.run.facts.title, source.run,
                                     error))
        return Fail(io, kExitFailed, error);
    return kExitOk;
}

std::string Percent(double fraction, int decimals = 1)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.*f %%", decimals, fraction * 100);
    return text;
}

void PrintRules(const analytics::SForecastRules& r, bool inferred, std::FILE* out)
{
    std::fprintf(out, "rules:     equity %s, fixed income %s a year, fee %s", Percent(r.equityShare).c_str(),
                 Percent(r.fixedIncomeRate, 2).c_str(), Percent(r.feeFraction, 3).c_str());
    if (r.periodicDays)
        std::fprintf(out, ", every %d days above %s", r.periodicDays, Percent(r.periodicMinDeviation).c_str());
    if (r.totalRule)
        std::fprintf(out, ", whenever off by more than %s", Percent(r.totalDeviation).c_str());
    if (!r.periodicDays && !r.totalRule)
        std::fputs(", no rebalancing", out);
    std::fputs(inferred ? " (read from the run; --settings FILE gives its rebalancing rules)\n" : "\n", out);
}

void PrintTable(const analytics::SForecastResult& f, std::FILE* out)
{
    std::fprintf(out, "%-30s", "");
    for (const auto& s : f.shares)
        std::fprintf(out, "  %11s", ("equity " + Percent(s.equityShare, 0)).c_str());
    std::fputc('\n', out);
    auto row = [&](const std::string& label, auto cell) {
        std::fprintf(out, "%-30s", label.c_str());
        for (const auto& s : f.shares)
            std::fprintf(out, "  %11s", cell(s).c_str());
        std::fputc('\n', out);
    };
    auto number = [](double v) {
        char text[32];
        std::snprintf(text, sizeof text, "%.1f", v);
        return std::string(text);
    };
    const char* names[] = {"5th", "25th", "median", "75th", "95th"};
    for (std::size_t k = 0; k < 5; ++k)
        row(std::string("end index ") + names[k], [&](const auto& s) { return number(s.endValue.percentiles[k]); });
    for (std::size_t k : {0u, 2u, 4u})
        row(std::string("annual return ") + names[k], [&](const auto& s) { return Percent(s.annualReturn.percentiles[k]); });
    for (std::size_t k : {2u, 4u})
        row(std::string("max drawdown ") + names[k], [&](const auto& s) { return Percent(s.maxDrawdown.percentiles[k]); });
    row("P(end below start)", [](const auto& s) { return Percent(s.probEndBelowStart); });
    for (std::size_t k = 0; k < analytics::kDrawdownLimits.size(); ++k)
        row("P(drawdown > " + Percent(analytics::kDrawdownLimits[k], 0) + ")",
            [&](const auto& s) { return Percent(s.probDrawdownBeyond[k]); });
    for (std::size_t k = 0; k < analytics::kRecoveryYears.size(); ++k)
        row("P(under water > " + std::to_string(analytics::kRecoveryYears[k]) + " years)",
            [&](const auto& s) { return Percent(s.probRecoveryLonger[k]); });
}

} // namespace

int RunForecastCommand(CTerminalHost& host, const std::string& modulePath,
                       const std::vector<std::string>& args, const SCommandIo& io)
{
    SForecastArgs a;
    std::string error;
    if (!ParseForecastArgs(args, a, error)) {
        PrintError(io.err, kWho, error);
        std::fputs(ForecastUsage(), io.err);
        return kExitUsage;
    }
    if (a.help) {
        std::fputs(ForecastUsage(), io.out);
        return kExitOk;
    }

    // Before the module or the simulation starts any thread of its own.
    backtest::CInterruptWatcher interrupts;
    SRunSource source;
    if (!a.settingsPath.empty()) {
        // A settings file may name the module's own indicator.
        if (!host.Plugin()) {
            const SModuleLoadResult loaded = host.LoadModule(modulePath);
            if (!loaded.ok())
                return Fail(io, loaded.exitCode(), loaded.error);
        }
        backtest::CHostSettingsResolver resolver(host);
        const backtest::SSettingsFileResult read = backtest::ReadSettingsFile(a.settingsPath, resolver);
        if (!read.ok)
            return Fail(io, kExitUsage, "settings file " + a.settingsPath + ": " + read.message);
        source.settings = read.settings;
        source.boardPath = read.boardPath;
        source.run.facts.title = std::filesystem::path(a.settingsPath).filename().string();
    }
    const int loaded = a.fromRun.empty() ? RunSettingsHere(host, source, interrupts.StopFlag(), io)
                                         : ReadRunFolder(a.fromRun, source, io);
    if (loaded != kExitOk)
        return loaded;
    if (source.run.days.size() < 2)
        return Fail(io, kExitFailed, "the run has fewer than two days to draw returns from");

    analytics::SForecastRules rules;
    const bool inferred = !source.settings;
    if (source.settings) {
        rules = analytics::RulesFromSettings(*source.settings, source.run.days);
        const analytics::SRunFacts facts = analytics::FactsFromSettings(
            *source.settings, common::GbkToUtf8(source.boardPath), source.run.facts.feesPaid);
        const std::string title = source.run.facts.title;
        source.run.facts = facts;
        source.run.facts.title = title;
    } else {
        rules.equityShare = analytics::FirstDayEquityShare(source.run.days);
        rules.fixedIncomeRate = analytics::ImpliedFixedIncomeRate(source.run.days);
        source.run.facts.fixedIncomeRate = rules.fixedIncomeRate;
    }

    std::string benchmarkCode = a.benchmarkCode;
    if (benchmarkCode.empty())
        benchmarkCode = source.settings ? backtest::BenchmarkCodeFor(host, *source.settings, {})
                                        : analytics::kDefaultBenchmarkCode;
    if (!host.FindGoods(benchmarkCode))
        return Fail(io, kExitUsage, "unknown benchmark \"" + benchmarkCode + "\"");
    analytics::SBenchmarkSeries benchmark = analytics::BenchmarkFromGoods(host.FindGoods(benchmarkCode));

    analytics::SForecastResult result;
    analytics::SForecastSource drawn;
    const auto started = std::chrono::steady_clock::now();
    if (!analytics::ForecastRun(source.run.days, rules, &benchmark, a.request, result, drawn, error,
                                interrupts.StopFlag()))
        return interrupts.Interrupted() ? Fail(io, kExitInterrupted, "cancelled; nothing was written")
                                        : Fail(io, kExitUsage, error);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

    // The time on the error stream: the results alone are the same on every run.
    std::fprintf(io.err, "%s: %d paths simulated in %.2f s\n", kWho, result.paths, seconds);
    std::fprintf(io.out, "forecast:  %d paths x %d days (%.1f years) from index %.2f, seed %llu\n",
                 result.paths, result.days, result.days / double(analytics::kForecastDaysPerYear),
                 result.startValue, static_cast<unsigned long long>(result.seed));
    std::fprintf(io.out, "history:   %d days of the %s, %d to %d; mean block %.1f days (%s)\n",
                 result.historyDays,
                 drawn.history == "benchmark" ? ("benchmark " + drawn.benchmarkCode).c_str()
                                              : "strategy's equity part",
                 drawn.firstDate, drawn.lastDate, result.blockLength, result.blockRule.c_str());
    if (drawn.scenarioFrom)
        std::fprintf(io.out, "scenario:  every path first replays %d to %d\n", drawn.scenarioFrom, drawn.scenarioTo);
    PrintRules(rules, inferred, io.out);
    PrintTable(result, io.out);

    bool ok = true;
    if (!a.jsonPath.empty()) {
        const std::string text = analytics::ForecastToJson(result, drawn).dump(1) + "\n";
        if (analytics::WriteReportFile(a.jsonPath, text, error))
            std::fprintf(io.out, "json report:           %s\n", a.jsonPath.c_str());
        else
            ok = (PrintError(io.err, kWho, error), false);
    }
    if (!a.htmlPath.empty()) {
        const analytics::SRunMetrics metrics = backtest::MeasureRun(host, source.run, benchmarkCode, {}, io.err);
        if (analytics::WriteReportFile(
                a.htmlPath, analytics::RenderHtmlReport(source.run, metrics, &result, &drawn), error))
            std::fprintf(io.out, "html report:           %s\n", a.htmlPath.c_str());
        else
            ok = (PrintError(io.err, kWho, error), false);
    }
    return ok ? kExitOk : kExitFailed;
}

} // namespace terminal::forecast
