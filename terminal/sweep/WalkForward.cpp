// Walk-forward analysis: windows, in-sample sweeps, out-of-sample runs and
// the chained index.
#include "terminal/sweep/WalkForward.h"

#include "analytics/RunReader.h"
#include "common/CivilDate.h"
#include "common/Text.h"
#include "terminal/backtest/HostSettingsResolver.h"
#include "terminal/backtest/SettingsFile.h"
#include "terminal/host/TerminalHost.h"
#include "terminal/runner/InProcessRunner.h"
#include "terminal/sweep/SweepGrid.h"
#include "terminal/sweep/SweepPipeline.h"
#include "terminal/sweep/SweepResults.h"

#include "analytics/ReportFile.h"
#include "terminal/command/ExitCodes.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <iterator>
#include <thread>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace terminal::sweep {

namespace {

// The first trading day on or after date, or 0.
int32_t FirstOnOrAfter(const std::vector<int32_t>& calendar, int32_t date)
{
    auto it = std::lower_bound(calendar.begin(), calendar.end(), date);
    return it == calendar.end() ? 0 : *it;
}

bool Months(const std::string& text, int32_t& months)
{
    if (text.size() < 2)
        return false;
    int32_t n = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size() - 1, n);
    if (ec != std::errc() || end != text.data() + text.size() - 1 || n < 1 || n > 1200)
        return false;
    if (text.back() == 'y')
        months = n * 12;
    else if (text.back() == 'm')
        months = n;
    else
        return false;
    return true;
}

double Mean(const std::vector<SWindowOutcome>& windows, double SRunFigures::*member)
{
    double sum = 0;
    int n = 0;
    for (const SWindowOutcome& w : windows)
        if (std::isfinite(w.inSample.*member)) {
            sum += w.inSample.*member;
            ++n;
        }
    return n ? sum / n : analytics::kNoValue;
}

nlohmann::ordered_json FiguresJson(const SRunFigures& f)
{
    nlohmann::ordered_json j;
    for (const SFigureInfo& info : Figures()) {
        const double v = f.*(info.member);
        j[info.name] = std::isfinite(v) ? nlohmann::ordered_json(v) : nlohmann::ordered_json();
    }
    return j;
}

std::string Cell(double v, double scale, int decimals)
{
    if (!std::isfinite(v))
        return "-";
    return common::FixedText(v * scale, decimals);
}

// The grid may not set the dates the windows set.
bool SetsDates(const nlohmann::json& grid)
{
    for (const char* field : {"beginDate", "endDate"}) {
        if (grid.contains("axes") && grid["axes"].is_object() && grid["axes"].contains(field))
            return true;
        if (grid.contains("runs") && grid["runs"].is_array())
            for (const auto& run : grid["runs"])
                if (run.is_object() && run.contains(field))
                    return true;
    }
    return grid.contains("endDate");
}

} // namespace

bool ParseWalkForwardPlan(const std::string& text, SWalkForwardPlan& plan, std::string& error)
{
    SWalkForwardPlan parsed;
    bool train = false, test = false, step = false;
    std::size_t at = 0;
    while (at <= text.size()) {
        const std::size_t comma = text.find(',', at);
        const std::string part = text.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
        at = comma == std::string::npos ? text.size() + 1 : comma + 1;
        const std::size_t eq = part.find('=');
        const std::string key = part.substr(0, eq), value = eq == std::string::npos ? "" : part.substr(eq + 1);
        if (part == "anchored") {
            parsed.anchored = true;
        } else if (part == "rolling") {
            parsed.anchored = false;
        } else if (key == "train" && Months(value, parsed.trainMonths)) {
            train = true;
        } else if (key == "test" && Months(value, parsed.testMonths)) {
            test = true;
        } else if (key == "step" && Months(value, parsed.stepMonths)) {
            step = true;
        } else {
            error = "--walk-forward takes train=N(y|m),test=N(y|m)[,step=N(y|m)][,anchored], not \"" +
                    text + "\"";
            return false;
        }
    }
    if (!train || !test) {
        error = "--walk-forward needs train= and test=, e.g. train=3y,test=1y,step=1y";
        return false;
    }
    if (!step)
        parsed.stepMonths = parsed.testMonths;
    if (parsed.stepMonths > parsed.testMonths) {
        error = "--walk-forward: step must not exceed test (the out-of-sample stretches would leave gaps)";
        return false;
    }
    plan = parsed;
    return true;
}

