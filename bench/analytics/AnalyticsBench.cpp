// Analytics benchmark: the full market's daily run (5000 stocks, 2005-2024,
// holdings and funds reports on), then what the backtest command adds after
// it: reading the run's files back, measuring it against SHHQ000001, and
// writing the JSON and HTML reports. Prints both times, their ratio and the
// page's size with the goals they are held to (at most 10 % of the run, a
// page under 3 MB); exits 1 when a goal is missed.
//
// Usage: bench_analytics [stocks] [from] [to]
#include "analytics/HtmlReport.h"
#include "analytics/MetricsJson.h"
#include "analytics/ReportFile.h"
#include "analytics/RunMetrics.h"
#include "analytics/RunReader.h"
#include "bench/support/BenchSettings.h"
#include "common/Text.h"
#include "engine/CalcEngine.h"
#include "engine/CalcSettings.h"
#include "terminal/generate/SampleGenerator.h"
#include "terminal/host/EngineServices.h"
#include "terminal/host/TerminalHost.h"
#include "terminal/runner/InProcessRunner.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// The engine benchmark's daily case, with both reports written.
SCalcSettings DailySettings(int32_t begin, const std::string& reportPath)
{
    SCalcSettings s = bench::DailySettings(begin);
    s.condition.writeHoldingsReport = 1;
    std::strncpy(s.condition.holdingsReportPath, reportPath.c_str(),
                 sizeof s.condition.holdingsReportPath - 1);
    return s;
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
    namespace fs = std::filesystem;

    std::string error;
    auto market = terminal::CSampleGenerator::Generate(options, error);
    if (!market) {
        std::fprintf(stderr, "cannot generate the market: %s\n", error.c_str());
        return 2;
    }
    auto host = terminal::CTerminalHost::Create(std::move(market), {});
    host::IBoard* board =
        host->BoardDirectory()->FindBoard(common::Utf8ToGbk("内地股市\\沪深A股").c_str());
    if (!board) {
        std::fprintf(stderr, "no board 沪深A股\n");
        return 2;
    }

    // The run's reports and the pages stay in the build folder for a look.
    const fs::path out = VELTRUM_BENCH_OUT;
    fs::create_directories(out);
    const SCalcSettings settings = DailySettings(options.from, (out / "Pool.csv").string());
    CCalcEngine engine(terminal::EngineServicesOf(*host));
    engine.SetBoard(board);
    engine.SetSettings(settings);
    engine.RunSimulation(nullptr); // loads every day series, as a second run finds them

    // Medians of a few runs each: the machine may be busy with other work.
    constexpr int kRepeats = 5;
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    std::vector<double> runTimes;
    for (int i = 0; i < kRepeats; ++i) {
        const auto t0 = Clock::now();
        engine.RunSimulation(nullptr);
        runTimes.push_back(seconds(t0, Clock::now()));
    }
    const double runSeconds = median(runTimes);
    const SRunSummary& summary = engine.LastRun();
    if (!summary.saved) {
        std::fprintf(stderr, "the run did not save its index\n");
        return 2;
    }

    // What the backtest command does after the run.
    std::vector<double> addTimes, readTimes, measureTimes, writeTimes;
    analytics::SRunMetrics metrics;
    std::string page, json;
    analytics::SRunData run;
    for (int i = 0; i < kRepeats; ++i) {
        const auto t0 = Clock::now();
        run = analytics::SRunData{};
        bool ok = analytics::ReadIndexFile(common::GbkPathToFs(summary.indexFile).string(), run.days, error) &&
                  analytics::ReadHoldingsReport(common::GbkPathToFs(summary.holdingsReport).string(),
                                                run.holdings, error) &&
                  analytics::ReadFundsReport(common::GbkPathToFs(summary.fundsReport).string(), run.funds,
                                             error);
        run.holdingsListed = true;
        run.facts = analytics::FactsFromSettings(settings, "内地股市\\沪深A股", summary.feesPaid);
        const auto read = Clock::now();
        metrics = analytics::ComputeMetrics(
            run, analytics::BenchmarkFromGoods(host->FindGoods(analytics::kDefaultBenchmarkCode)));
        const auto measured = Clock::now();
        json = analytics::MetricsToJson(metrics, run.facts).dump(2) + "\n";
        page = analytics::RenderHtmlReport(run, metrics);
        ok = ok && analytics::WriteReportFile((out / "run.json").string(), json, error) &&
             analytics::WriteReportFile((out / "run.html").string(), page, error);
        const auto written = Clock::now();
        if (!ok) {
            std::fprintf(stderr, "analytics failed: %s\n", error.c_str());
            return 2;
        }
        addTimes.push_back(seconds(t0, written));
        readTimes.push_back(seconds(t0, read));
        measureTimes.push_back(seconds(read, measured));
        writeTimes.push_back(seconds(measured, written));
    }
    const double addSeconds = median(addTimes);

    const double share = addSeconds / runSeconds;
    const double pageMb = static_cast<double>(page.size()) / (1024.0 * 1024.0);
    const bool met = share <= 0.10 && pageMb < 3.0;
    std::printf("daily run: %d days, %zu holdings rows in %.3f s (median of %d)\n", metrics.days,
                run.holdings.size(), runSeconds, kRepeats);
    std::printf("analytics and reports: %.3f s (read %.3f s, measure %.3f s, JSON and HTML %.3f s) = "
                "%.1f %% of the run (goal 10 %%)\n",
                addSeconds, median(readTimes), median(measureTimes), median(writeTimes), share * 100.0);
    std::printf("HTML report: %.2f MB (goal under 3 MB), JSON %.1f KB -> %s\n", pageMb,
                static_cast<double>(json.size()) / 1024.0, met ? "met" : "MISSED");
    std::printf("pages: %s, %s\n", (out / "run.html").c_str(), (out / "run.json").c_str());
    return met ? 0 : 1;
}
