// Sweep benchmark: the 100-run full-market grid (examples/sweep-full-market.json:
// 5000 stocks, 2005-2024, monthly, value selection only).
//  - The program's sweep on every core and on one, in rounds (7, or
//    VELTRUM_BENCH_ROUNDS): wall time, runs per second, parallel efficiency
//    (one-core time / (cores x all-core time)) and, in the same round, the
//    machine's own ceilings for that shape: the same number of tasks of pure
//    arithmetic, and of summing a buffer larger than the caches (memory
//    bandwidth), each as long as a run. Goal: the efficiency's median ratio
//    to the arithmetic ceiling >= 0.95. Peak resident memory with one and
//    with every worker against a process that only loaded the market (goal:
//    at most 20 MB more per worker).
//  - Peak memory of sweeps of 1,000 and 10,000 runs over a short market side
//    by side (goal: flat in the number of runs).
//  - In this process: the sweep's time on one worker against the engine's own
//    time for the same runs (the simulations alone, series kept in memory):
//    the overhead per run, goal under 5 %.
// The market is generated once into the build's cache folder (shared with
// bench_store). Prints one line per figure; exits 1 when a goal is missed.
//
// Usage: bench_sweep [market.db [--in-process]] | bench_sweep --memory (that figure alone)
#include "analytics/RunReader.h"
#include "common/Text.h"
#include "engine/CalcEngine.h"
#include "terminal/backtest/HostSettingsResolver.h"
#include "terminal/host/EngineServices.h"
#include "terminal/host/TerminalHost.h"
#include "terminal/runner/InProcessRunner.h"
#include "terminal/store/MarketStore.h"
#include "terminal/sweep/SweepGrid.h"
#include "terminal/sweep/SweepJournal.h"
#include "terminal/sweep/SweepWorkers.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
// Inside the terminal's namespace the runner, sweep and backtest names resolve.
using namespace terminal;

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since)
{
    return std::chrono::duration<double>(Clock::now() - since).count();
}

// CPU seconds of this process: what the runs cost, however busy the machine.
double ProcessCpuSeconds()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}

std::string ReadBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

struct SChild {
    int status = -1;
    double wall = 0;     // seconds, fork to exit
    double peakMb = 0;   // peak resident memory
    std::string err;     // its stderr
};

