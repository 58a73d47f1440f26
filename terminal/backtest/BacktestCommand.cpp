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
#include "terminal/cli/CommandLine.h"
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

// Takes one back-test from its arguments to its reports, leaving with an exit code at the first
// step that fails. Arguments are checked first; then the interrupt watcher starts, the module is
// loaded if need be, the settings file and benchmark are resolved against the host, and the batch
// entry is called. During the call the callbacks drive the progress bar and copy the index series
// through one sink. Afterwards the result record is tested for refused, busy, cancelled and
// unsaved, in that order, and only a saved run is summarised, measured and reported.
constexpr const char* kWho = "backtest";

struct SProgressSink {
    CProgressBar* bar;
    const SBatchResult* result;
    std::vector<SYieldItem> series; // the run's own, whatever the file holds later
    // The reports as the run left them, read as soon as it is over.
    std::optional<SReportTexts> reports;
    std::string reportsError;
};

// The cast is unchecked: user has to be the SProgressSink that was passed along with this
// callback.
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
        // RTLD_NOLOAD yields a handle only when the module is already in the process, so the host
        // must have loaded it first. Without a handle m_pfn stays null, and Get() answers an
        // absent module and an absent symbol alike.
        m_handle = dlopen(modulePath.c_str(), RTLD_NOW | RTLD_NOLOAD);
        if (m_handle)
            m_pfn = reinterpret_cast<PfnRunBacktest>(dlsym(m_handle, kBatchEntryName));
    }
    ~CBatchEntry()
    {
        // Gives back the one reference taken by the constructor. The pointer from Get() must not
        // be called after this unless something else keeps the module loaded.
        if (m_handle)
            dlclose(m_handle);
    }
    // A copy would close the same handle a second time.
    CBatchEntry(const CBatchEntry&) = delete;
    CBatchEntry& operator=(const CBatchEntry&) = delete;
    PfnRunBacktest Get() const { return m_pfn; }

private:
    void* m_handle = nullptr;
    PfnRunBacktest m_pfn = nullptr;
};