std::vector<SWalkWindow> PlanWindows(const SWalkForwardPlan& plan, const std::vector<int32_t>& calendar,
                                     int32_t begin)
{
    std::vector<SWalkWindow> windows;
    const int32_t first = FirstOnOrAfter(calendar, begin);
    if (first == 0)
        return windows;
    for (int32_t k = 0;; ++k) {
        SWalkWindow w;
        w.trainBegin = plan.anchored ? first : FirstOnOrAfter(calendar, common::AddMonths(first, k * plan.stepMonths));
        w.testBegin = FirstOnOrAfter(calendar, common::AddMonths(first, k * plan.stepMonths + plan.trainMonths));
        if (w.trainBegin == 0 || w.testBegin == 0 || w.testBegin >= calendar.back())
            break;
        const int32_t end =
            FirstOnOrAfter(calendar, common::AddMonths(first, k * plan.stepMonths + plan.trainMonths + plan.testMonths));
        w.testEnd = end == 0 ? calendar.back() : end;
        windows.push_back(w);
        if (end == 0)
            break;
    }
    return windows;
}

bool WalkForwardWindows(CTerminalHost& host, const nlohmann::json& grid, const SWalkForwardPlan& plan,
                        const std::string& pick, std::vector<SWalkWindow>& windows, std::string& message)
{
    if (!FindFigure(pick)) {
        message = "unknown figure " + pick;
        return false;
    }
    if (!grid.is_object() || !grid.contains("beginDate") || !grid["beginDate"].is_number_integer()) {
        message = "the grid needs a beginDate (yyyymmdd): the windows start there";
        return false;
    }
    if (SetsDates(grid)) {
        message = "a walk-forward grid sets no endDate and no beginDate in its axes or runs: "
                  "the windows set them";
        return false;
    }
    const SGoods* calendarGoods = host.Market().Find(analytics::kDefaultBenchmarkCode);
    std::vector<int32_t> calendar;
    if (calendarGoods) {
        const SGoodsColumns c = calendarGoods->Columns();
        calendar.assign(c.dates, c.dates + c.count);
    }
    windows = PlanWindows(plan, calendar, grid["beginDate"].get<int32_t>());
    if (windows.empty()) {
        message = "the market has no room for one window after beginDate (train " +
                  std::to_string(plan.trainMonths) + " months, then a test stretch)";
        return false;
    }
    return true;
}

