// CSweepWorkers: runs a sweep's runs on several threads over one host's
// market, each thread with its own in-process runner (its own engine). A
// finished run's figures go to the journal before it counts as done; a run
// cut short by the stop flag is not recorded and runs again next time.
#pragma once

#include "analytics/RunData.h"
#include "terminal/sweep/SweepGrid.h"
#include "terminal/sweep/SweepJournal.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace terminal {
class CTerminalHost;
}

namespace terminal::runner {
class CRunnerPool;
}

namespace terminal::sweep {

struct SWorkOptions {
    unsigned workers = 1;
    // Each run's index file and reports into runsFolder/<run id>/.
    bool keepRuns = false;
    std::filesystem::path runsFolder;
    const std::atomic<uint8_t>* stop = nullptr;
    // Called on the calling thread now and then, and once at the end, with
    // the runs done so far.
    std::function<void(int64_t)> progress;
    // Lends the threads their runners, warm from earlier calls; none: fresh
    // runners for this call only.
    runner::CRunnerPool* runners = nullptr;
    // The points' grid, which makes the runs of a lazy grid's points.
    const SGrid* grid = nullptr;
};

struct SWorkOutcome {
    int64_t done = 0;       // runs recorded
    bool stopped = false;   // the stop flag ended the work early
    std::string error;      // UTF-8: what stopped the work (a write that failed)
};

class CSweepWorkers {
public:
    // benchmark: the series every run is compared with; read by every thread.
    CSweepWorkers(terminal::CTerminalHost& host, CSweepJournal& journal,
                  const analytics::SBenchmarkSeries& benchmark);

    // Runs every point (valid, each run id once) and returns when all are
    // recorded, the stop flag is set, or a write failed.
    SWorkOutcome Run(const std::vector<const SGridPoint*>& points, const SWorkOptions& options);

    // The points in the order they are run: the costliest first (more
    // frequent switch days, then more positions), grid order among equals.
    static std::vector<const SGridPoint*> LongestFirst(const std::vector<const SGridPoint*>& points);
    // The index file and both reports of a run into folder.
    static bool WriteRunFiles(const std::filesystem::path& folder,
                              const std::vector<SYieldItem>& series,
                              const std::string& holdingsReport, const std::string& fundsReport,
                              std::string& error);

private:
    terminal::CTerminalHost& m_host;
    CSweepJournal& m_journal;
    const analytics::SBenchmarkSeries& m_benchmark;
};

} // namespace terminal::sweep