// Runs the program with args, stdout to /dev/null, stderr captured.
SChild RunProgram(const std::vector<std::string>& args, const fs::path& errFile)
{
    SChild child;
    std::fflush(stdout); // or the child's freopen prints it again
    const auto started = Clock::now();
    const pid_t pid = ::fork();
    if (pid == 0) {
        std::freopen("/dev/null", "w", stdout);
        std::freopen(errFile.c_str(), "w", stderr);
        std::vector<char*> argv;
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    rusage usage{};
    ::wait4(pid, &child.status, 0, &usage);
    child.wall = Seconds(started);
    child.peakMb = static_cast<double>(usage.ru_maxrss) / 1024.0;
    child.err = ReadBytes(errFile);
    return child;
}

// The sweep's own time from its "sweep: N runs in X s" line.
double SweepSeconds(const std::string& err)
{
    const std::size_t at = err.find(" runs in ");
    return at == std::string::npos ? -1.0 : std::atof(err.c_str() + at + 9);
}

// The parallel efficiency of tasks copies of task taken from one queue by
// every core against one: one-core time / (cores x all-core time).
double QueueEfficiency(unsigned cores, int tasks, const std::function<void()>& task)
{
    auto run = [&](unsigned workers) {
        std::atomic<int> next{0};
        const auto started = Clock::now();
        std::vector<std::thread> threads;
        for (unsigned w = 0; w < workers; ++w)
            threads.emplace_back([&] {
                while (next.fetch_add(1) < tasks)
                    task();
            });
        for (std::thread& t : threads)
            t.join();
        return Seconds(started);
    };
    const double one = run(1), all = run(cores);
    return one / (cores * all);
}

// The machine's own ceiling for work of the sweep's shape: tasks of pure
// arithmetic (no memory traffic), each about as long as a run (taskSeconds on
// one core), taken from one queue by every core and by one. What the cores
// of a shared virtual machine give any such work bounds the sweep's figure.
double ArithmeticEfficiency(unsigned cores, int tasks, double taskSeconds)
{
    // Calibrated on this core: iterations per second of the loop below.
    auto spin = [](uint64_t n) {
        volatile uint64_t x = 0;
        for (uint64_t i = 0; i < n; ++i)
            x = x + i * i;
    };
    const auto t0 = Clock::now();
    spin(20000000);
    const double perSecond = 20000000 / std::max(Seconds(t0), 1e-6);
    const auto iterations = static_cast<uint64_t>(perSecond * taskSeconds);
    return QueueEfficiency(cores, tasks, [&] { spin(iterations); });
}

// The machine's memory-bandwidth ceiling for the same shape: each task sums
// one buffer far larger than any cache (shared by every worker, so the
// memory it takes does not grow with them) as many times as fills
// taskSeconds on one core; the runs sit between the two ceilings.
double BandwidthEfficiency(unsigned cores, int tasks, double taskSeconds)
{
    constexpr std::size_t kWords = (256u << 20) / sizeof(uint64_t);
    std::vector<uint64_t> buffer(kWords, 1);
    auto pass = [&](std::size_t words) {
        uint64_t sum = 0;
        for (std::size_t i = 0; i < words; ++i)
            sum += buffer[i];
        volatile uint64_t keep = sum;
        (void)keep;
    };
    pass(kWords); // every page touched before the clock starts
    const auto t0 = Clock::now();
    pass(kWords);
    const double perSecond = static_cast<double>(kWords) / std::max(Seconds(t0), 1e-6);
    const auto words = static_cast<uint64_t>(perSecond * taskSeconds);
    return QueueEfficiency(cores, tasks, [&] {
        for (uint64_t left = words; left > 0;) {
            const std::size_t now = static_cast<std::size_t>(std::min<uint64_t>(left, kWords));
            pass(now);
            left -= now;
        }
    });
}

// The cores this process may run on (taskset narrows them), not every core
// of the machine.
unsigned UsableCores()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) == 0)
        return std::max(1, CPU_COUNT(&set));
    return std::max(1u, std::thread::hardware_concurrency());
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n == 0 ? 0.0 : n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// A grid of runs runs of the example grid's settings over a short market:
// one axis of as many capitals, so that every point is a run of its own.
void WriteCapitalGrid(const fs::path& example, int runs, const fs::path& out)
{
    nlohmann::ordered_json grid = nlohmann::ordered_json::parse(ReadBytes(example));
    grid.erase("axes");
    grid["beginDate"] = 20220104;
    grid["positionCount"] = 5;
    for (auto& indicator : grid["valueIndicators"])
        indicator.erase("topCount");
    grid["valueIndicators"][0]["topCount"] = 20;
    nlohmann::ordered_json capitals = nlohmann::ordered_json::array();
    for (int i = 0; i < runs; ++i)
        capitals.push_back(100 + i);
    grid["axes"]["totalCapitalWan"] = capitals;
    std::ofstream(out, std::ios::binary) << grid.dump();
}

// Peak memory of whole sweeps of 1,000 and 10,000 runs on a short market (50
// stocks, 2022-2023) side by side: the grid's points keep no settings and the
// rows are streamed, so the second should be close to the first. False when
// a sweep failed or 10,000 runs take more than 1.5 times the memory.
bool FlatMemory(const std::string& program, const std::string& module, const fs::path& example,
                const fs::path& work, unsigned cores)
{
    const fs::path market = fs::path(VELTRUM_BENCH_CACHE) / "short-50-2022-2023.db";
    std::error_code ec;
    if (!fs::exists(market, ec)) {
        fs::create_directories(market.parent_path(), ec);
        const SChild made = RunProgram({program, "--home", work.string(), "generate", "--stocks",
                                        "50", "--from", "20220104", "--to", "20231229", "--out",
                                        market.string()},
                                       work / "generate-short.err");
        if (made.status != 0) {
            std::fprintf(stderr, "cannot generate the short market: %s\n", made.err.c_str());
            return false;
        }
    }
    double peak[2] = {0, 0};
    const int runs[2] = {1000, 10000};
    for (int k = 0; k < 2; ++k) {
        const fs::path grid = work / ("capitals-" + std::to_string(runs[k]) + ".json");
        WriteCapitalGrid(example, runs[k], grid);
        const SChild swept = RunProgram(
            {program, "--home", work.string(), "--market", market.string(), "--plugin", module,
             "--headless", "sweep", "--grid", grid.string(), "--out",
             (work / ("flat-" + std::to_string(runs[k]))).string(), "--jobs", std::to_string(cores)},
            work / "flat.err");
        if (swept.status != 0 || swept.err.find(std::to_string(runs[k]) + " runs in") == std::string::npos) {
            std::fprintf(stderr, "the %d-run sweep failed:\n%s", runs[k], swept.err.c_str());
            return false;
        }
        peak[k] = swept.peakMb;
        std::printf("short market, %d runs on %u workers: %.2f s, peak memory %.1f MB\n", runs[k],
                    cores, SweepSeconds(swept.err), swept.peakMb);
    }
    const bool flat = peak[1] <= 1.5 * peak[0];
    std::printf("peak memory, 1,000 runs %.1f MB against 10,000 runs %.1f MB: %.2fx for 10x the runs "
                "(goal: flat, at most 1.5x) -> %s\n",
                peak[0], peak[1], peak[1] / peak[0], flat ? "met" : "MISSED");
    return flat;
}

} // namespace

