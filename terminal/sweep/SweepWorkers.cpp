// The sweep's worker threads.
#include "terminal/sweep/SweepWorkers.h"

#include "common/TempFile.h"
#include "common/Text.h"
#include "terminal/runner/RunnerPool.h"
#include "terminal/host/TerminalHost.h"
#include "terminal/store/ColumnCache.h"

#include <algorithm>
#include <utility>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <optional>
#include <thread>

namespace terminal::sweep {

namespace {

constexpr auto kProgressInterval = std::chrono::milliseconds(100);

} // namespace

std::vector<const SGridPoint*> CSweepWorkers::LongestFirst(const std::vector<const SGridPoint*>& points)
{
    std::vector<const SGridPoint*> order = points;
    std::stable_sort(order.begin(), order.end(), [](const SGridPoint* a, const SGridPoint* b) {
        return a->cost > b->cost;
    });
    return order;
}

CSweepWorkers::CSweepWorkers(terminal::CTerminalHost& host, CSweepJournal& journal,
                             const analytics::SBenchmarkSeries& benchmark)
    : m_host(host), m_journal(journal), m_benchmark(benchmark)
{
}

bool CSweepWorkers::WriteRunFiles(const std::filesystem::path& folder,
                                  const std::vector<SYieldItem>& series,
                                  const std::string& holdingsReport,
                                  const std::string& fundsReport, std::string& error)
{
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    // The index file last: a run whose folder has it has all its files.
    std::string why = ec ? folder.string() + ": " + ec.message() : std::string();
    const std::string_view index(reinterpret_cast<const char*>(series.data()),
                                 series.size() * sizeof(SYieldItem));
    const bool ok = !ec && common::ReplaceFile(folder / "Pool.csv", holdingsReport, why) &&
                    common::ReplaceFile(folder / "900001资金状况.txt", fundsReport, why) &&
                    common::ReplaceFile(folder / "AtvIdx900001.dat", index, why);
    if (!ok)
        error = "cannot write the files of the run: " + why;
    return ok;
}

SWorkOutcome CSweepWorkers::Run(const std::vector<const SGridPoint*>& gridPoints,
                                const SWorkOptions& options)
{
    // The long runs first, so that the last ones to finish are short and no
    // worker waits long for the others at the end. A run's figures do not
    // depend on when it runs.
    const std::vector<const SGridPoint*> points = LongestFirst(gridPoints);
    std::atomic<std::size_t> next{0};
    std::atomic<int64_t> done{0};
    std::atomic<uint8_t> failed{0};
    std::mutex mutex;
    std::condition_variable wake;
    std::string error;
    unsigned running = 0;

    auto stopRequested = [&] {
        return failed.load() != 0 || (options.stop && options.stop->load() != 0);
    };
    auto fail = [&](std::string why) {
        std::lock_guard lock(mutex);
        if (error.empty())
            error = std::move(why);
        failed.store(1);
    };
    // Fresh runners unless the caller lends warm ones; their engines go
    // before the call returns.
    std::optional<runner::CRunnerPool> own;
    runner::CRunnerPool& pool = options.runners ? *options.runners : own.emplace(m_host);
    auto work = [&] {
        runner::CRunnerPool::CLease runner = pool.Take();
        runner::SRunOptions runOptions;
        runOptions.reports = options.keepRuns;
        runOptions.stop = options.stop;
        while (!stopRequested()) {
            const std::size_t i = next.fetch_add(1);
            if (i >= points.size())
                break;
            const SGridPoint& point = *points[i];
            // A lazy grid's point gets its run now, and lets it go after.
            const std::shared_ptr<const SPointRun> run = RunOfPoint(options.grid, point);
            if (!run) {
                fail("the run of point " + std::to_string(point.position) + " cannot be made");
                break;
            }
            runOptions.endDate = run->endDate;
            runner::SRunResult result = runner->Run(run->settings, run->boardPath, runOptions);
            if (result.cancelled)
                break;
            // A run that read a cache changed under it is not recorded.
            if (std::string why; !CColumnCache::MarketIntact(m_host.Market(), why)) {
                fail(why);
                break;
            }
            SJournalRow row;
            row.runId = point.runId;
            row.ok = result.finished;
            row.message = result.failure;
            row.days = result.days;
            if (result.finished)
                row.figures = ComputeFigures(result.series, result.feesPaid, run->settings,
                                             common::GbkToUtf8(run->boardPath), m_benchmark);
            if (options.keepRuns && result.finished) {
                std::string why;
                if (!WriteRunFiles(options.runsFolder / point.runId, result.series,
                                   result.holdingsReport, result.fundsReport, why)) {
                    fail(why);
                    break;
                }
            }
            if (!m_journal.Append(row)) {
                fail(std::string("cannot write the journal of the sweep: ") +
                     std::strerror(m_journal.LastError()));
                break;
            }
            done.fetch_add(1);
        }
        std::lock_guard lock(mutex);
        --running;
        wake.notify_all();
    };

    const unsigned workers =
        std::max(1u, std::min<unsigned>(options.workers, static_cast<unsigned>(points.size())));
    std::vector<std::thread> threads;
    running = workers;
    for (unsigned t = 0; t < workers; ++t)
        threads.emplace_back(work);
    {
        std::unique_lock lock(mutex);
        while (running > 0) {
            wake.wait_for(lock, kProgressInterval);
            if (options.progress) {
                lock.unlock();
                options.progress(done.load());
                lock.lock();
            }
        }
    }
    for (std::thread& thread : threads)
        thread.join();

    SWorkOutcome outcome;
    outcome.done = done.load();
    outcome.error = error;
    if (std::string why; outcome.error.empty() && !CColumnCache::MarketIntact(m_host.Market(), why))
        outcome.error = why; // it stopped the runs: no interrupt
    outcome.stopped = outcome.done < static_cast<int64_t>(points.size()) && error.empty();
    if (options.progress)
        options.progress(outcome.done);
    return outcome;
}

} // namespace terminal::sweep
