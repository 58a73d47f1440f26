// Engine benchmark: whole back-tests over the generated market (5000 stocks,
// 2005-2024) with every day series already loaded, timed per run, with the
// engine's own peak memory beyond the host's data; the market panels' build
// time apart; and, beside the monthly run, a plain selection loop over the
// panel's own arrays (panel built beforehand) that must give the engine's
// target lists. Prints one line per figure and the goal it is held to;
// exits 1 when a goal is missed.
//
// Usage: bench_engine [stocks] [from] [to]
// With VELTRUM_BENCH_PROFILE=monthly or daily it only runs that case twenty
// times on one thread, for a profiler.
#include "bench/support/BenchSettings.h"
#include "common/Text.h"
#include "engine/CalcEngine.h"
#include "engine/CalcSettings.h"
#include "terminal/generate/SampleGenerator.h"
#include "terminal/host/EngineServices.h"
#include "terminal/host/MarketPanelService.h"
#include "terminal/host/TerminalHost.h"

#include <algorithm>
#include <vector>

#include <atomic>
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

// CPU seconds of the process, any thread of the host's too: what the run
// cost, however busy the machine is.
double CpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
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
    double goalCpuSeconds; // the run on one thread
};

// The regular switch days of settings over the calendar, as a run finds
// them, with their calendar places.
std::vector<int32_t> SwitchDays(host::IKlineChain* calendar, const SCalcSettings& settings,
                                std::vector<int32_t>& places)
{
    std::vector<int32_t> days;
    int32_t last = 0;
    const int32_t start = std::max(calendar->IndexOfDate(settings.beginDate), 0);
    for (int32_t i = start; i < calendar->GetCount() - 1; ++i) {
        const int32_t day = calendar->GetDate(i);
        if (!CCalcEngine::IsSamePeriod(settings.beginDate, last, day, calendar,
                                       settings.condition.switchPeriod,
                                       settings.condition.customSwitchDays)) {
            days.push_back(day);
            places.push_back(i);
            last = day;
        }
    }
    return days;
}

// The rows the engine asks the panel for at a time.
constexpr std::size_t kEngineBlockDays = 1024;

// A board's goods, their series and delisting dates.
struct SBoard {
    std::vector<host::IGoodsInfo*> goods;
    std::vector<host::IKlineChain*> series;
    std::vector<uint32_t> delist;
};

SBoard BoardOf(host::IBoard* board)
{
    SBoard out;
    host::IGoodsInfo** list = nullptr;
    const int32_t count = board->GetGoodsList(0, &list);
    out.goods.assign(list, list + count);
    board->ReleaseGoodsList(list);
    for (host::IGoodsInfo* g : out.goods) {
        out.series.push_back(g->GetDayKline(0, -1));
        out.delist.push_back(static_cast<uint32_t>(g->GetDelistDate()));
    }
    return out;
}

// The panel of days over the board in blocks of the engine's size, each made
// anew by a service of its own (nothing kept from before); only the last
// block is kept.
std::shared_ptr<const host::SMarketPanel> BuildPanel(const SBoard& board,
                                                     const std::vector<int32_t>& days,
                                                     const std::vector<int32_t>& places,
                                                     const std::vector<int32_t>& fields,
                                                     std::size_t blockDays)
{
    terminal::CMarketPanelService service(0);
    std::shared_ptr<const host::SMarketPanel> panel;
    for (std::size_t first = 0; first < days.size(); first += blockDays) {
        const std::size_t end = std::min(first + blockDays, days.size());
        host::SPanelRequest request;
        request.days = days.data() + first;
        request.places = places.data() + first;
        request.dayCount = end - first;
        request.goods = board.goods.data();
        request.series = board.series.data();
        request.goodsCount = board.goods.size();
        request.fields = fields.data();
        request.fieldCount = static_cast<int32_t>(fields.size());
        std::size_t notRising = 0;
        panel.reset();
        panel = service.Panel(request, notRising);
    }
    return panel;
}

