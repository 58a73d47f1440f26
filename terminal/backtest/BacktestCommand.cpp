// Running a back-test from the command line through the module's batch
// entry.
#include "terminal/backtest/BacktestCommand.h"

#include "common/Text.h"
#include "engine/BatchEntry.h"
#include "engine/RunLock.h"
#include "host/ModuleHost.h"
#include "terminal/backtest/BacktestSummary.h"
#include "terminal/backtest/HostSettingsResolver.h"
#include "terminal/backtest/InterruptWatcher.h"
#include "terminal/backtest/OutputTarget.h"
#include "terminal/backtest/ProgressBar.h"
#include "terminal/backtest/RunReports.h"
#include "terminal/backtest/SettingsFile.h"
#include "terminal/host/TerminalHost.h"
#include "terminal/store/ColumnCache.h"
#include "terminal/store/ColumnCacheGuard.h"

#include <dlfcn.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>

namespace terminal::backtest {

namespace {

constexpr const char* kWho = "backtest";

struct SProgressSink {
    CProgressBar* bar;
    const SBatchResult* result;
    std::vector<SYieldItem> series; // the run's own, whatever the file holds later
    // The reports as the run left them, read as soon as it is over.
    std::optional<SReportTexts> reports;
    std::string reportsError;
};

void OnProgress(void* user, int32_t done, int32_t total)
{
    static_cast<SProgressSink*>(user)->bar->Update(done, total);
}

void OnSeries(void* user, const SYieldItem* items, int32_t count)
{
    auto* sink = static_cast<SProgressSink*>(user);
    sink->series.assign(items, items + count);
    // Before another run on the home can have replaced them.
    if (sink->result->saved == 1) {
        SReportTexts texts;
        if (ReadReportTexts(*sink->result, sink->series, texts, sink->reportsError))
            sink->reports = std::move(texts);
    }
}

// The batch entry of the loaded module; the handle only pins it meanwhile.
class CBatchEntry {
public:
    explicit CBatchEntry(const std::string& modulePath)
    {
        m_handle = dlopen(modulePath.c_str(), RTLD_NOW | RTLD_NOLOAD);
        if (m_handle)
            m_pfn = reinterpret_cast<PfnRunBacktest>(dlsym(m_handle, kBatchEntryName));
    }
    ~CBatchEntry()
    {
        if (m_handle)
            dlclose(m_handle);
    }
    CBatchEntry(const CBatchEntry&) = delete;
    CBatchEntry& operator=(const CBatchEntry&) = delete;
    PfnRunBacktest Get() const { return m_pfn; }

private:
    void* m_handle = nullptr;
    PfnRunBacktest m_pfn = nullptr;
};

std::string Gbk(const char* text, std::size_t capacity)
{
    return std::string(text, strnlen(text, capacity));
}

// A GBK path text of the module as the file system names it here.
std::string FsPath(const char* gbk, std::size_t capacity)
{
    const std::string text = Gbk(gbk, capacity);
    return text.empty() ? text : common::GbkPathToFs(text).string();
}

// Why an output of the run may not go where the settings and options say,
// or empty.
std::string RefuseOutputPaths(const SCalcSettings& settings, const std::string& hostDirGbk,
                              const std::string& settingsPath, const SRunReportOptions& options)
{
    namespace fs = std::filesystem;
    std::vector<fs::path> own = OwnFilesOfHome(common::GbkPathToFs(hostDirGbk));
    own.emplace_back(settingsPath);
    if (settings.condition.writeHoldingsReport != 0) {
        const std::string holdingsGbk =
            Gbk(settings.condition.holdingsReportPath, sizeof settings.condition.holdingsReportPath);
        const std::string holdings = FsPath(holdingsGbk.c_str(), holdingsGbk.size());
        if (std::string why = RefuseOutputTarget(holdings, own); !why.empty())
            return "holdingsReportPath: " + why;
        if (std::error_code ec; fs::is_directory(holdings, ec))
            return "holdingsReportPath: " + holdings + " is a folder; name a file in it";
        own.emplace_back(holdings);
        own.push_back(fs::path(holdings).parent_path() / "900001资金状况.txt");
    } else {
        // The reports of earlier runs at the default place.
        const fs::path external = common::GbkPathToFs(hostDirGbk) / "Quantor" / "External";
        own.push_back(external / "Pool.csv");
        own.push_back(external / "900001资金状况.txt");
    }
    if (!options.jsonPath.empty() && options.jsonPath == options.htmlPath)
        return "--json and --html name the same file " + options.jsonPath;
    for (const std::string* path : {&options.jsonPath, &options.htmlPath}) {
        if (path->empty())
            continue;
        if (std::string why = RefuseOutputTarget(*path, own); !why.empty())
            return why;
        own.emplace_back(*path);
    }
    return {};
}

// The first trading day of the market: the Shanghai index's first bar, the
// calendar runs take their days from; 0 without one.
int32_t MarketFirstDay(terminal::CTerminalHost& host)
{
    host::IGoodsInfo* index = host.FindGoods("SHHQ000001");
    host::IKlineChain* days = index != nullptr ? index->GetDayKline(0, -1) : nullptr;
    if (days == nullptr)
        return 0;
    const int32_t first = days->GetCount() > 0 ? days->GetDate(0) : 0;
    days->Release();
    return first;
}

} // namespace

const char* BacktestUsage()
{
    return "usage: veltrum-terminal [--home DIR] [--market FILE] --headless backtest "
           "--settings FILE [--wait]\n"
           "         [--json FILE] [--html FILE] [--benchmark CODE] [--risk-free PCT]\n"
           "  Runs the back-test the settings file describes (JSON, see examples/README.md)\n"
           "  and prints where its index file and reports are, and a summary.\n"
           "  --wait            when another back-test runs on this home, wait for it to\n"
           "                    end instead of refusing (one runs on a home at a time)\n"
           "  --json FILE       write every figure of the run (docs/run-report.md)\n"
           "  --html FILE       write the run's report page with its charts\n"
           "  --benchmark CODE  compare with this goods (default: the varying benchmark's\n"
           "                    target index, else SHHQ000001)\n"
           "  --risk-free PCT   annual risk-free rate in percent (default: the run's\n"
           "                    fixed-income rate)\n";
}

int RunBacktestCommand(terminal::CTerminalHost& host, const std::string& modulePath,
                       const std::vector<std::string>& args, const SCommandIo& io)
{
    std::string settingsPath;
    bool wait = false;
    SRunReportOptions reportOptions;
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string optionError;
        if (args[i] == "--settings" && i + 1 < args.size()) {
            settingsPath = args[++i];
        } else if (args[i] == "--wait") {
            wait = true;
        } else if (ParseRunReportOption(args, i, reportOptions, optionError)) {
            if (!optionError.empty()) {
                PrintError(io.err, kWho, optionError);
                std::fputs(BacktestUsage(), io.err);
                return kExitUsage;
            }
        } else if (args[i] == "--help" || args[i] == "-h") {
            std::fputs(BacktestUsage(), io.out);
            return kExitOk;
        } else {
            PrintError(io.err, kWho, "unexpected argument \"" + args[i] + "\"");
            std::fputs(BacktestUsage(), io.err);
            return kExitUsage;
        }
    }
    if (settingsPath.empty()) {
        PrintError(io.err, kWho, "--settings FILE is required");
        std::fputs(BacktestUsage(), io.err);
        return kExitUsage;
    }