// Why an output of the run may not go where the settings and options say,
// or empty.
std::string RefuseOutputPaths(const SCalcSettings& settings, const std::string& hostDirGbk,
                              const std::string& settingsPath, const SRunReportOptions& options)
{
    namespace fs = std::filesystem;
    std::vector<fs::path> own = OwnFilesOfHome(common::GbkPathToFs(hostDirGbk));
    own.emplace_back(settingsPath);
    if (settings.condition.writeHoldingsReport != 0) {
        const std::string holdings = BatchPath(settings.condition.holdingsReportPath,
                                               sizeof settings.condition.holdingsReportPath);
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

// The command's words.
struct SBacktestArgs {
    std::string settingsPath;
    bool wait = false;
    SRunReportOptions report;
    std::string riskFree; // --risk-free as given
};

constexpr const char* kUsage =
    "usage: veltrum-terminal [--home DIR] [--market FILE] --headless backtest "
    "--settings FILE [--wait]\n"
    "         [--json FILE] [--html FILE] [--benchmark CODE] [--risk-free PCT]";

constexpr const char* kAbout =
    "Runs the back-test the settings file describes (JSON, see examples/README.md)\n"
    "and prints where its index file and reports are, and a summary.";

void DeclareOptions(cli::CCommandLine& line, SBacktestArgs& a)
{
    line.Value("--settings", "FILE", a.settingsPath)
        .Flag("--wait", a.wait,
              "when another back-test runs on this home, wait for it to\n"
              "end instead of refusing (one runs on a home at a time)")
        .Value("--json", "FILE", a.report.jsonPath,
               "write every figure of the run (docs/run-report.md)")
        .Value("--html", "FILE", a.report.htmlPath, "write the run's report page with its charts")
        .Value("--benchmark", "CODE", a.report.benchmarkCode,
               "compare with this goods (default: the varying benchmark's\n"
               "target index, else SHHQ000001)")
        .Value("--risk-free", "PCT", a.riskFree,
               "annual risk-free rate in percent (default: the run's\n"
               "fixed-income rate)");
}

// Why words CLI11 took are still not a back-test to run, or empty.
std::string CheckArgs(const cli::CCommandLine& line, SBacktestArgs& a)
{
    // An empty value ("--json=") names nothing.
    const std::pair<const char*, const std::string*> values[] = {
        {"--json", &a.report.jsonPath}, {"--html", &a.report.htmlPath},
        {"--benchmark", &a.report.benchmarkCode}, {"--risk-free", &a.riskFree}};
    for (const auto& [name, value] : values)
        if (line.Given(name) && value->empty())
            return std::string("missing value for ") + name;
    if (a.settingsPath.empty())
        return "--settings FILE is required";
    std::string error;
    if (!a.riskFree.empty())
        ParseRiskFree(a.riskFree, a.report.riskFreeRate, error);
    return error;
}

// The words of the command in a; a code to return at once when they are
// bad or ask for the help.
std::optional<int> ParseArgs(const std::vector<std::string>& args, SBacktestArgs& a,
                             const SCommandIo& io)
{
    cli::CCommandLine line(kUsage, kAbout);
    DeclareOptions(line, a);
    std::string error;
    const cli::EParse parsed = line.Parse(args, error);
    if (parsed == cli::EParse::Help) {
        std::fputs(line.Help().c_str(), io.out);
        return kExitOk;
    }
    if (parsed == cli::EParse::Run)
        error = CheckArgs(line, a);
    if (error.empty())
        return std::nullopt;
    PrintError(io.err, kWho, error);
    std::fputs(line.Help().c_str(), io.err);
    return kExitUsage;
}

// What the batch entry's result says of the run: kExitOk when its index
// file and reports are saved and can be trusted, else the code to return,
// with the reason printed.
int CheckRunOutcome(terminal::CTerminalHost& host, const SBatchResult& result, int32_t saved,
                    const SCalcSettings& settings, const std::string& hostDir,
                    CInterruptWatcher& interrupts, const SCommandIo& io)
{
    if (result.refusedLastDay != 0) {
        PrintError(io.err, kWho,
                   "the start date " + FormatDate(settings.beginDate) +
                       " is not before the market's last trading day " +
                       FormatDate(result.refusedLastDay) +
                       ", so there is no day to simulate; choose an earlier start date "
                       "(nothing was written)");
        return kExitUsage;
    }
    if (result.busy != 0) {
        PrintError(io.err, kWho,
                   "another back-test is running on this home (its lock is " +
                       common::GbkPathToFs(engine::RunLockPath(hostDir)).string() +
                       "); nothing was run. Wait for it to end, or use --wait");
        return kExitFailed;
    }
    std::string changed;
    if (!CColumnCache::MarketIntact(host.Market(), changed)) {
        PrintError(io.err, kWho,
                   changed + (saved == 1 && result.saved == 1 && !result.cancelled
                                  ? "; the index file this run saved is not to be trusted: "
                                    "run it again"
                                  : "; the run was stopped and the previous index file is kept"));
        return kExitFailed;
    }
    if (saved == 1 && result.saved == 1 && !result.cancelled)
        interrupts.RunCommitted();
    const std::string message = common::GbkToUtf8(BatchText(result.message, sizeof(result.message)));
    if (!message.empty())
        PrintError(io.err, kWho, message);
    if (result.cancelled) {
        PrintError(io.err, kWho,
                   "cancelled after " + std::to_string(result.days) +
                       " days; the previous index file is kept");
        return kExitInterrupted;
    }
    if (saved != 1 || result.saved != 1) {
        PrintError(io.err, kWho,
                   result.days > 0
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
    return kExitOk;
}

// Where the saved run's files are and its summary on stdout, then its
// figures against the benchmark and the reports asked for.
int PrintRunResults(terminal::CTerminalHost& host, const SBatchResult& result,
                    const std::vector<SYieldItem>& series, const std::optional<SReportTexts>& reports,
                    const std::string& reportsError, const SSettingsFileResult& settings,
                    const SBacktestArgs& a, const std::string& benchmarkCode, const SCommandIo& io)
{
    const std::string indexFile = BatchPath(result.indexFile, sizeof(result.indexFile));
    const std::string holdings = BatchPath(result.holdingsReport, sizeof(result.holdingsReport));
    const std::string funds = BatchPath(result.fundsReport, sizeof(result.fundsReport));
    std::fprintf(io.out, "index file:            %s\n", indexFile.c_str());
    std::fprintf(io.out, "holdings report:       %s\n",
                 holdings.empty() ? "(not written)" : holdings.c_str());
    std::fprintf(io.out, "funds report:          %s\n",
                 funds.empty() ? "(not written)" : funds.c_str());
    // The run's own series: another run may have replaced the file already.
    SBacktestSummary summary = ComputeSummary(series, result.feesPaid);
    summary.nothingSelected = result.days > 0 && result.selectionDays == 0;
    summary.startsOnMarketFirstDay = summary.days > 0 && summary.firstDate == MarketFirstDay(host);
    std::fputs(FormatSummary(summary).c_str(), io.out);

    analytics::SRunData run;
    std::string error;
    if (!reports || !RunDataFromTexts(series, *reports, settings.settings, settings.boardPath,
                                      result.feesPaid,
                                      std::filesystem::path(a.settingsPath).filename().string(), run,
                                      error)) {
        PrintError(io.err, kWho,
                   "cannot read the run's outputs back: " + (reports ? error : reportsError));
        return kExitFailed;
    }
    const analytics::SRunMetrics metrics =
        MeasureRun(host, run, benchmarkCode, a.report.riskFreeRate, io.err);
    // The benchmark is read from the market after the run.
    std::string changed;
    if (!CColumnCache::MarketIntact(host.Market(), changed)) {
        PrintError(io.err, kWho, changed + "; the figures against the benchmark are left out");
        return kExitFailed;
    }
    if (!WriteRunReports(run, metrics, a.report, io.out, io.err, IndexSha256(series)))
        return kExitFailed;
    return kExitOk;
}

} // namespace

const char* BacktestUsage()
{
    static const std::string text = [] {
        SBacktestArgs unused;
        cli::CCommandLine line(kUsage, kAbout);
        DeclareOptions(line, unused);
        return line.Help();
    }();
    return text.c_str();
}

int RunBacktestCommand(terminal::CTerminalHost& host, const std::string& modulePath,
                       const std::vector<std::string>& args, const SCommandIo& io)
{
    SBacktestArgs a;
    if (const std::optional<int> code = ParseArgs(args, a, io))
        return *code;
    const std::string& settingsPath = a.settingsPath;
    const bool wait = a.wait;
    const SRunReportOptions& reportOptions = a.report;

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

    if (const int code = CheckRunOutcome(host, *result, saved, settings.settings, hostDir,
                                         interrupts, io);
        code != kExitOk)
        return code;
    return PrintRunResults(host, *result, series, reports, reportsError, settings, a, benchmarkCode,
                           io);
}

} // namespace terminal::backtest