bool RunWalkWindow(CTerminalHost& host, const nlohmann::json& grid, const std::vector<SWalkWindow>& windows,
                   std::size_t k, const std::string& pick, const SWalkForwardOptions& options,
                   SWindowRun& run, std::string& message)
{
    const SFigureInfo* figure = FindFigure(pick);
    if (!figure || k >= windows.size()) {
        message = !figure ? "unknown figure " + pick : "no window " + std::to_string(k + 1);
        return false;
    }
    const SWalkWindow& window = windows[k];
    run = SWindowRun{};
    SWindowOutcome& outcome = run.outcome;
    outcome.window = window;

    // The in-sample sweep: the grid over the training stretch.
    nlohmann::json windowGrid = grid;
    windowGrid["beginDate"] = window.trainBegin;
    windowGrid["endDate"] = window.testBegin;
    const SGrid expanded = ExpandGridTextLazily(
        windowGrid.dump(), std::make_shared<backtest::CHostSettingsResolver>(host));
    if (!expanded.ok) {
        message = expanded.message;
        return false;
    }
    char name[32];
    std::snprintf(name, sizeof name, "window-%02zu", k + 1);
    const std::filesystem::path folder = options.folder / name;
    SSweepJob job;
    job.folder = folder;
    job.sort = pick;
    job.workers = options.workers;
    job.stop = options.stop;
    const SSweepOutcome swept = RunSweep(host, expanded, job);
    if (!swept.error.empty() || swept.work.stopped) {
        message = swept.work.stopped ? "interrupted" : swept.error;
        return false;
    }
    outcome.candidates = swept.start.runs;
    const SResultTable& table = swept.table;
    if (!WriteResults(folder, table, message))
        return false;

    // The best in sample, run on the stretch after it.
    const SResultRow* best = nullptr;
    for (const SResultRow& row : table.rows)
        if (row.status == ERowStatus::Ok && std::isfinite(row.figures.*(figure->member))) {
            best = &row;
            break;
        }
    if (!best)
        return true;
    outcome.chosenRunId = best->runId;
    outcome.inSample = best->figures;
    for (std::size_t a = 0; a < table.axes.size(); ++a)
        outcome.chosenAxes[table.axes[a]] = best->axisValues[a];
    // A grid's rows keep their point; the settings are made from it.
    const auto chosen = best->point ? RunOfPoint(&expanded, *best->point) : nullptr;
    nlohmann::json settings = chosen ? nlohmann::json::parse(SettingsTextOf(*chosen)) : best->settings;
    settings["beginDate"] = window.testBegin;
    settings["endDate"] = window.testEnd;
    backtest::CHostSettingsResolver resolver(host);
    const backtest::SSettingsFileResult read = backtest::ReadSettingsText(settings.dump(), resolver);
    if (!read.ok) {
        message = "window " + std::to_string(k + 1) + ": " + read.message;
        return false;
    }
    runner::SRunOptions runOptions;
    runOptions.endDate = read.endDate;
    runOptions.stop = options.stop;
    const runner::SRunResult oos = runner::CInProcessRunner(host).Run(read.settings, read.boardPath, runOptions);
    if (oos.cancelled) {
        message = "interrupted";
        return false;
    }
    if (!oos.finished) {
        message = "window " + std::to_string(k + 1) + ": " + oos.failure;
        return false;
    }
    const analytics::SBenchmarkSeries benchmark =
        analytics::BenchmarkFromGoods(host.FindGoods(analytics::kDefaultBenchmarkCode));
    outcome.outOfSample = ComputeFigures(oos.series, oos.feesPaid, read.settings,
                                         common::GbkToUtf8(read.boardPath), benchmark);
    run.series = oos.series;
    run.fees = oos.feesPaid;
    run.testSettings = settings.dump();
    return true;
}

SWalkForwardResult ChainWindows(CTerminalHost& host, std::vector<SWindowRun> runs, const std::string& pick)
{
    SWalkForwardResult result;
    result.pick = pick;
    backtest::CHostSettingsResolver resolver(host);
    const analytics::SBenchmarkSeries benchmark =
        analytics::BenchmarkFromGoods(host.FindGoods(analytics::kDefaultBenchmarkCode));
    double level = analytics::kIndexBase, fees = 0;
    SCalcSettings firstChosen{};
    std::string firstBoard;
    for (std::size_t k = 0; k < runs.size(); ++k) {
        SWindowRun& run = runs[k];
        SWindowOutcome& outcome = run.outcome;
        outcome.testDays = 0;
        if (!run.testSettings.empty()) {
            if (result.index.empty()) {
                const backtest::SSettingsFileResult read = backtest::ReadSettingsText(run.testSettings, resolver);
                if (!read.ok) {
                    result.message = "window " + std::to_string(k + 1) + ": " + read.message;
                    return result;
                }
                firstChosen = read.settings;
                firstBoard = common::GbkToUtf8(read.boardPath);
            }
            // Chained: up to the next window's test, from where the chain stands.
            const int32_t until = k + 1 < runs.size() ? runs[k + 1].outcome.window.testBegin : INT32_MAX;
            double last = analytics::kIndexBase;
            for (const SYieldItem& item : run.series) {
                if (item.nDate >= until)
                    break;
                const double scale = level / analytics::kIndexBase;
                const float value = static_cast<float>(scale * item.fClose);
                result.index.push_back({item.nDate, 0, item.dEquity * scale, item.dFixIncome * scale,
                                        value, value, value, value});
                last = item.fClose;
                ++outcome.testDays;
            }
            level *= last / analytics::kIndexBase;
            fees += run.fees;
        }
        result.windows.push_back(std::move(outcome));
    }
    if (!result.index.empty())
        result.outOfSample = ComputeFigures(result.index, fees, firstChosen, firstBoard, benchmark);
    for (const SFigureInfo& info : Figures())
        result.inSampleMean.*(info.member) = Mean(result.windows, info.member);
    result.ok = true;
    return result;
}