// The plain selection of method 1 over one panel row: the listed goods with
// a bar and every value in its row's range, ranked row after row (ties by
// the rows before, then board order), each row cut to its count.
std::vector<uint32_t> PlainSelect(const std::shared_ptr<const host::SMarketPanel>& panel,
                                  std::size_t row, uint32_t day, const std::vector<uint32_t>& delist,
                                  const SCalcCondition& condition, host::CPanelRow& cells,
                                  std::vector<uint32_t>& kept)
{
    const int32_t rows = condition.valueIndicatorCount;
    cells.Seek(panel, row);
    const float* values[kMaxValueIndicators] = {};
    for (int32_t k = 0; k < rows; ++k)
        values[k] = cells.Values(k);
    kept.clear();
    for (uint32_t g = 0; g < panel->goodsCount; ++g) {
        if (delist[g] <= day || !cells.HasBar(g))
            continue;
        bool in = true;
        for (int32_t k = 0; k < rows; ++k) {
            const SValueIndicatorItem& item = condition.valueIndicators[k];
            in = in && item.lowBound <= values[k][g] && values[k][g] <= item.highBound;
        }
        if (in)
            kept.push_back(g);
    }
    for (int32_t k = 0; k < rows; ++k) {
        auto better = [&](uint32_t a, uint32_t b) {
            for (int32_t j = k; j >= 0; --j) {
                const float x = values[j][a] + 0.0f, y = values[j][b] + 0.0f;
                if (x != y)
                    return condition.valueIndicators[j].ascending == 1 ? x < y : x > y;
            }
            return a < b;
        };
        const auto top = static_cast<std::size_t>(condition.valueIndicators[k].topCount);
        if (kept.size() > top) {
            std::nth_element(kept.begin(), kept.begin() + static_cast<std::ptrdiff_t>(top), kept.end(), better);
            kept.resize(top);
        }
        if (k == rows - 1)
            std::sort(kept.begin(), kept.end(), better);
    }
    return kept;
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
                bench::DailySettings(options.from), 0.2};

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
        for (int i = 0; i < 20; ++i)
            engine.RunSimulation(nullptr);
        return 0;
    }

    // The panels apart: built from nothing, in the engine's blocks.
    const SBoard boardGoods = BoardOf(board);
    host::IKlineChain* calendar = services.goodsDirectory->FindGoods("SHHQ000001")->GetDayKline(0, -1);
    std::vector<int32_t> fields;
    for (int32_t k = 0; k < monthly.settings.condition.valueIndicatorCount; ++k)
        fields.push_back(monthly.settings.condition.valueIndicators[k].indicatorId);
    std::vector<int32_t> monthlyPlaces, dailyPlaces;
    const std::vector<int32_t> monthlyDays = SwitchDays(calendar, monthly.settings, monthlyPlaces);
    const std::vector<int32_t> dailyDays = SwitchDays(calendar, daily.settings, dailyPlaces);
    std::shared_ptr<const host::SMarketPanel> monthlyPanel;
    std::shared_ptr<const host::SMarketPanel> dailyBlock;
    double monthlyBuild = 1e9, dailyBuild = 1e9, monthlyCpu = 1e9, dailyCpu = 1e9;
    for (int i = 0; i < 3; ++i) {
        t0 = Clock::now();
        double cpu0 = CpuSeconds();
        monthlyPanel = BuildPanel(boardGoods, monthlyDays, monthlyPlaces, fields, monthlyDays.size());
        monthlyBuild = std::min(monthlyBuild, seconds(t0, Clock::now()));
        monthlyCpu = std::min(monthlyCpu, CpuSeconds() - cpu0);
        t0 = Clock::now();
        cpu0 = CpuSeconds();
        dailyBlock = BuildPanel(boardGoods, dailyDays, dailyPlaces, fields, kEngineBlockDays);
        dailyBuild = std::min(dailyBuild, seconds(t0, Clock::now()));
        dailyCpu = std::min(dailyCpu, CpuSeconds() - cpu0);
    }
    std::printf("panel build monthly: %zu rows x %zu goods in %.3f s (cpu %.3f s), %zu changes, %.1f MB\n",
                monthlyDays.size(), boardGoods.goods.size(), monthlyBuild, monthlyCpu,
                monthlyPanel->ChangeCount(), static_cast<double>(monthlyPanel->Bytes()) / (1024.0 * 1024.0));
    std::printf("panel build daily: %zu rows x %zu goods in %.3f s (cpu %.3f s; blocks of %zu rows, "
                "the last %zu rows: %zu changes, %.1f MB)\n",
                dailyDays.size(), boardGoods.goods.size(), dailyBuild, dailyCpu, kEngineBlockDays,
                dailyBlock->Rows(), dailyBlock->ChangeCount(),
                static_cast<double>(dailyBlock->Bytes()) / (1024.0 * 1024.0));

    // The plain loop over the monthly panel, and the engine's own target
    // lists on the same days, which it must give.
    std::vector<std::vector<uint32_t>> plainTargets(monthlyDays.size());
    std::vector<uint32_t> scratch;
    double plainSeconds = 1e9;
    for (int i = 0; i < 5; ++i) {
        host::CPanelRow cells; // the rows read one after another, as a run reads them
        t0 = Clock::now();
        for (std::size_t row = 0; row < monthlyDays.size(); ++row)
            plainTargets[row] = PlainSelect(monthlyPanel, row, static_cast<uint32_t>(monthlyDays[row]),
                                            boardGoods.delist, monthly.settings.condition, cells, scratch);
        plainSeconds = std::min(plainSeconds, seconds(t0, Clock::now()));
    }
    bool sameTargets = true;
    {
        CCalcEngine selector(services);
        selector.SetBoard(board);
        selector.LoadBoardGoods();
        for (std::size_t row = 0; row < monthlyDays.size(); ++row) {
            CCalcEngine::HoldList out;
            selector.SelectStocks(monthlyDays[row], monthly.settings.condition, selector.BoardGoods(), out);
            std::vector<uint32_t> got;
            for (const SHoldItem& h : out)
                got.push_back(static_cast<uint32_t>(
                    std::find(boardGoods.goods.begin(), boardGoods.goods.end(), h.goods) - boardGoods.goods.begin()));
            sameTargets = sameTargets && got == plainTargets[row];
        }
    }
    std::printf("plain selection loop, monthly method 1: %zu days in %.4f s, target lists %s\n",
                monthlyDays.size(), plainSeconds, sameTargets ? "identical" : "DIFFERENT");

    // Each case three times on this thread; the fastest run counts, and
    // every run must give the same bytes.
    bool met = true;
    double engineSeconds[2] = {0, 0};
    int caseIndex = 0;
    for (const SCase& c : {monthly, daily}) {
        engine.SetSettings(c.settings);
        double best = 1e9, bestCpu = 1e9, firstCpu = 0, ownMb = 0;
        uint64_t sum = 0;
        bool same = true;
        for (int i = 0; i < 3; ++i) {
            const long long heapBefore = g_heapNow.load();
            g_heapPeak = heapBefore;
            t0 = Clock::now();
            const double cpu0 = CpuSeconds();
            engine.RunSimulation(nullptr);
            best = std::min(best, seconds(t0, Clock::now()));
            const double cpu = CpuSeconds() - cpu0;
            bestCpu = std::min(bestCpu, cpu);
            // The first run of a case makes the panels it needs (none of
            // them kept yet); later ones find them kept, as a sweep does.
            if (i == 0)
                firstCpu = cpu;
            // What the run held at its peak beyond what was there before it.
            ownMb = std::max(ownMb, static_cast<double>(g_heapPeak.load() - heapBefore) / (1024.0 * 1024.0));
            const uint64_t now = FileSum(engine.LastRun().indexFile);
            same = same && (i == 0 || now == sum) && engine.LastRun().saved;
            sum = now;
        }
        engineSeconds[caseIndex++] = bestCpu;
        const bool ok = ownMb <= 50.0 && same && (options.stocks < 5000 || bestCpu <= c.goalCpuSeconds);
        met = met && ok;
        const SRunSummary& run = engine.LastRun();
        std::printf("%s: %d days in %.3f s (cpu %.3f s; goal %.2f s at 5000 stocks; the first run, making "
                    "its panels, cpu %.3f s), engine memory %.1f MB (goal 50 MB), fees %.2f, index sum %016llx, "
                    "runs %s -> %s\n",
                    c.name, run.days, best, bestCpu, c.goalCpuSeconds, firstCpu, ownMb, run.feesPaid,
                    static_cast<unsigned long long>(sum), same ? "identical" : "DIFFERENT",
                    ok ? "met" : "MISSED");
    }
    const double ratio = engineSeconds[0] / plainSeconds;
    const bool close = sameTargets && (options.stocks < 5000 || ratio <= 1.3);
    met = met && close;
    std::printf("engine monthly over the plain loop: %.2f (goal 1.3) -> %s\n", ratio,
                close ? "met" : "MISSED");
    return met ? 0 : 1;
}
