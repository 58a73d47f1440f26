// RunSweep: the one way a grid is swept, whoever asks (the `sweep` command,
// a walk-forward window, Python): the grid's points (of one shard), the
// journal in the sweep's folder (what an earlier call finished is kept), the
// runs still to do on the workers, and the results table of every point.
// Writing results.csv/json stays with the caller, which decides when a table
// is worth keeping.
#pragma once

#include "terminal/sweep/SweepFigures.h"
#include "terminal/sweep/SweepGrid.h"
#include "terminal/sweep/SweepResults.h"
#include "terminal/sweep/SweepWorkers.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

namespace terminal {
class CTerminalHost;
}

namespace terminal::runner {
class CRunnerPool;
}

namespace terminal::sweep {

// What the sweep found before its workers start.
struct SSweepStart {
    std::size_t points = 0;  // of the shard
    int64_t runs = 0;        // valid points, each run id once
    int64_t before = 0;      // of those runs, recorded by an earlier call
    unsigned workers = 0;    // the threads that will run the rest
    int droppedLines = 0;    // torn journal lines dropped on opening
};

struct SSweepJob {
    int32_t shardIndex = 0, shardCount = 1;
    std::filesystem::path folder;          // the journal's (and --keep-runs' runs/)
    std::string sort = kDefaultSort;       // the table's order
    unsigned workers = 1;
    bool keepRuns = false;                 // each run's files into folder/runs/<run id>/
    const std::atomic<uint8_t>* stop = nullptr;
    runner::CRunnerPool* runners = nullptr; // warm runners to lend the workers; none: fresh ones
    // Called once on the calling thread when the journal has been read, just
    // before the workers start; returns the progress callback (called on the
    // calling thread with the runs this call has done), or none.
    std::function<std::function<void(int64_t)>(const SSweepStart&)> started;
};

struct SSweepOutcome {
    bool journalOpened = false;  // false: error says why, nothing ran
    std::string error;           // UTF-8: the journal's refusal or what stopped the work
    SSweepStart start;
    SWorkOutcome work;
    double seconds = 0;          // the workers' wall time
    SResultTable table;          // every point of the shard with what the journal holds
};

// Sweeps grid (expanded for job's shard) over the host's market.
SSweepOutcome RunSweep(CTerminalHost& host, const SGrid& grid, const SSweepJob& job);

} // namespace terminal::sweep