SWalkForwardResult RunWalkForward(CTerminalHost& host, const nlohmann::json& grid,
                                  const SWalkForwardPlan& plan, const std::string& pick,
                                  const SWalkForwardOptions& options)
{
    SWalkForwardResult refused;
    refused.pick = pick;
    std::vector<SWalkWindow> windows;
    if (!WalkForwardWindows(host, grid, plan, pick, windows, refused.message))
        return refused;
    std::vector<SWindowRun> runs(windows.size());
    for (std::size_t k = 0; k < windows.size(); ++k)
        if (!RunWalkWindow(host, grid, windows, k, pick, options, runs[k], refused.message))
            return refused;
    return ChainWindows(host, std::move(runs), pick);
}

namespace {

SRunFigures FiguresOf(const nlohmann::json& j)
{
    SRunFigures f;
    for (const SFigureInfo& info : Figures())
        if (j.contains(info.name) && j[info.name].is_number())
            f.*(info.member) = j[info.name].get<double>();
    return f;
}

} // namespace

std::string WindowRunText(const SWindowRun& run)
{
    const SWindowOutcome& w = run.outcome;
    nlohmann::ordered_json j;
    j["trainBegin"] = w.window.trainBegin;
    j["testBegin"] = w.window.testBegin;
    j["testEnd"] = w.window.testEnd;
    j["candidates"] = w.candidates;
    j["chosenRunId"] = w.chosenRunId;
    j["chosen"] = w.chosenAxes.is_null() ? nlohmann::ordered_json::object()
                                         : nlohmann::ordered_json::parse(w.chosenAxes.dump());
    j["inSample"] = FiguresJson(w.inSample);
    j["outOfSample"] = FiguresJson(w.outOfSample);
    j["fees"] = run.fees;
    j["testSettings"] = run.testSettings;
    return j.dump();
}

bool ReadWindowRun(const std::string& text, const std::string& seriesBytes, SWindowRun& run,
                   std::string& error)
{
    const nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
    if (j.is_discarded() || !j.is_object() || seriesBytes.size() % sizeof(SYieldItem) != 0) {
        error = "a window's outcome is damaged";
        return false;
    }
    try {
        run = SWindowRun{};
        SWindowOutcome& w = run.outcome;
        w.window = {j.at("trainBegin").get<int32_t>(), j.at("testBegin").get<int32_t>(),
                    j.at("testEnd").get<int32_t>()};
        w.candidates = j.at("candidates").get<int64_t>();
        w.chosenRunId = j.at("chosenRunId").get<std::string>();
        if (!j.at("chosen").empty())
            w.chosenAxes = j.at("chosen");
        w.inSample = FiguresOf(j.at("inSample"));
        w.outOfSample = FiguresOf(j.at("outOfSample"));
        run.fees = j.at("fees").get<double>();
        run.testSettings = j.at("testSettings").get<std::string>();
    } catch (const nlohmann::json::exception& e) {
        error = std::string("a window's outcome is damaged: ") + e.what();
        return false;
    }
    run.series.resize(seriesBytes.size() / sizeof(SYieldItem));
    if (!seriesBytes.empty())
        std::memcpy(run.series.data(), seriesBytes.data(), seriesBytes.size());
    return true;
}

nlohmann::ordered_json WalkForwardJson(const SWalkForwardResult& result)
{
    nlohmann::ordered_json j;
    j["format"] = "veltrum-walk-forward";
    j["version"] = 1;
    j["pick"] = result.pick;
    nlohmann::ordered_json windows = nlohmann::ordered_json::array();
    for (const SWindowOutcome& w : result.windows) {
        nlohmann::ordered_json row;
        row["trainBegin"] = w.window.trainBegin;
        row["testBegin"] = w.window.testBegin;
        row["testEnd"] = w.window.testEnd;
        row["candidates"] = w.candidates;
        row["chosenRunId"] = w.chosenRunId.empty() ? nlohmann::ordered_json() : nlohmann::ordered_json(w.chosenRunId);
        row["chosen"] = w.chosenAxes.is_null() ? nlohmann::ordered_json::object()
                                               : nlohmann::ordered_json::parse(w.chosenAxes.dump());
        row["testDays"] = w.testDays;
        row["inSample"] = FiguresJson(w.inSample);
        row["outOfSample"] = FiguresJson(w.outOfSample);
        windows.push_back(row);
    }
    j["windows"] = windows;
    j["inSampleMean"] = FiguresJson(result.inSampleMean);
    j["outOfSample"] = FiguresJson(result.outOfSample);
    j["days"] = result.index.size();
    return j;
}