int main(int argc, char** argv)
{
    const bool memoryOnly = argc > 1 && std::string(argv[1]) == "--memory";
    if (memoryOnly) {
        const fs::path work = fs::temp_directory_path() / ("bench-sweep-" + std::to_string(::getpid()));
        fs::create_directories(work);
        const bool flat = FlatMemory(VELTRUM_TERMINAL_PATH, VELTRUM_MODULE_PATH,
                                     fs::path(VELTRUM_SOURCE_DIR) / "examples" / "sweep-full-market.json",
                                     work, UsableCores());
        std::error_code ec;
        fs::remove_all(work, ec);
        return flat ? 0 : 1;
    }
    const fs::path market = argc > 1 ? fs::path(argv[1])
                                     : fs::path(VELTRUM_BENCH_CACHE) / "full-5000-2005-2024.db";
    const std::string program = VELTRUM_TERMINAL_PATH;
    const std::string module = VELTRUM_MODULE_PATH;
    const fs::path grid = fs::path(VELTRUM_SOURCE_DIR) / "examples" / "sweep-full-market.json";
    const fs::path work = fs::temp_directory_path() / ("bench-sweep-" + std::to_string(::getpid()));
    fs::create_directories(work);
    const unsigned cores = UsableCores();

    std::error_code ec;
    if (!fs::exists(market, ec)) {
        std::printf("generating the full market into %s ...\n", market.string().c_str());
        std::fflush(stdout);
        fs::create_directories(market.parent_path(), ec);
        const SChild made = RunProgram({program, "--home", work.string(), "generate", "--stocks",
                                        "5000", "--from", "20050104", "--to", "20241231",
                                        "--out", market.string()},
                                       work / "generate.err");
        if (made.status != 0) {
            std::fprintf(stderr, "cannot generate the market: %s\n", made.err.c_str());
            return 2;
        }
    }
    double load = 0;
    if (FILE* f = std::fopen("/proc/loadavg", "r")) {
        if (std::fscanf(f, "%lf", &load) != 1)
            load = 0;
        std::fclose(f);
    }
    std::printf("market: %s; grid: %s; %u cores, load average %.1f at the start\n",
                market.string().c_str(), grid.string().c_str(), cores, load);

    // The program on every core, on one, and loading the market alone
    // (skipped with --in-process: only this process's figures).
    const bool inProcessOnly = argc > 2 && std::string(argv[2]) == "--in-process";
    auto sweepArgs = [&](const std::string& out, unsigned jobs) {
        return std::vector<std::string>{program, "--home", work.string(), "--market",
                                        market.string(), "--plugin", module, "--headless",
                                        "sweep", "--grid", grid.string(), "--out",
                                        (work / out).string(), "--jobs", std::to_string(jobs)};
    };
    bool met = true;
    if (!inProcessOnly) {
        std::vector<std::string> dryArgs = sweepArgs("dry", 1);
        dryArgs.push_back("--dry-run");
        const SChild dry = RunProgram(dryArgs, work / "dry.err");
        // Rounds of the sweep on every core and on one, each beside the
        // machine's ceilings measured right after it: on a shared machine
        // the load moves, and the ratio of one round is judged against the
        // ceiling of that round. Folders of their own, or a round resumes.
        const char* roundsText = std::getenv("VELTRUM_BENCH_ROUNDS");
        const int rounds = std::max(1, roundsText ? std::atoi(roundsText) : 7);
        std::vector<double> efficiencies, ceilings, bandwidths, ratios;
        SChild all, one;
        bool identical = true;
        for (int r = 0; r < rounds; ++r) {
            const std::string tag = std::to_string(r);
            all = RunProgram(sweepArgs("all-" + tag, cores), work / "all.err");
            one = RunProgram(sweepArgs("one-" + tag, 1), work / "one.err");
            if (dry.status != 0 || all.status != 0 || one.status != 0) {
                std::fprintf(stderr, "a sweep failed:\n%s%s%s", dry.err.c_str(), all.err.c_str(),
                             one.err.c_str());
                return 2;
            }
            const double tAll = SweepSeconds(all.err), tOne = SweepSeconds(one.err);
            const double efficiency = tOne / (cores * tAll);
            const double ceiling = ArithmeticEfficiency(cores, 100, tOne / 100.0);
            const double bandwidth = BandwidthEfficiency(cores, 100, tOne / 100.0);
            efficiencies.push_back(efficiency);
            ceilings.push_back(ceiling);
            bandwidths.push_back(bandwidth);
            ratios.push_back(efficiency / ceiling);
            identical = identical && ReadBytes(work / ("all-" + tag) / "results.csv") ==
                                         ReadBytes(work / ("one-" + tag) / "results.csv");
            std::printf("round %d: all %u cores 100 runs in %.2f s (%.1f runs/s), 1 core %.2f s: "
                        "efficiency %.2f; ceilings: arithmetic %.2f, memory bandwidth %.2f; "
                        "efficiency / arithmetic ceiling %.2f\n",
                        r + 1, cores, tAll, 100.0 / tAll, tOne, efficiency, ceiling, bandwidth,
                        efficiency / ceiling);
            std::fflush(stdout);
        }
        const double ratio = Median(ratios);
        std::printf("median of %d rounds: parallel efficiency %.2f (%.2f-%.2f), arithmetic ceiling %.2f "
                    "(%.2f-%.2f), memory-bandwidth ceiling %.2f (%.2f-%.2f)\n",
                    rounds, Median(efficiencies),
                    *std::min_element(efficiencies.begin(), efficiencies.end()),
                    *std::max_element(efficiencies.begin(), efficiencies.end()), Median(ceilings),
                    *std::min_element(ceilings.begin(), ceilings.end()),
                    *std::max_element(ceilings.begin(), ceilings.end()), Median(bandwidths),
                    *std::min_element(bandwidths.begin(), bandwidths.end()),
                    *std::max_element(bandwidths.begin(), bandwidths.end()));
        std::printf("efficiency against the arithmetic ceiling: median %.3f (%.2f-%.2f) of %d rounds "
                    "(goal 0.95%s) -> %s\n",
                    ratio, *std::min_element(ratios.begin(), ratios.end()),
                    *std::max_element(ratios.begin(), ratios.end()), rounds,
                    rounds < 7 ? ", judged on 7 rounds or more" : "",
                    ratio >= 0.95 && rounds >= 7 ? "met" : "MISSED");
        met = met && ratio >= 0.95 && rounds >= 7;
        const double perWorkerMb = cores > 1 ? (all.peakMb - one.peakMb) / (cores - 1) : 0.0;
        std::printf("peak memory: market loaded alone %.0f MB, 1 worker %.0f MB, %u workers %.0f MB: "
                    "%.1f MB per worker beyond the first (goal 20 MB) -> %s\n",
                    dry.peakMb, one.peakMb, cores, all.peakMb, perWorkerMb,
                    perWorkerMb <= 20.0 ? "met" : "MISSED");
        met = met && perWorkerMb <= 20.0;
        std::printf("results.csv of 1 and %u workers, every round: %s\n", cores,
                    identical ? "identical" : "DIFFERENT");
        met = met && identical;
        met = FlatMemory(program, module, grid, work, cores) && met;
    }

    // In this process: the engine's own time against the sweep's.
    auto store = std::make_unique<terminal::CMarket>();
    std::string error;
    if (!terminal::CMarketStore::Load(market, *store, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 2;
    }
    terminal::STerminalOptions options;
    options.homeDir = (work / "home").string();
    auto host = terminal::CTerminalHost::Create(std::move(store), options);
    terminal::backtest::CHostSettingsResolver resolver(*host);
    const sweep::SGrid expanded = sweep::ExpandGridFile(grid.string(), resolver);
    if (!expanded.ok) {
        std::fprintf(stderr, "%s\n", expanded.message.c_str());
        return 2;
    }
    std::vector<const sweep::SGridPoint*> points;
    for (const sweep::SGridPoint& p : expanded.points)
        points.push_back(&p);

    CCalcEngine engine(terminal::EngineServicesOf(*host));
    std::vector<SYieldItem> series;
    SRunOutputs outputs;
    outputs.writeIndexFile = false;
    outputs.series = &series;
    engine.SetOutputs(outputs);
    host::IBoard* board = host->BoardDirectory()->FindBoard(points.front()->run->boardPath.c_str());
    engine.SetBoard(board);
    engine.SetSettings(points.front()->run->settings);
    engine.RunSimulation(nullptr); // every series the runs read loaded once

    sweep::CSweepJournal journal;
    if (!journal.Open(work / "overhead", sweep::MarketIdentity(host->Market()), error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 2;
    }
    const analytics::SBenchmarkSeries benchmark =
        analytics::BenchmarkFromGoods(host->FindGoods(analytics::kDefaultBenchmarkCode));
    sweep::CSweepWorkers workers(*host, journal, benchmark);
    sweep::SWorkOptions work1;
    work1.workers = 1;
    // The engine alone on half the runs before the sweep and on the other
    // half after it, so that a steady change in the machine's load falls on
    // both alike. The sweep's worker starts with an engine of its own, as
    // every worker of a sweep does.
    double tEngine = 0, cpuEngine = 0;
    auto engineRuns = [&](std::size_t begin, std::size_t end) {
        const auto started = Clock::now();
        const double cpu0 = ProcessCpuSeconds();
        for (std::size_t i = begin; i < end; ++i) {
            engine.SetSettings(points[i]->run->settings);
            engine.RunSimulation(nullptr);
        }
        tEngine += Seconds(started);
        cpuEngine += ProcessCpuSeconds() - cpu0;
    };
    engineRuns(0, points.size() / 2);
    const auto sweepStarted = Clock::now();
    const double sweepCpu0 = ProcessCpuSeconds();
    const int64_t swept = workers.Run(points, work1).done;
    const double tSweep = Seconds(sweepStarted);
    const double cpuSweep = ProcessCpuSeconds() - sweepCpu0;
    engineRuns(points.size() / 2, points.size());
    const bool allSwept = swept == static_cast<int64_t>(points.size());
    const double runs = static_cast<double>(points.size());
    // Judged on CPU time: wall time on a shared machine moves by more than 5 %.
    const double overhead = cpuSweep / cpuEngine - 1.0;
    std::printf("one worker in process: engine alone %.3f s per run (cpu %.3f s), sweep %.3f s "
                "per run (cpu %.3f s; runner, figures, journal): overhead %.1f %% of cpu, "
                "%.1f %% of wall (goal 5 %%) -> %s\n",
                tEngine / runs, cpuEngine / runs, tSweep / runs, cpuSweep / runs,
                overhead * 100.0, (tSweep / tEngine - 1.0) * 100.0,
                overhead < 0.05 && allSwept ? "met" : "MISSED");
    met = met && overhead < 0.05 && allSwept;

    // The CPU each run costs with every worker against one: on a machine
    // that others share, wall time says more about them than about us, but
    // a run that waits on memory or on another worker's cache lines costs
    // more CPU when many run at once.
    sweep::CSweepJournal allJournal;
    if (!allJournal.Open(work / "cpu-all", sweep::MarketIdentity(host->Market()), error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 2;
    }
    sweep::SWorkOptions workAll;
    workAll.workers = cores;
    const double cpu0 = ProcessCpuSeconds();
    const auto started = Clock::now();
    sweep::CSweepWorkers(*host, allJournal, benchmark).Run(points, workAll);
    const double cpuAll = (ProcessCpuSeconds() - cpu0) / runs;
    const double wallAll = Seconds(started);
    std::printf("in process, %u workers: %.2f s, cpu %.3f s per run against %.3f s with one "
                "worker: cpu efficiency %.2f\n",
                cores, wallAll, cpuAll, cpuSweep / runs, (cpuSweep / runs) / cpuAll);

    fs::remove_all(work, ec);
    return met ? 0 : 1;
}
