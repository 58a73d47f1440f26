// The sweep binding. The run goes on the calling thread with the interpreter
// lock released; the workers' progress calls come back to it, and there it
// looks for Ctrl-C and sets the stop flag (the journal keeps finished runs).
#include "python/PySweep.h"

#include "python/PyMarket.h"
#include "terminal/backtest/HostSettingsResolver.h"
#include "terminal/sweep/SweepCommand.h"
#include "terminal/sweep/SweepGrid.h"
#include "terminal/sweep/SweepJournal.h"
#include "terminal/sweep/SweepPipeline.h"
#include "terminal/sweep/SweepProgress.h"
#include "terminal/sweep/SweepResults.h"
#include "terminal/sweep/WalkForward.h"

#include <pybind11/stl.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <thread>

namespace py = pybind11;

namespace pyveltrum {

namespace {

// Raised as veltrum.SettingsError by the Python layer.
class CGridError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

terminal::sweep::SGrid Expand(CPyMarket& market, const std::string& gridText,
                              int32_t shardIndex = 0, int32_t shardCount = 1)
{
    auto resolver = std::make_shared<terminal::backtest::CHostSettingsResolver>(market.Host());
    terminal::sweep::SGrid grid;
    {
        py::gil_scoped_release unlocked;
        grid = terminal::sweep::ExpandGridTextLazily(gridText, std::move(resolver), shardIndex,
                                                     shardCount);
    }
    if (!grid.ok)
        throw CGridError(grid.message);
    return grid;
}

// Points, runs (valid points, each run id once) of the grid.
py::tuple GridSize(CPyMarket& market, const std::string& gridText)
{
    const terminal::sweep::SGrid grid = Expand(market, gridText);
    const terminal::sweep::CSweepJournal none;
    const auto runs = terminal::sweep::RunsToDo(terminal::sweep::ShardPoints(grid, 0, 1), none);
    return py::make_tuple(grid.points.size(), runs.runs);
}

// Runs shard shardIndex of shardCount of the grid with jobs worker threads
// (0: every core), its journal in folder; returns the shard's results.json
// text. progress: None; True prints the sweep's progress line on the
// process's stderr; a callable is called on this thread as progress(done,
// runs) with the runs finished, those of an earlier call on the folder
// included (its exception stops the sweep and is raised).
std::string RunShard(CPyMarket& market, const std::string& gridText, int32_t shardIndex,
                     int32_t shardCount, unsigned jobs, const std::string& folder,
                     const std::string& sort, const py::object& progress)
{
    if (shardCount < 1 || shardIndex < 0 || shardIndex >= shardCount)
        throw py::value_error("the shard must be I of N with 0 <= I < N");
    if (!terminal::sweep::FindFigure(sort))
        throw py::value_error("unknown sort figure \"" + sort + "\"");
    const terminal::sweep::SGrid grid = Expand(market, gridText, shardIndex, shardCount);

    std::unique_ptr<terminal::sweep::CSweepProgress> bar;
    const bool callback = !progress.is_none() && PyCallable_Check(progress.ptr());
    const bool printed = !callback && PyObject_IsTrue(progress.ptr()) == 1;
    std::atomic<uint8_t> stop{0};
    bool interrupted = false;
    std::optional<py::error_already_set> failed;
    terminal::sweep::SSweepJob job;
    job.shardIndex = shardIndex;
    job.shardCount = shardCount;
    job.folder = folder;
    job.sort = sort;
    job.workers = jobs ? jobs : std::max(1u, std::thread::hardware_concurrency());
    job.stop = &stop;
    job.runners = &market.Runners();
    job.started = [&](const terminal::sweep::SSweepStart& start) {
        if (printed)
            bar = std::make_unique<terminal::sweep::CSweepProgress>(
                stderr, isatty(STDERR_FILENO) != 0, start.runs, start.before);
        return [&, start](int64_t done) {
            if (bar)
                bar->Update(done);
            if (interrupted)
                return;
            py::gil_scoped_acquire locked;
            if (PyErr_CheckSignals() != 0) {
                interrupted = true;
                stop = 1;
                return;
            }
            if (!callback || failed)
                return;
            try {
                progress(start.before + done, start.runs);
            } catch (py::error_already_set& error) {
                failed.emplace(std::move(error));
                stop = 1;
            }
        };
    };
    terminal::sweep::SSweepOutcome outcome;
    {
        py::gil_scoped_release unlocked;
        outcome = terminal::sweep::RunSweep(market.Host(), grid, job);
        if (bar)
            bar->Finish();
    }
    if (!outcome.journalOpened)
        throw std::runtime_error(outcome.error);
    if (interrupted)
        throw py::error_already_set();
    if (failed)
        throw std::move(*failed);
    if (!outcome.error.empty())
        throw std::runtime_error(outcome.error);
    return terminal::sweep::ResultsJsonText(outcome.table);
}

std::string ReadText(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The results.csv text of the shard folders (a results.json each) merged
// by `sweep merge` into out, sorted by sort; its complaints are raised.
std::string MergeShards(const std::vector<std::string>& shardFolders, const std::string& out,
                        const std::string& sort)
{
    std::vector<std::string> args = shardFolders;
    args.insert(args.end(), {"--out", out, "--sort", sort});
    struct SCloser {
        void operator()(std::FILE* file) const { std::fclose(file); }
    };
    const std::unique_ptr<std::FILE, SCloser> table(std::tmpfile()), complaints(std::tmpfile());
    if (!table || !complaints)
        throw std::runtime_error("cannot make a temporary file");
    int code = 0;
    {
        py::gil_scoped_release unlocked;
        code = terminal::sweep::RunSweepMerge(args, {table.get(), complaints.get(), false});
    }
    std::rewind(complaints.get());
    std::string message;
    for (int c; (c = std::fgetc(complaints.get())) != EOF;)
        message += static_cast<char>(c);
    if (code != terminal::kExitOk)
        throw std::runtime_error(message.empty() ? "the shards could not be merged" : message);
    return ReadText(std::filesystem::path(out) / terminal::sweep::kResultsCsv);
}

struct SWalkInput {
    terminal::sweep::SWalkForwardPlan plan;
    nlohmann::json grid;
};

SWalkInput ReadWalkInput(const std::string& gridText, const std::string& plan)
{
    SWalkInput input;
    std::string error;
    if (!terminal::sweep::ParseWalkForwardPlan(plan, input.plan, error))
        throw CGridError(error);
    input.grid = nlohmann::json::parse(gridText, nullptr, false);
    if (input.grid.is_discarded())
        throw CGridError("the grid is not valid JSON");
    return input;
}

py::bytes IndexBytes(const std::vector<SYieldItem>& index)
{
    return py::bytes(std::string(reinterpret_cast<const char*>(index.data()),
                                 index.size() * sizeof(SYieldItem)));
}

std::vector<terminal::sweep::SWalkWindow> Windows(CPyMarket& market, const SWalkInput& input,
                                                  const std::string& pick)
{
    std::vector<terminal::sweep::SWalkWindow> windows;
    std::string error;
    bool ok = false;
    {
        py::gil_scoped_release unlocked;
        ok = terminal::sweep::WalkForwardWindows(market.Host(), input.grid, input.plan, pick, windows,
                                                 error);
    }
    if (!ok)
        throw CGridError(error);
    return windows;
}

unsigned Workers(unsigned jobs)
{
    return jobs ? jobs : std::max(1u, std::thread::hardware_concurrency());
}

// The walk-forward of the grid: its JSON text and the chained index's
// records as bytes.
py::tuple WalkForward(CPyMarket& market, const std::string& gridText, const std::string& plan,
                      const std::string& pick, unsigned jobs, const std::string& folder)
{
    const SWalkInput input = ReadWalkInput(gridText, plan);
    terminal::sweep::SWalkForwardOptions options;
    options.workers = Workers(jobs);
    options.folder = folder;
    terminal::sweep::SWalkForwardResult result;
    {
        py::gil_scoped_release unlocked;
        result = terminal::sweep::RunWalkForward(market.Host(), input.grid, input.plan, pick, options);
    }
    if (!result.ok)
        throw CGridError(result.message);
    return py::make_tuple(terminal::sweep::WalkForwardJson(result).dump(), IndexBytes(result.index));
}

// How many windows the walk-forward of the grid has.
std::size_t WalkWindowCount(CPyMarket& market, const std::string& gridText, const std::string& plan,
                            const std::string& pick)
{
    return Windows(market, ReadWalkInput(gridText, plan), pick).size();
}

// Window k of the walk-forward (its sweep in folder/window-NN): the
// window's outcome as text and its test run's records as bytes, for
// walk_chain; what a cluster's task returns.
py::tuple WalkWindow(CPyMarket& market, const std::string& gridText, const std::string& plan,
                     const std::string& pick, std::size_t k, unsigned jobs, const std::string& folder)
{
    const SWalkInput input = ReadWalkInput(gridText, plan);
    const std::vector<terminal::sweep::SWalkWindow> windows = Windows(market, input, pick);
    terminal::sweep::SWalkForwardOptions options;
    options.workers = Workers(jobs);
    options.folder = folder;
    terminal::sweep::SWindowRun run;
    std::string error;
    bool ok = false;
    {
        py::gil_scoped_release unlocked;
        ok = terminal::sweep::RunWalkWindow(market.Host(), input.grid, windows, k, pick, options, run,
                                            error);
    }
    if (!ok)
        throw CGridError(error);
    return py::make_tuple(terminal::sweep::WindowRunText(run), IndexBytes(run.series));
}

// The windows' (text, bytes) of walk_window, in window order, chained: the
// same as walk_forward's result.
py::tuple WalkChain(CPyMarket& market, const std::vector<std::pair<std::string, py::bytes>>& parts,
                    const std::string& pick)
{
    std::vector<terminal::sweep::SWindowRun> runs(parts.size());
    for (std::size_t k = 0; k < parts.size(); ++k) {
        std::string error;
        if (!terminal::sweep::ReadWindowRun(parts[k].first, std::string(parts[k].second), runs[k],
                                            error))
            throw std::runtime_error("window " + std::to_string(k + 1) + ": " + error);
    }
    terminal::sweep::SWalkForwardResult result;
    {
        py::gil_scoped_release unlocked;
        result = terminal::sweep::ChainWindows(market.Host(), std::move(runs), pick);
    }
    if (!result.ok)
        throw CGridError(result.message);
    return py::make_tuple(terminal::sweep::WalkForwardJson(result).dump(), IndexBytes(result.index));
}

} // namespace

void BindSweep(py::module_& m)
{
    py::register_exception<CGridError>(m, "GridError");
    m.def("grid_size", &GridSize, py::arg("market"), py::arg("grid_text"));
    m.def("run_shard", &RunShard, py::arg("market"), py::arg("grid_text"),
          py::arg("shard_index"), py::arg("shard_count"), py::arg("jobs"), py::arg("folder"),
          py::arg("sort"), py::arg("progress"));
    m.def("merge_shards", &MergeShards, py::arg("shard_folders"), py::arg("out"),
          py::arg("sort"));
    m.def("walk_forward", &WalkForward, py::arg("market"), py::arg("grid_text"), py::arg("plan"),
          py::arg("pick"), py::arg("jobs"), py::arg("folder"));
    m.def("walk_window_count", &WalkWindowCount, py::arg("market"), py::arg("grid_text"),
          py::arg("plan"), py::arg("pick"));
    m.def("walk_window", &WalkWindow, py::arg("market"), py::arg("grid_text"), py::arg("plan"),
          py::arg("pick"), py::arg("window"), py::arg("jobs"), py::arg("folder"));
    m.def("walk_chain", &WalkChain, py::arg("market"), py::arg("windows"), py::arg("pick"));
    m.attr("default_sort") = terminal::sweep::kDefaultSort;
    py::list figures;
    for (const terminal::sweep::SFigureInfo& figure : terminal::sweep::Figures())
        figures.append(figure.name);
    m.attr("figure_names") = figures;
}

} // namespace pyveltrum
