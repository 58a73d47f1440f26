// The sweep's worker threads.
#include "terminal/sweep/SweepWorkers.h"

#include "common/Text.h"
#include "terminal/runner/RunnerPool.h"

#include <algorithm>
#include <utility>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <optional>
#include <thread>

namespace terminal::sweep {

namespace {

constexpr auto kProgressInterval = std::chrono::milliseconds(100);

bool WriteFile(const std::filesystem::path& path, const void* data, std::size_t size)
{
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    bool ok = size == 0 || std::fwrite(data, 1, size, file) == size;
    ok = std::fclose(file) == 0 && ok;
    return ok;
}

// What a run costs, roughly: its switch days in a quarter of 63 trading
// days (each costs a selection), then its positions (each is valued and
// checked every day).
std::pair<int64_t, int32_t> CostOf(const SCalcSettings& settings)
{
    const SCalcCondition& c = settings.condition;
    constexpr int64_t kQuarterDays = 63;
    int64_t selections = 1; // quarterly
    if (c.switchPeriod == kPeriodDaily)
        selections = kQuarterDays;
    else if (c.switchPeriod == kPeriodWeekly)
        selections = 13;
    else if (c.switchPeriod == kPeriodMonthly)
        selections = 3;
    else if (c.switchPeriod == kPeriodCustom) {
        const int64_t days = std::max<int64_t>(c.customSwitchDays, 1);
        selections = (kQuarterDays + days - 1) / days;
    }
    return {selections, settings.configure.positionCount};
}

} // namespace

std::vector<const SGridPoint*> CSweepWorkers::LongestFirst(const std::vector<const SGridPoint*>& points)
{
    std::vector<const SGridPoint*> order = points;
    std::stable_sort(order.begin(), order.end(), [](const SGridPoint* a, const SGridPoint* b) {
        return CostOf(a->settings) > CostOf(b->settings);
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
    const bool ok =
        WriteFile(folder / "AtvIdx900001.dat", series.data(), series.size() * sizeof(SYieldItem)) &&
        WriteFile(folder / "Pool.csv", holdingsReport.data(), holdingsReport.size()) &&
        WriteFile(folder / "900001资金状况.txt", fundsReport.data(), fundsReport.size());
    if (!ok)
        error = "cannot write the files of the run into \"" + folder.string() + "\"";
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
            runOptions.endDate = point.endDate;
            runner::SRunResult result = runner->Run(point.settings, point.boardPath, runOptions);
            if (result.cancelled)
                break;
            SJournalRow row;
            row.runId = point.runId;
            row.ok = result.finished;
            row.message = result.failure;
            row.days = result.days;
            if (result.finished)
                row.figures = ComputeFigures(result.series, result.feesPaid, point.settings,
                                             common::GbkToUtf8(point.boardPath), m_benchmark);
            if (options.keepRuns && result.finished) {
                std::string why;
                if (!WriteRunFiles(options.runsFolder / point.runId, result.series,
                                   result.holdingsReport, result.fundsReport, why)) {
                    fail(why);
                    break;
                }
            }
            if (!m_journal.Append(row)) {
                fail("cannot write the journal of the sweep (disk full?)");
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
    outcome.stopped = outcome.done < static_cast<int64_t>(points.size()) && error.empty();
    if (options.progress)
        options.progress(outcome.done);
    return outcome;
}

} // namespace terminal::sweep
