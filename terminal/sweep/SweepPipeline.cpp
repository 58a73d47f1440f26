// The sweep pipeline: grid points → journal → workers → results table.
#include "terminal/sweep/SweepPipeline.h"

#include "analytics/RunReader.h"
#include "terminal/host/TerminalHost.h"
#include "terminal/sweep/SweepJournal.h"

#include <algorithm>
#include <chrono>
#include <set>

namespace terminal::sweep {

namespace {

namespace fs = std::filesystem;

// With --keep-runs, the runs the journal has but whose files are not kept
// (an earlier sweep without the option, or one whose writes failed) run
// again to write them.
void AddRunsWithoutFiles(const std::vector<const SGridPoint*>& points, const CSweepJournal& journal,
                         const fs::path& runsFolder, std::vector<const SGridPoint*>& todo)
{
    std::set<std::string> queued;
    for (const SGridPoint* p : todo)
        queued.insert(p->runId);
    for (const SGridPoint* p : points) {
        std::error_code ec;
        const auto row = journal.Rows().find(p->runId);
        if (p->valid && row != journal.Rows().end() && row->second.ok &&
            queued.insert(p->runId).second &&
            !fs::exists(runsFolder / p->runId / "AtvIdx900001.dat", ec))
            todo.push_back(p);
    }
}

} // namespace

SSweepOutcome RunSweep(CTerminalHost& host, const SGrid& grid, const SSweepJob& job)
{
    SSweepOutcome outcome;
    const std::vector<const SGridPoint*> points = ShardPoints(grid, job.shardIndex, job.shardCount);
    CSweepJournal journal;
    if (!journal.Open(job.folder, MarketIdentity(host.Market()), outcome.error))
        return outcome;
    outcome.journalOpened = true;

    auto [runs, todo] = RunsToDo(points, journal);
    if (job.keepRuns)
        AddRunsWithoutFiles(points, journal, job.folder / "runs", todo);
    outcome.start.points = points.size();
    outcome.start.runs = runs;
    outcome.start.before = runs - static_cast<int64_t>(todo.size());
    outcome.start.workers =
        std::min<unsigned>(std::max(job.workers, 1u), std::max<std::size_t>(todo.size(), 1));
    outcome.start.droppedLines = journal.DroppedLines();

    SWorkOptions options;
    options.workers = std::max(job.workers, 1u);
    options.keepRuns = job.keepRuns;
    options.runsFolder = job.folder / "runs";
    options.stop = job.stop;
    options.runners = job.runners;
    options.grid = &grid;
    if (job.started)
        options.progress = job.started(outcome.start);

    const analytics::SBenchmarkSeries benchmark =
        analytics::BenchmarkFromGoods(host.FindGoods(analytics::kDefaultBenchmarkCode));
    CSweepWorkers pool(host, journal, benchmark);
    const auto began = std::chrono::steady_clock::now();
    outcome.work = pool.Run(todo, options);
    outcome.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    outcome.error = outcome.work.error;
    outcome.table = ResultTable(grid, points, journal, job.sort, job.shardIndex, job.shardCount);
    return outcome;
}

} // namespace terminal::sweep
