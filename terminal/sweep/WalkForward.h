// Walk-forward analysis of a grid: for each window, the combination that did
// best in sample (a sweep over the training stretch) is run on the stretch
// after it, which it was not chosen on; the out-of-sample stretches, chained,
// give one index of what choosing that way would have earned. Windows roll
// (a training stretch of fixed length moving on by the step) or are anchored
// (every training stretch starts at the grid's start date).
#pragma once

#include "index/YieldItem.h"
#include "terminal/command/CommandIo.h"
#include "terminal/sweep/SweepFigures.h"

#include <nlohmann/json.hpp>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace terminal {
class CTerminalHost;
}

namespace terminal::sweep {

struct SWalkForwardPlan {
    int32_t trainMonths = 36;
    int32_t testMonths = 12;
    int32_t stepMonths = 12;
    bool anchored = false;
};
// "train=3y,test=1y,step=1y" (y years, m months), optionally ",anchored";
// step defaults to test. False with error for anything else.
bool ParseWalkForwardPlan(const std::string& text, SWalkForwardPlan& plan, std::string& error);

// One window's stretches as trading days: the training runs read
// [trainBegin, testBegin] and the test run [testBegin, testEnd], each
// simulating up to the day before its last day (as every run stops the day
// before its calendar's last).
struct SWalkWindow {
    int32_t trainBegin = 0, testBegin = 0, testEnd = 0;
};

// The windows over a calendar (ascending trading days) from the first day on
// or after begin: each test stretch starts where the one before ended, the
// last one is cut at the calendar's last day. Empty when not even one
// window's training stretch fits.
std::vector<SWalkWindow> PlanWindows(const SWalkForwardPlan& plan, const std::vector<int32_t>& calendar,
                                     int32_t begin);

struct SWindowOutcome {
    SWalkWindow window;
    int64_t candidates = 0;        // valid combinations run in sample
    std::string chosenRunId;       // empty when no combination had the figure
    nlohmann::json chosenAxes;     // axis name -> value
    SRunFigures inSample, outOfSample;
    int32_t testDays = 0;
};

struct SWalkForwardResult {
    bool ok = false;
    std::string message;           // UTF-8: why it could not run
    std::string pick;              // the figure the choice is made by
    std::vector<SWindowOutcome> windows;
    // The test runs chained: each one's days from the value the one before
    // ended at, as a custom index from 1000.
    std::vector<SYieldItem> index;
    SRunFigures outOfSample;       // of the chained index
    SRunFigures inSampleMean;      // the windows' in-sample figures averaged
};

struct SWalkForwardOptions {
    unsigned workers = 1;
    const std::atomic<uint8_t>* stop = nullptr;
    // Each window's sweep goes to folder/window-NN (resumed when there).
    std::filesystem::path folder;
};

// Every window in turn, then chained (the three steps below).
SWalkForwardResult RunWalkForward(CTerminalHost& host, const nlohmann::json& grid,
                                  const SWalkForwardPlan& plan, const std::string& pick,
                                  const SWalkForwardOptions& options);

// The steps apart, so that the windows can run anywhere (each its own task
// on a cluster) and be chained in one place with the same result.

// The windows of the grid's walk-forward over the host's market; false with
// message when the grid or the plan leave none.
bool WalkForwardWindows(CTerminalHost& host, const nlohmann::json& grid, const SWalkForwardPlan& plan,
                        const std::string& pick, std::vector<SWalkWindow>& windows, std::string& message);

// A window's outcome and what chaining needs of its test run.
struct SWindowRun {
    SWindowOutcome outcome;          // testDays are set by the chaining
    std::vector<SYieldItem> series;  // the test run's days
    double fees = 0;                 // the test run's
    std::string testSettings;        // the test run's settings file; empty when none was chosen
};

// Window k of windows: its in-sample sweep (into options.folder/window-NN,
// resumed when there) and the best combination's test run; false with message.
bool RunWalkWindow(CTerminalHost& host, const nlohmann::json& grid, const std::vector<SWalkWindow>& windows,
                   std::size_t k, const std::string& pick, const SWalkForwardOptions& options,
                   SWindowRun& run, std::string& message);

// The windows' runs, in window order, chained into one index with its figures.
SWalkForwardResult ChainWindows(CTerminalHost& host, std::vector<SWindowRun> runs, const std::string& pick);

// A window's run as text (JSON; the series go as their records' bytes) and back.
std::string WindowRunText(const SWindowRun& run);
bool ReadWindowRun(const std::string& text, const std::string& seriesBytes, SWindowRun& run,
                   std::string& error);

// `sweep --walk-forward WINDOWS --grid FILE --out DIR [--pick METRIC] [--jobs N]`:
// prints the windows' table, writes DIR/walkforward.json and the chained
// index as DIR/WalkForward.dat. Exit codes of terminal/command/ExitCodes.h.
int RunWalkForwardCommand(CTerminalHost& host, const std::string& gridPath, const std::string& out,
                          const std::string& planText, const std::string& pick, unsigned jobs,
                          const std::atomic<uint8_t>* stop, const SCommandIo& io);

inline constexpr const char* kWalkForwardJson = "walkforward.json";
inline constexpr const char* kWalkForwardIndex = "WalkForward.dat";

// The result as JSON, and the windows as a text table (UTF-8).
nlohmann::ordered_json WalkForwardJson(const SWalkForwardResult& result);
std::string WalkForwardTable(const SWalkForwardResult& result);

} // namespace terminal::sweep