    // Before the module starts any thread of its own.
    CInterruptWatcher interrupts;

    if (!host.Plugin()) {
        const terminal::SModuleLoadResult loaded = host.LoadModule(modulePath);
        if (!loaded.ok()) {
            PrintError(io.err, kWho, loaded.error);
            return loaded.exitCode();
        }
    }

    // After loading: the module's own indicator joins the host's dictionary
    // on its notifications, and a settings file may name it.
    CHostSettingsResolver resolver(host);
    const SSettingsFileResult settings = ReadSettingsFile(settingsPath, resolver);
    if (!settings.ok) {
        PrintError(io.err, kWho, "settings file " + settingsPath + ": " + settings.message);
        return kExitUsage;
    }

    // A benchmark the market does not know is refused before the run.
    const std::string benchmarkCode = BenchmarkCodeFor(host, settings.settings, reportOptions);
    if (benchmarkCode.empty()) {
        PrintError(io.err, kWho, "unknown benchmark \"" + reportOptions.benchmarkCode + "\"");
        return kExitUsage;
    }

    // Output paths that would replace a device or one of the program's own
    // files are refused before anything is written.
    const std::string hostDir = HostDirectory(&host);
    const std::string refused = RefuseOutputPaths(settings.settings, hostDir, settingsPath,
                                                  reportOptions);
    if (!refused.empty()) {
        PrintError(io.err, kWho, refused + " (nothing was written)");
        return kExitUsage;
    }

    CBatchEntry entry(modulePath);
    if (!entry.Get()) {
        PrintError(io.err, kWho,
                   "the module " + modulePath + " has no batch entry " + kBatchEntryName);
        return kExitNoBatchEntry;
    }

