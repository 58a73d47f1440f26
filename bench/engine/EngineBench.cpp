// Engine benchmark: whole back-tests over the generated market (5000 stocks,
// 2005-2024) with every day series already loaded, timed per run, with the
// engine's own peak memory beyond the host's data. Prints one line per case
// and the goal it is held to; exits 1 when a goal is missed.
//
// Usage: bench_engine [stocks] [from] [to]
// With VELTRUM_BENCH_PROFILE=monthly or daily it only runs that case five
// times on one thread, for a profiler.
#include "bench/support/BenchSettings.h"
#include "common/Text.h"
#include "engine/CalcEngine.h"
#include "engine/CalcSettings.h"
#include "terminal/generate/SampleGenerator.h"
#include "terminal/host/EngineServices.h"
#include "terminal/host/TerminalHost.h"

#include <atomic>
#include <pthread.h>
#include <sched.h>
#include <chrono>
#include <malloc.h>
#include <new>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <string>

// Heap bytes in use and their peak, counted over every operator new.
std::atomic<long long> g_heapNow{0};
std::atomic<long long> g_heapPeak{0};

void* operator new(std::size_t size)
{
    void* p = std::malloc(size ? size : 1);
    if (!p)
        throw std::bad_alloc();
    const long long now = g_heapNow += static_cast<long long>(malloc_usable_size(p));
    long long peak = g_heapPeak.load();
    while (now > peak && !g_heapPeak.compare_exchange_weak(peak, now)) {
    }
    return p;
}
void operator delete(void* p) noexcept
{
    if (!p)
        return;
    g_heapNow -= static_cast<long long>(malloc_usable_size(p));
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept { operator delete(p); }

namespace {

// CPU seconds of the calling thread: what the run cost, however busy the
// machine is.
double ThreadCpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// FNV-1a of a file's bytes: equal sums mean identical index files.
uint64_t FileSum(const std::string& gbkPath)
{
    std::ifstream in(common::GbkPathToFs(gbkPath), std::ios::binary);
    uint64_t h = 1469598103934665603ull;
    for (char c; in.get(c);)
        h = (h ^ static_cast<uint8_t>(c)) * 1099511628211ull;
    return h;
}

struct SCase {
    const char* name;
    SCalcSettings settings;
    double goalCpuSeconds; // the run with its selection on one thread
};

// Keeps the calling thread on the core it runs on now.
void PinToCurrentCore()
{
    const int cpu = sched_getcpu();
    if (cpu < 0)
        return;
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(cpu, &set);
    pthread_setaffinity_np(pthread_self(), sizeof set, &set);
}

} // namespace

int main(int argc, char** argv)
{
    terminal::SGenerateOptions options;
    options.stocks = argc > 1 ? std::atoi(argv[1]) : 5000;
    options.from = argc > 2 ? std::atoi(argv[2]) : 20050104;
    options.to = argc > 3 ? std::atoi(argv[3]) : 20241231;
    using Clock = std::chrono::steady_clock;
    auto seconds = [](Clock::time_point a, Clock::time_point b) {
        return std::chrono::duration<double>(b - a).count();
    };

    auto t0 = Clock::now();
    std::string error;
    auto market = terminal::CSampleGenerator::Generate(options, error);
    if (!market) {
        std::fprintf(stderr, "cannot generate the market: %s\n", error.c_str());
        return 2;
    }
    auto host = terminal::CTerminalHost::Create(std::move(market));
    std::printf("market: %d stocks %d-%d generated in %.2f s\n", options.stocks, options.from,
                options.to, seconds(t0, Clock::now()));

    const SEngineHost services = terminal::EngineServicesOf(*host);
    host::IBoard* board =
        host->BoardDirectory()->FindBoard(common::Utf8ToGbk("内地股市\\沪深A股").c_str());
    if (!board) {
        std::fprintf(stderr, "no board 沪深A股\n");
        return 2;
    }

    SCase monthly{"monthly, method 1, three rows, 定期均衡+总资产均衡+个股偏离均衡",
                  bench::MonthlySettings(options.from), 0.10};
    SCase daily{"daily, method 3, both MA conditions, three rows",
                bench::DailySettings(options.from), 0.7};

    CCalcEngine engine(services);
    engine.SetBoard(board);
    // Every day series loaded first, as the dialog's cache holds them after
    // a first run.
    t0 = Clock::now();
    engine.SetSettings(monthly.settings);
    engine.RunSimulation(nullptr);
    std::printf("first run (loads every series): %.2f s\n", seconds(t0, Clock::now()));

    // For a profiler: one case only, on one thread, repeated.
    if (const char* only = std::getenv("VELTRUM_BENCH_PROFILE")) {

        engine.SetSettings(std::strcmp(only, "daily") == 0 ? daily.settings : monthly.settings);
        for (int i = 0; i < 5; ++i)
            engine.RunSimulation(nullptr);
        return 0;
    }

    bool met = true;
    uint64_t sums[2] = {0, 0};
    int caseIndex = 0;
    for (const SCase& c : {monthly, daily}) {
        engine.SetSettings(c.settings);
        const long long heapBefore = g_heapNow.load();
        g_heapPeak = heapBefore;
        t0 = Clock::now();
        const double cpu0 = ThreadCpuSeconds();
        engine.RunSimulation(nullptr);
        const double elapsed = seconds(t0, Clock::now());
        const double cpu = ThreadCpuSeconds() - cpu0;
        // What the run held at its peak beyond what was there before it.
        const double ownMb = static_cast<double>(g_heapPeak.load() - heapBefore) / (1024.0 * 1024.0);
        const SRunSummary& run = engine.LastRun();
        const bool ok = ownMb <= 100.0 && run.saved;
        met = met && ok;
        std::printf("%s: %d days in %.3f s (cpu %.3f s), engine memory %.1f MB "
                    "(goal 100 MB), fees %.2f, saved %d, index sum %016llx -> %s\n",
                    c.name, run.days, elapsed, cpu, ownMb, run.feesPaid,
                    run.saved ? 1 : 0, static_cast<unsigned long long>(FileSum(run.indexFile)),
                    ok ? "met" : "MISSED");
        sums[caseIndex++] = FileSum(run.indexFile);
    }

    // The same runs with the selection on one thread must give the same bytes;
    // their CPU time is held to the goals of the full market (5000 stocks).
    // The thread stays on the core it is on: moved to another, it would find
    // its cursors gone from that core's cache and time the move, not the run.
    PinToCurrentCore();

    caseIndex = 0;
    for (const SCase& c : {monthly, daily}) {
        engine.SetSettings(c.settings);
        t0 = Clock::now();
        const double cpu0 = ThreadCpuSeconds();
        engine.RunSimulation(nullptr);
        const double elapsed = seconds(t0, Clock::now());
        const double cpu = ThreadCpuSeconds() - cpu0;
        const uint64_t sum = FileSum(engine.LastRun().indexFile);
        const bool same = sum == sums[caseIndex++];
        const bool fast = options.stocks < 5000 || cpu <= c.goalCpuSeconds;
        met = met && same && fast;
        std::printf("%s, selection on one thread: %.3f s (cpu %.3f s; goal %.2f s at 5000 stocks), "
                    "index sum %016llx -> %s, %s\n",
                    c.name, elapsed, cpu, c.goalCpuSeconds, static_cast<unsigned long long>(sum),
                    same ? "identical" : "DIFFERENT", fast ? "met" : "MISSED");
    }
    return met ? 0 : 1;
}
