// The back-test binding. A settings refusal is returned, not raised, so that
// the Python layer raises its SettingsError with the field it concerns.
#include "python/PyBacktest.h"

#include "analytics/ForecastJson.h"
#include "analytics/MetricsJson.h"
#include "analytics/RunReader.h"
#include "analytics/SummaryText.h"
#include "python/PyMarket.h"
#include "terminal/backtest/BacktestSummary.h"
#include "terminal/backtest/HostSettingsResolver.h"
#include "terminal/backtest/RunReports.h"
#include "terminal/backtest/SettingsFile.h"
#include "terminal/runner/InProcessRunner.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <string>
#include <thread>

namespace py = pybind11;

namespace pyveltrum {

namespace {

// How often a waiting run looks for Ctrl-C.
constexpr auto kSignalPoll = std::chrono::milliseconds(50);

// Runs on a thread of its own while the calling thread, the interpreter
// lock released, waits and checks for signals; a KeyboardInterrupt sets the
// run's stop flag, waits for the run to stop at its next day and is raised.
terminal::runner::SRunResult RunInterruptible(
    CPyMarket& market, const terminal::backtest::SSettingsFileResult& settings)
{
    std::atomic<uint8_t> stop{0};
    terminal::runner::SRunOptions options;
    options.reports = true;
    options.stop = &stop;
    options.endDate = settings.endDate;

    terminal::runner::SRunResult result;
    bool interrupted = false;
    {
        py::gil_scoped_release unlocked;
        std::mutex mutex;
        std::condition_variable ended;
        bool done = false;
        std::exception_ptr failure;
        std::thread run([&] {
            terminal::runner::SRunResult r;
            std::exception_ptr caught;
            try {
                terminal::runner::CRunnerPool::CLease runner = market.Runners().Take();
                r = runner->Run(settings.settings, settings.boardPath, options);
            } catch (...) {
                caught = std::current_exception();
            }
            std::lock_guard<std::mutex> lock(mutex);
            result = std::move(r);
            failure = caught;
            done = true;
            ended.notify_one();
        });
        std::unique_lock<std::mutex> lock(mutex);
        while (!ended.wait_for(lock, kSignalPoll, [&] { return done; })) {
            if (interrupted)
                continue;
            lock.unlock();
            {
                py::gil_scoped_acquire locked;
                interrupted = PyErr_CheckSignals() != 0;
            }
            if (interrupted)
                stop = 1;
            lock.lock();
        }
        lock.unlock();
        run.join();
        if (failure && !interrupted)
            std::rethrow_exception(failure);
    }
    if (interrupted) {
        py::error_already_set error;
        if (result.cancelled && py::hasattr(error.value(), "add_note"))
            error.value().attr("add_note")("veltrum: the run stopped after " +
                                           std::to_string(result.days) + " days");
        throw error;
    }
    return result;
}

py::bytes SeriesBytes(const std::vector<SYieldItem>& series)
{
    return py::bytes(reinterpret_cast<const char*>(series.data()),
                     series.size() * sizeof(SYieldItem));
}

template <typename Row, typename T>
py::array_t<T> Column(const std::vector<Row>& rows, T Row::*member)
{
    py::array_t<T> out(static_cast<py::ssize_t>(rows.size()));
    T* p = out.mutable_data();
    for (std::size_t i = 0; i < rows.size(); ++i)
        p[i] = rows[i].*member;
    return out;
}

py::dict FundsColumns(const std::vector<analytics::SFundsRow>& rows)
{
    using R = analytics::SFundsRow;
    py::dict out;
    out["date"] = Column(rows, &R::date);
    out["equity"] = Column(rows, &R::equity);
    out["market_value"] = Column(rows, &R::marketValue);
    out["cash"] = Column(rows, &R::cash);
    out["fixed_income"] = Column(rows, &R::fixedIncome);
    out["total"] = Column(rows, &R::total);
    return out;
}

py::dict HoldingsColumns(const std::vector<analytics::SHoldingRow>& rows)
{
    using R = analytics::SHoldingRow;
    py::list codes, names;
    for (const R& row : rows) {
        codes.append(row.code);
        names.append(row.name);
    }
    py::dict out;
    out["date"] = Column(rows, &R::date);
    out["code"] = codes;
    out["name"] = names;
    out["shares"] = Column(rows, &R::shares);
    out["market_value"] = Column(rows, &R::marketValue);
    return out;
}

// The rows of a report's text, read as the analytics read it.
template <typename Row>
std::vector<Row> ReportRows(bool (*parse)(std::string_view, std::vector<Row>&, std::string&),
                            const std::string& text)
{
    std::vector<Row> rows;
    std::string error;
    if (!parse(text, rows, error))
        throw std::runtime_error(error);
    return rows;
}

// settingsText: the settings as JSON text; else the settings file at
// settingsPath. benchmark: a goods code, empty for the command line's
// default; riskFree: an annual fraction, None for the run's rate; title:
// the run's name in the figures (the command line's is its settings file's).
py::dict Backtest(CPyMarket& market, const py::object& settingsText,
                  const py::object& settingsPath, const std::string& benchmark,
                  const py::object& riskFree, const std::string& title)
{
    namespace bt = terminal::backtest;
    bt::CHostSettingsResolver resolver(market.Host());
    const bt::SSettingsFileResult settings =
        settingsText.is_none() ? bt::ReadSettingsFile(settingsPath.cast<std::string>(), resolver)
                               : bt::ReadSettingsText(settingsText.cast<std::string>(), resolver);
    py::dict out;
    if (!settings.ok) {
        out["refused"] = true;
        out["field"] = settings.field;
        out["message"] = settings.message;
        return out;
    }
    bt::SRunReportOptions reportOptions;
    reportOptions.benchmarkCode = benchmark;
    if (!riskFree.is_none())
        reportOptions.riskFreeRate = riskFree.cast<double>();
    const std::string benchmarkCode =
        bt::BenchmarkCodeFor(market.Host(), settings.settings, reportOptions);
    if (benchmarkCode.empty())
        throw py::value_error("unknown benchmark \"" + benchmark + "\"");

    const terminal::runner::SRunResult run = RunInterruptible(market, settings);
    if (run.refusedLastDay != 0) {
        // The start date rule needs the market's calendar, so the run applies it.
        out["refused"] = true;
        out["field"] = "beginDate";
        out["message"] = "field \"beginDate\": " + run.failure;
        return out;
    }
    out["refused"] = false;
    out["finished"] = run.finished;
    out["failure"] = run.failure;
    if (!run.finished)
        return out;

    out["holdings"] =
        HoldingsColumns(ReportRows(&analytics::ParseHoldingsReport, run.holdingsReport));
    out["funds"] = FundsColumns(ReportRows(&analytics::ParseFundsReport, run.fundsReport));
    // The figures as the command line's --json gives them: from the reports
    // only when the settings ask for them.
    const bool reports = settings.settings.condition.writeHoldingsReport != 0;
    analytics::SRunData data;
    std::string error;
    if (!bt::RunDataFromMemory(run.series, reports ? run.holdingsReport : std::string(),
                               reports ? run.fundsReport : std::string(), settings.settings,
                               settings.boardPath, run.feesPaid, title, data, error))
        throw std::runtime_error(error);
    analytics::SRunMetrics metrics;
    {
        py::gil_scoped_release unlocked;
        metrics = bt::MeasureRun(market.Host(), data, benchmarkCode, reportOptions.riskFreeRate,
                                 nullptr);
    }
    out["days"] = run.days;
    out["fees_paid"] = run.feesPaid;
    out["index"] = SeriesBytes(run.series);
    out["metrics"] = analytics::MetricsToJson(metrics, data.facts)
                         .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    bt::SBacktestSummary summary = bt::ComputeSummary(run.series, run.feesPaid);
    summary.nothingSelected = run.days > 0 && run.selectionDays == 0;
    out["summary"] = bt::FormatSummary(summary) + analytics::FormatKeyFigures(metrics);
    // What result.forecast() continues the run with.
    out["forecast_rules"] = analytics::RulesToJson(analytics::RulesFromSettings(settings.settings, data.days)).dump();
    out["benchmark"] = benchmarkCode;
    return out;
}

} // namespace

void BindBacktest(py::module_& m)
{
    m.def("backtest", &Backtest, py::arg("market"), py::arg("settings_text"),
          py::arg("settings_path"), py::arg("benchmark"), py::arg("risk_free"), py::arg("title"));
}

} // namespace pyveltrum
