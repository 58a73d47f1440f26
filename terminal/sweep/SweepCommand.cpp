// Running and merging sweeps from the command line.
#include "terminal/sweep/SweepCommand.h"

#include "analytics/RunReader.h"
#include "common/FolderLock.h"
#include "terminal/backtest/HostSettingsResolver.h"
#include "terminal/backtest/InterruptWatcher.h"
#include "terminal/cli/CommandLine.h"
#include "terminal/host/TerminalHost.h"
#include "terminal/store/ColumnCacheGuard.h"
#include "terminal/sweep/SweepGrid.h"
#include "terminal/sweep/SweepJournal.h"
#include "terminal/sweep/SweepPipeline.h"
#include "terminal/sweep/SweepProgress.h"
#include "terminal/sweep/SweepResults.h"
#include "terminal/sweep/SweepAnalysis.h"
#include "terminal/sweep/SweepWorkers.h"
#include "terminal/sweep/WalkForward.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <memory>
#include <set>
#include <thread>

namespace terminal::sweep {

namespace {

namespace fs = std::filesystem;

constexpr const char* kWho = "sweep";
constexpr const char* kWhoMerge = "sweep merge";
constexpr std::size_t kTopRows = 10;
constexpr std::size_t kDryRunRows = 5;
constexpr unsigned kMaxJobs = 1024;

struct SSweepArgs {
    std::string grid;
    std::string out;
    unsigned jobs = 0; // 0: every core
    int32_t shardIndex = 0, shardCount = 1;
    std::string sort = kDefaultSort;
    bool dryRun = false;
    bool keepRuns = false;
    bool help = false;
    std::string walkForward; // the windows' plan; empty: a plain sweep
    std::string pick = kDefaultSort;
};

bool ParseNumber(const std::string& text, long long& value)
{
    const char* end = text.data() + text.size();
    const auto result = std::from_chars(text.data(), end, value);
    return result.ec == std::errc{} && result.ptr == end;
}

std::string FigureNames()
{
    std::string names;
    for (const SFigureInfo& figure : Figures())
        names += (names.empty() ? "" : ", ") + std::string(figure.name);
    return names;
}

// Empty on success, else the complaint.
std::string ParseSweepArgs(const std::vector<std::string>& args, SSweepArgs& parsed)
{
    std::string jobs, shard;
    cli::CCommandLine line(SweepUsage());
    line.Value("--grid", "GRID.json", parsed.grid)
        .Value("--out", "DIR", parsed.out)
        .Value("--jobs", "N", jobs)
        .Value("--shard", "I/N", shard)
        .Value("--sort", "METRIC", parsed.sort)
        .Flag("--dry-run", parsed.dryRun)
        .Flag("--keep-runs", parsed.keepRuns)
        .Value("--walk-forward", "PLAN", parsed.walkForward)
        .Value("--pick", "METRIC", parsed.pick);
    std::string error;
    switch (line.Parse(args, error)) {
    case cli::EParse::Help:
        parsed.help = true;
        return {};
    case cli::EParse::Usage:
        return error;
    case cli::EParse::Run:
        break;
    }
    if (line.Given("--pick") && !FindFigure(parsed.pick))
        return "--pick takes one of " + FigureNames();
    if (line.Given("--jobs")) {
        long long n = 0;
        if (!ParseNumber(jobs, n) || n < 1 || n > kMaxJobs)
            return "--jobs takes a number of workers from 1 to " + std::to_string(kMaxJobs);
        parsed.jobs = static_cast<unsigned>(n);
    }
    if (line.Given("--shard")) {
        const std::size_t slash = shard.find('/');
        long long index = 0, count = 0;
        if (slash == std::string::npos || !ParseNumber(shard.substr(0, slash), index) ||
            !ParseNumber(shard.substr(slash + 1), count) || count < 1 || count > 1'000'000 ||
            index < 0 || index >= count)
            return "--shard takes I/N with 0 <= I < N, e.g. 0/3";
        parsed.shardIndex = static_cast<int32_t>(index);
        parsed.shardCount = static_cast<int32_t>(count);
    }
    if (line.Given("--sort") && !FindFigure(parsed.sort))
        return "--sort takes one of " + FigureNames();
    if (parsed.help)
        return {};
    if (parsed.grid.empty())
        return "--grid FILE is required";
    if (parsed.out.empty() && !parsed.dryRun)
        return "--out DIR is required";
    return {};
}

std::string AxisText(const SGrid& grid, const SGridPoint& point)
{
    std::string text;
    for (std::size_t a = 0; a < grid.axes.size() && a < point.axisValues.size(); ++a)
        text += (text.empty() ? "" : ", ") + grid.axes[a] + "=" + CellText(point.axisValues[a]);
    return text;
}

int DryRun(const SGrid& grid, const std::vector<const SGridPoint*>& points, std::FILE* out)
{
    std::set<std::string> runs;
    int64_t invalid = 0;
    for (const SGridPoint* p : points) {
        if (p->valid)
            runs.insert(p->runId);
        else
            ++invalid;
    }
    std::fprintf(out, "%zu points: %zu runs, %lld invalid\n", points.size(), runs.size(),
                 static_cast<long long>(invalid));
    for (std::size_t i = 0; i < points.size() && i < kDryRunRows; ++i) {
        const SGridPoint& p = *points[i];
        std::fprintf(out, "  %s  %s%s%s\n", p.runId.c_str(), AxisText(grid, p).c_str(),
                     p.valid ? "" : "  invalid: ", p.valid ? "" : p.message.c_str());
    }
    if (points.size() > kDryRunRows)
        std::fprintf(out, "  ...\n");
    return kExitOk;
}

void PrintTop(const SResultTable& table, std::FILE* out)
{
    std::fprintf(out, "top %zu by %s:\n", std::min(kTopRows, table.rows.size()),
                 table.sort.c_str());
    std::fputs(TopTable(table, kTopRows).c_str(), out);
}

} // namespace

const char* SweepUsage()
{
    return "usage: veltrum-terminal [--home DIR] [--market FILE] --headless sweep --grid GRID.json\n"
           "           --out DIR [--jobs N] [--shard I/N] [--sort METRIC] [--dry-run] [--keep-runs]\n"
           "       veltrum-terminal sweep merge --out DIR [--sort METRIC] SHARD_DIR...\n"
           "  Runs every combination of the grid's axes (a settings file with \"axes\" and\n"
           "  \"runs\", see examples/README.md) on N workers (default: every core), and writes\n"
           "  DIR/results.csv and DIR/results.json sorted by METRIC (default sharpe).\n"
           "  Running the same command again goes on where an interrupted sweep stopped.\n"
           "  --shard I/N runs the points whose position is I modulo N; merge joins shards.\n"
           "  METRIC: return, annual_return, volatility, sharpe, max_drawdown, calmar,\n"
           "  excess_return, fees, turnover.\n"
           "  --walk-forward train=3y,test=1y[,step=1y][,anchored] [--pick METRIC]: for each\n"
           "  window, the best combination in sample by METRIC (default sharpe) run on the\n"
           "  stretch after it; the out-of-sample stretches chained into DIR/WalkForward.dat\n"
           "  (a custom index file) and DIR/walkforward.json, each window's sweep in\n"
           "  DIR/window-NN.\n"
           "       veltrum-terminal sweep analyse --out DIR [--splits N] [--map X,Y] [--html FILE]\n"
           "  A finished sweep's neighbourhood medians (and a heat map of axes X and Y) and,\n"
           "  with --keep-runs, the deflated Sharpe ratio and the probability of back-test\n"
           "  overfitting (N splits, default 16); DIR/analysis.json.\n";
}

bool IsMerge(const std::vector<std::string>& args)
{
    return !args.empty() && args.front() == "merge";
}

int RunSweepCommand(terminal::CTerminalHost& host, const std::string& modulePath,
                    const std::vector<std::string>& args, const SCommandIo& io)
{
    if (IsMerge(args))
        return RunSweepMerge({args.begin() + 1, args.end()}, io);
    if (IsAnalyse(args))
        return RunSweepAnalyse(args, io);
    SSweepArgs parsed;
    const std::string complaint = ParseSweepArgs(args, parsed);
    if (parsed.help) {
        std::fputs(SweepUsage(), io.out);
        return kExitOk;
    }
    if (!complaint.empty()) {
        PrintError(io.err, kWho, complaint);
        std::fputs(SweepUsage(), io.err);
        return kExitUsage;
    }

    // Before any other thread starts.
    backtest::CInterruptWatcher interrupts;

    if (!host.Plugin()) {
        const terminal::SModuleLoadResult loaded = host.LoadModule(modulePath);
        if (!loaded.ok()) {
            PrintError(io.err, kWho, loaded.error);
            return loaded.exitCode();
        }
    }
    if (!parsed.walkForward.empty())
        return RunWalkForwardCommand(host, parsed.grid, parsed.out, parsed.walkForward, parsed.pick,
                                     parsed.jobs, interrupts.StopFlag(), io);
    // Lazily: the points keep no settings, so memory stays flat in their number.
    const SGrid grid =
        ExpandGridFileLazily(parsed.grid, std::make_shared<backtest::CHostSettingsResolver>(host),
                             parsed.shardIndex, parsed.shardCount);
    if (!grid.ok) {
        PrintError(io.err, kWho, "grid " + parsed.grid + ": " + grid.message);
        return kExitUsage;
    }
    const std::vector<const SGridPoint*> points =
        ShardPoints(grid, parsed.shardIndex, parsed.shardCount);
    if (parsed.dryRun)
        return DryRun(grid, points, io.out);

    const fs::path folder = parsed.out;
    SSweepJob job;
    job.shardIndex = parsed.shardIndex;
    job.shardCount = parsed.shardCount;
    job.folder = folder;
    job.sort = parsed.sort;
    job.workers = parsed.jobs ? parsed.jobs : std::max(1u, std::thread::hardware_concurrency());
    job.keepRuns = parsed.keepRuns;
    job.stop = interrupts.StopFlag();
    std::unique_ptr<CSweepProgress> progress;
    job.started = [&](const SSweepStart& start) -> std::function<void(int64_t)> {
        if (start.droppedLines > 0)
            std::fprintf(io.err,
                         "sweep: %d incomplete line(s) of the journal dropped; their runs run again\n",
                         start.droppedLines);
        std::fprintf(io.err, "sweep: %zu points, %lld runs (%lld done before), %u workers\n",
                     start.points, static_cast<long long>(start.runs),
                     static_cast<long long>(start.before), start.workers);
        progress = std::make_unique<CSweepProgress>(io.err, io.interactive, start.runs, start.before);
        return [&progress](int64_t done) { progress->Update(done); };
    };
    // A column cache cut under the runs stops them instead of the process.
    cacheguard::CStopOnFault faultStops(interrupts.StopFlagToRaise());
    const SSweepOutcome outcome = RunSweep(host, grid, job);
    if (!outcome.journalOpened) {
        PrintError(io.err, kWho, outcome.error);
        return kExitFailed;
    }
    progress->Finish();
    if (outcome.work.done > 0)
        std::fprintf(io.err, "sweep: %lld runs in %.2f s (%.1f runs/s)\n",
                     static_cast<long long>(outcome.work.done), outcome.seconds,
                     static_cast<double>(outcome.work.done) / std::max(outcome.seconds, 1e-9));

    const SResultTable& table = outcome.table;
    std::string error;
    if (!WriteResults(folder, table, error)) {
        PrintError(io.err, kWho, error);
        return kExitFailed;
    }
    if (!outcome.error.empty()) {
        PrintError(io.err, kWho, outcome.error);
        return kExitFailed;
    }
    if (outcome.work.stopped || interrupts.Interrupted()) {
        std::fprintf(io.err,
                     "sweep: interrupted; %lld of %lld runs are kept in %s; run the same "
                     "command again to go on\n",
                     static_cast<long long>(outcome.start.before + outcome.work.done),
                     static_cast<long long>(outcome.start.runs), folder.string().c_str());
        return kExitInterrupted;
    }
    PrintTop(table, io.out);
    std::fprintf(io.out, "results: %s, %s\n", (folder / kResultsCsv).string().c_str(),
                 (folder / kResultsJson).string().c_str());
    return kExitOk;
}

int RunSweepMerge(const std::vector<std::string>& args, const SCommandIo& io)
{
    std::string out, sort;
    std::vector<std::string> folders;
    cli::CCommandLine line(SweepUsage());
    line.Value("--out", "DIR", out).Value("--sort", "METRIC", sort).Words("SHARD_DIR", folders);
    std::string wrong;
    switch (line.Parse(args, wrong)) {
    case cli::EParse::Help:
        std::fputs(SweepUsage(), io.out);
        return kExitOk;
    case cli::EParse::Usage:
        PrintError(io.err, kWhoMerge, wrong);
        std::fputs(SweepUsage(), io.err);
        return kExitUsage;
    case cli::EParse::Run:
        break;
    }
    if (out.empty() || folders.empty()) {
        PrintError(io.err, kWhoMerge, "--out DIR and at least one shard folder are required");
        std::fputs(SweepUsage(), io.err);
        return kExitUsage;
    }
    if (!sort.empty() && !FindFigure(sort)) {
        PrintError(io.err, kWhoMerge, "--sort takes one of " + FigureNames());
        return kExitUsage;
    }

    std::vector<SResultTable> parts(folders.size());
    for (std::size_t f = 0; f < folders.size(); ++f) {
        std::string error;
        if (!ReadResultsJson(fs::path(folders[f]) / kResultsJson, parts[f], error)) {
            PrintError(io.err, kWhoMerge, error);
            return kExitUsage;
        }
        // The merged table would replace the shard's own results.
        std::error_code ec;
        if (fs::equivalent(out, folders[f], ec) && !ec) {
            PrintError(io.err, kWhoMerge,
                       "--out " + out + " is the shard folder " + folders[f] +
                           "; merge into a folder of its own");
            return kExitUsage;
        }
    }
    SResultTable merged;
    std::string error;
    if (!MergeShards(std::move(parts), folders, sort, merged, error)) {
        PrintError(io.err, kWhoMerge, error);
        return kExitUsage;
    }
    const int32_t shardCount = merged.shardCount;
    merged.shardCount = 1;
    common::CFolderLock lock;
    if (lock.TryLock(out, error) != common::CFolderLock::EResult::Locked) {
        PrintError(io.err, kWhoMerge, error);
        return kExitFailed;
    }
    if (!WriteResults(out, merged, error)) {
        PrintError(io.err, kWhoMerge, error);
        return kExitFailed;
    }
    PrintTop(merged, io.out);
    std::fprintf(io.out, "results: %s, %s\n", (fs::path(out) / kResultsCsv).string().c_str(),
                 (fs::path(out) / kResultsJson).string().c_str());
    if (static_cast<int64_t>(merged.rows.size()) < merged.gridPoints) {
        std::fprintf(io.err,
                     "sweep merge: %zu of %lld grid points have results (%zu of %d shards given); "
                     "the table is incomplete\n",
                     merged.rows.size(), static_cast<long long>(merged.gridPoints), folders.size(),
                     shardCount);
        return kExitFailed;
    }
    return kExitOk;
}

} // namespace terminal::sweep