std::string WalkForwardTable(const SWalkForwardResult& result)
{
    std::string text = "window  train from  test from   test to     chosen                         "
                       "in-sample " + result.pick + "  out-of-sample " + result.pick +
                       "  oos return %\n";
    const SFigureInfo* figure = FindFigure(result.pick);
    char line[512];
    for (std::size_t k = 0; k < result.windows.size(); ++k) {
        const SWindowOutcome& w = result.windows[k];
        std::string chosen;
        for (auto it = w.chosenAxes.begin(); it != w.chosenAxes.end(); ++it)
            chosen += (chosen.empty() ? "" : " ") + it.key() + "=" + CellText(it.value());
        if (chosen.empty())
            chosen = w.chosenRunId.empty() ? "(none)" : w.chosenRunId;
        std::snprintf(line, sizeof line, "%6zu  %d    %d    %d    %-30s %12s  %16s  %12s\n", k + 1,
                      w.window.trainBegin, w.window.testBegin, w.window.testEnd, chosen.c_str(),
                      Cell(w.inSample.*(figure->member), 1, 3).c_str(),
                      Cell(w.outOfSample.*(figure->member), 1, 3).c_str(),
                      Cell(w.outOfSample.totalReturn, 100, 2).c_str());
        text += line;
    }
    std::snprintf(line, sizeof line, "overall: in-sample mean %s %s, out-of-sample %s %s, return %s %%\n",
                  result.pick.c_str(), Cell(result.inSampleMean.*(figure->member), 1, 3).c_str(),
                  result.pick.c_str(), Cell(result.outOfSample.*(figure->member), 1, 3).c_str(),
                  Cell(result.outOfSample.totalReturn, 100, 2).c_str());
    text += line;
    return text;
}

int RunWalkForwardCommand(CTerminalHost& host, const std::string& gridPath, const std::string& out,
                          const std::string& planText, const std::string& pick, unsigned jobs,
                          const std::atomic<uint8_t>* stop, const SCommandIo& io)
{
    constexpr const char* kWho = "sweep";
    SWalkForwardPlan plan;
    std::string error;
    if (!ParseWalkForwardPlan(planText, plan, error)) {
        PrintError(io.err, kWho, error);
        return kExitUsage;
    }
    std::ifstream in(gridPath, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in && !in.eof()) {
        PrintError(io.err, kWho, "grid " + gridPath + ": cannot be read");
        return kExitUsage;
    }
    const nlohmann::json grid = nlohmann::json::parse(text, nullptr, false);
    if (grid.is_discarded()) {
        PrintError(io.err, kWho, "grid " + gridPath + ": not valid JSON");
        return kExitUsage;
    }
    SWalkForwardOptions options;
    options.workers = jobs ? jobs : std::max(1u, std::thread::hardware_concurrency());
    options.stop = stop;
    options.folder = out;
    const SWalkForwardResult result = RunWalkForward(host, grid, plan, pick, options);
    if (!result.ok) {
        PrintError(io.err, kWho, "walk-forward: " + result.message);
        return result.message == "interrupted" ? kExitInterrupted : kExitUsage;
    }
    const std::string index(reinterpret_cast<const char*>(result.index.data()),
                            result.index.size() * sizeof(SYieldItem));
    const std::filesystem::path folder = out;
    if (!analytics::WriteReportFile((folder / kWalkForwardJson).string(), WalkForwardJson(result).dump(2) + "\n",
                                    error) ||
        !analytics::WriteReportFile((folder / kWalkForwardIndex).string(), index, error)) {
        PrintError(io.err, kWho, error);
        return kExitFailed;
    }
    std::fputs(WalkForwardTable(result).c_str(), io.out);
    std::fprintf(io.out, "walk-forward: %s, %s\n", (folder / kWalkForwardJson).string().c_str(),
                 (folder / kWalkForwardIndex).string().c_str());
    return kExitOk;
}

} // namespace terminal::sweep