    // A column cache cut under the run stops it instead of ending the process.
    cacheguard::CStopOnFault faultStops(interrupts.StopFlagToRaise());
    auto result = std::make_unique<SBatchResult>();
    int32_t saved = 0;
    std::vector<SYieldItem> series;
    std::optional<SReportTexts> reports;
    std::string reportsError;
    for (bool told = false;;) {
        if (wait) {
            // Waited for here, then let go: the run takes the lock itself.
            // Another waiter may be first; the run then says so and this
            // waits again.
            engine::CRunLock waiting;
            if (waiting.TryLock(hostDir) == engine::CRunLock::EResult::Busy) {
                if (!told)
                    std::fprintf(io.err, "%s: waiting for the back-test running on this home "
                                         "to end\n", kWho);
                told = true;
                if (waiting.Lock(hostDir, interrupts.StopFlag()) ==
                    engine::CRunLock::EResult::Stopped) {
                    PrintError(io.err, kWho, "cancelled while waiting; nothing was run");
                    return kExitInterrupted;
                }
            }
        }
        CProgressBar bar(io.err, io.interactive);
        SProgressSink sink{&bar, result.get(), {}, {}, {}};
        std::memset(result.get(), 0, sizeof(SBatchResult));
        saved = entry.Get()(&settings.settings, settings.boardPath.c_str(), &OnProgress, &sink,
                            interrupts.StopFlag(), result.get(), &OnSeries, settings.endDate);
        bar.Finish();
        series = std::move(sink.series);
        reports = std::move(sink.reports);
        reportsError = std::move(sink.reportsError);
        if (!wait || result->busy == 0 || interrupts.Interrupted())
            break;
    }

    if (result->refusedLastDay != 0) {
        PrintError(io.err, kWho,
                   "the start date " + FormatDate(settings.settings.beginDate) +
                       " is not before the market's last trading day " +
                       FormatDate(result->refusedLastDay) +
                       ", so there is no day to simulate; choose an earlier start date "
                       "(nothing was written)");
        return kExitUsage;
    }
    if (result->busy != 0) {
        PrintError(io.err, kWho,
                   "another back-test is running on this home (its lock is " +
                       common::GbkPathToFs(engine::RunLockPath(hostDir)).string() +
                       "); nothing was run. Wait for it to end, or use --wait");
        return kExitFailed;
    }
    std::string changed;
    if (!CColumnCache::MarketIntact(host.Market(), changed)) {
        PrintError(io.err, kWho,
                   changed + (saved == 1 && result->saved == 1 && !result->cancelled
                                  ? "; the index file this run saved is not to be trusted: "
                                    "run it again"
                                  : "; the run was stopped and the previous index file is kept"));
        return kExitFailed;
    }
    if (saved == 1 && result->saved == 1 && !result->cancelled)
        interrupts.RunCommitted();
    const std::string message =
        common::GbkToUtf8(Gbk(result->message, sizeof(result->message)));
    if (!message.empty())
        PrintError(io.err, kWho, message);
    if (result->cancelled) {
        PrintError(io.err, kWho,
                   "cancelled after " + std::to_string(result->days) +
                       " days; the previous index file is kept");
        return kExitInterrupted;
    }
    if (saved != 1 || result->saved != 1) {
        PrintError(io.err, kWho,
                   result->days > 0
                       ? "the index file was not saved; the previous index file and reports "
                         "are kept"
                       : "the index file was not saved");
        return kExitFailed;
    }
    // Ctrl-C once the last day had begun: the run was not stopped, and its
    // results are all in place.
    if (interrupts.Interrupted())
        std::fprintf(io.err, "%s: Ctrl-C came too late to stop the run; it finished and its "
                             "index file and reports are saved\n", kWho);

    const std::string indexFile = FsPath(result->indexFile, sizeof(result->indexFile));
    const std::string holdings = FsPath(result->holdingsReport, sizeof(result->holdingsReport));
    const std::string funds = FsPath(result->fundsReport, sizeof(result->fundsReport));
    std::fprintf(io.out, "index file:            %s\n", indexFile.c_str());
    std::fprintf(io.out, "holdings report:       %s\n",
                 holdings.empty() ? "(not written)" : holdings.c_str());
    std::fprintf(io.out, "funds report:          %s\n",
                 funds.empty() ? "(not written)" : funds.c_str());
    // The run's own series: another run may have replaced the file already.
    SBacktestSummary summary = ComputeSummary(series, result->feesPaid);
    summary.nothingSelected = result->days > 0 && result->selectionDays == 0;
    summary.startsOnMarketFirstDay = summary.days > 0 && summary.firstDate == MarketFirstDay(host);
    std::fputs(FormatSummary(summary).c_str(), io.out);

    analytics::SRunData run;
    std::string error;
    if (!reports || !RunDataFromTexts(series, *reports, settings.settings, settings.boardPath,
                                      result->feesPaid,
                                      std::filesystem::path(settingsPath).filename().string(), run,
                                      error)) {
        PrintError(io.err, kWho,
                   "cannot read the run's outputs back: " + (reports ? error : reportsError));
        return kExitFailed;
    }
    const analytics::SRunMetrics metrics =
        MeasureRun(host, run, benchmarkCode, reportOptions.riskFreeRate, io.err);
    // The benchmark is read from the market after the run.
    if (!CColumnCache::MarketIntact(host.Market(), changed)) {
        PrintError(io.err, kWho, changed + "; the figures against the benchmark are left out");
        return kExitFailed;
    }
    if (!WriteRunReports(run, metrics, reportOptions, io.out, io.err, IndexSha256(series)))
        return kExitFailed;
    return kExitOk;
}

} // namespace terminal::backtest
