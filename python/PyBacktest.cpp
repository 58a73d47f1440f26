// The back-test binding. A settings refusal is returned, not raised, so that
// the Python layer raises its SettingsError with the field it concerns.
#include "python/PyBacktest.h"

#include "python/PyMarket.h"
#include "analytics/SummaryText.h"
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
terminal::runner::SRunResult RunInterruptible(CPyMarket& market, const terminal::backtest::SSettingsFileResult& settings)
{
    std::atomic<uint8_t> stop{0};
    terminal::runner::SRunOptions options;
    options.reports = true;
    options.stop = &stop;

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
                CPyMarket::CRunnerLease runner = market.LeaseRunner();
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

// settingsText: the settings as JSON text; else the settings file at settingsPath.
py::dict Backtest(CPyMarket& market, const py::object& settingsText, const py::object& settingsPath)
{
    terminal::backtest::CHostSettingsResolver resolver(market.Host());
    const terminal::backtest::SSettingsFileResult settings =
        settingsText.is_none()
            ? terminal::backtest::ReadSettingsFile(settingsPath.cast<std::string>(), resolver)
            : terminal::backtest::ReadSettingsText(settingsText.cast<std::string>(), resolver);
    py::dict out;
    if (!settings.ok) {
        out["refused"] = true;
        out["field"] = settings.field;
        out["message"] = settings.message;
        return out;
    }
    const terminal::runner::SRunResult run = RunInterruptible(market, settings);
    out["refused"] = false;
    out["finished"] = run.finished;
    out["cancelled"] = run.cancelled;
    out["failure"] = run.failure;
    out["days"] = run.days;
    out["fees_paid"] = run.feesPaid;
    out["index"] = SeriesBytes(run.series);
    out["holdings"] = py::bytes(run.holdingsReport);
    out["funds"] = py::bytes(run.fundsReport);
    // The summary the command line prints, with the same key figures.
    std::string summary = terminal::backtest::FormatSummary(terminal::backtest::ComputeSummary(run.series, run.feesPaid));
    analytics::SRunData data;
    std::string error;
    if (run.finished &&
        terminal::backtest::RunDataFromMemory(run.series, run.holdingsReport, run.fundsReport, settings.settings,
                                    settings.boardPath, run.feesPaid, {}, data, error)) {
        const std::string benchmark = terminal::backtest::BenchmarkCodeFor(market.Host(), settings.settings, {});
        summary += analytics::FormatKeyFigures(
            terminal::backtest::MeasureRun(market.Host(), data, benchmark, std::nullopt, nullptr));
    }
    out["summary"] = summary;
    return out;
}

} // namespace

void BindBacktest(py::module_& m)
{
    m.def("backtest", &Backtest, py::arg("market"), py::arg("settings_text"),
          py::arg("settings_path"));
}

} // namespace pyveltrum
