// The back-test binding. A settings refusal is returned, not raised, so that
// the Python layer raises its SettingsError with the field it concerns. The
// settings are read, the run made and its figures computed with the
// interpreter lock released, so threads running back-tests scale.
#include "python/PyBacktest.h"

#include "analytics/ForecastJson.h"
#include "analytics/HtmlReport.h"
#include "analytics/MetricsJson.h"
#include "analytics/SummaryText.h"
#include "common/Text.h"
#include "engine/CalcEngine.h"
#include "engine/AshareRules.h"
#include "engine/SettingsRules.h"
#include "python/PyMarket.h"
#include "terminal/backtest/BacktestSummary.h"
#include "terminal/backtest/HostSettingsResolver.h"
#include "terminal/backtest/RunReports.h"
#include "terminal/backtest/SettingsFile.h"
#include "terminal/runner/InProcessRunner.h"
#include "work/SafeMessageHelper.h"
#include "terminal/store/ColumnCache.h"

#include <pybind11/numpy.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>

namespace py = pybind11;

namespace pyveltrum {

namespace {

// The goods whose days are the runs' calendar.
constexpr const char* kCalendarCode = "SHHQ000001";

// How often a waiting run looks for Ctrl-C.
constexpr auto kSignalPoll = std::chrono::milliseconds(50);

// The run's progress messages as calls progress(days done, days) on the
// calling thread, the interpreter lock held; an exception the callable
// raises is kept for the caller, which stops the run.
class CProgressRelay final : public ISafeMessageEvent {
public:
    explicit CProgressRelay(py::object progress) : m_progress(std::move(progress))
    {
        m_relay.SetReceiver(this);
    }

    CSafeMessageHelper* Relay() { return &m_relay; }

    // With the interpreter lock held; false once the callable has raised.
    bool Dispatch()
    {
        m_relay.Dispatch();
        if (m_changed && !m_error) {
            m_changed = false;
            try {
                m_progress(m_done, m_days);
            } catch (py::error_already_set& error) {
                m_error.emplace(std::move(error));
            }
        }
        return !m_error;
    }

    void RaiseIfFailed()
    {
        if (m_error)
            throw std::move(*m_error);
    }

    void OnSafeMessage(int32_t teardown, int32_t id, int32_t data, int32_t value) override
    {
        if (teardown)
            return;
        if (id == kMsgRunState && data == kRunStateShow) {
            m_days = value;
            m_changed = true;
        } else if (id == kMsgRunProgress) {
            m_done = value;
            m_changed = true;
        }
    }

private:
    py::object m_progress;
    std::optional<py::error_already_set> m_error;
    int32_t m_days = 0;
    int32_t m_done = 0;
    bool m_changed = false;
    CSafeMessageHelper m_relay; // last: its teardown delivery finds the rest alive
};

// Runs on a thread of its own while the calling thread, the interpreter
// lock released, waits and checks for signals and hands on the progress; a
// KeyboardInterrupt (or a progress callable's exception) sets the run's stop
// flag, waits for the run to stop at its next day and is raised.
terminal::runner::SRunResult RunInterruptible(
    CPyMarket& market, const terminal::backtest::SSettingsFileResult& settings, bool reports,
    CProgressRelay* progress)
{
    std::atomic<uint8_t> stop{0};
    terminal::runner::SRunOptions options;
    options.reports = reports;
    options.stop = &stop;
    options.relay = progress ? progress->Relay() : nullptr;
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
                if (progress && !progress->Dispatch())
                    stop = 1;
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
    if (progress && !interrupted) {
        progress->Dispatch();
        progress->RaiseIfFailed();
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

py::array_t<double> DoubleColumn(const std::vector<double>& values)
{
    py::array_t<double> out(static_cast<py::ssize_t>(values.size()));
    std::copy(values.begin(), values.end(), out.mutable_data());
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

// The holdings rows as columns; the texts, a few hundred stocks over every
// day, as a list of the distinct (code, short code, name) and each row's
// position in it, so that no row makes Python strings of its own.
py::dict HoldingsColumns(const std::vector<analytics::SHoldingRow>& rows,
                         const std::vector<std::string>& fullCodes)
{
    using R = analytics::SHoldingRow;
    std::unordered_map<std::string, int32_t> known; // short code + '\n' + name
    py::list codes, shortCodes, names;
    py::array_t<int32_t> keys(static_cast<py::ssize_t>(rows.size()));
    int32_t* key = keys.mutable_data();
    std::string text;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        text.assign(rows[i].code).append(1, '\n').append(rows[i].name);
        auto [it, added] = known.emplace(text, static_cast<int32_t>(known.size()));
        if (added) {
            codes.append(fullCodes[i]);
            shortCodes.append(rows[i].code);
            names.append(rows[i].name);
        }
        key[i] = it->second;
    }
    py::dict out;
    out["date"] = Column(rows, &R::date);
    out["key"] = keys;
    out["code"] = codes;
    out["short_code"] = shortCodes;
    out["name"] = names;
    out["shares"] = Column(rows, &R::shares);
    out["market_value"] = Column(rows, &R::marketValue);
    return out;
}

// The A-share mode's fill log as columns, one entry per order, refusal or
// money moved; kind is the row's operation in words (engine::FillKindName).
py::dict FillColumns(const std::vector<engine::SFill>& fills)
{
    py::list date, code, name, kind, shares, price, commission, stamp, transfer, net, cash, note;
    for (const engine::SFill& f : fills) {
        date.append(f.date);
        code.append(f.code);
        name.append(f.name);
        kind.append(engine::FillKindName(f.kind));
        shares.append(f.shares);
        price.append(f.price);
        commission.append(f.commission);
        stamp.append(f.stampDuty);
        transfer.append(f.transferFee);
        net.append(f.net);
        cash.append(f.cashAfter);
        note.append(f.note);
    }
    py::dict out;
    out["date"] = date;
    out["code"] = code;
    out["name"] = name;
    out["kind"] = kind;
    out["shares"] = shares;
    out["price"] = price;
    out["commission"] = commission;
    out["stamp_duty"] = stamp;
    out["transfer_fee"] = transfer;
    out["net"] = net;
    out["cash_after"] = cash;
    out["note"] = note;
    return out;
}

// The full codes of the holdings report's short codes: a short code names
// a goods of the run's board (an index and a stock may share one, "000001"),
// else the market's stock of that code, else any goods of it.
std::vector<std::string> FullCodes(const terminal::CMarket& market, const std::string& boardPathGbk,
                                   const std::vector<analytics::SHoldingRow>& rows)
{
    const std::string path = common::GbkToUtf8(boardPathGbk);
    std::map<std::string, std::string> byShort;
    for (const terminal::SBoard& board : market.boards) {
        std::string boardPath;
        for (const std::string& group : board.groupPath)
            boardPath += group + "\\";
        if (boardPath + board.name != path)
            continue;
        for (const std::string& code : board.goodsCodes)
            if (code.size() > 4)
                byShort.emplace(code.substr(4), code);
    }
    std::vector<std::string> out;
    out.reserve(rows.size());
    for (const analytics::SHoldingRow& row : rows) {
        auto it = byShort.find(row.code);
        if (it == byShort.end()) {
            const terminal::SGoods* found = nullptr;
            for (const auto& goods : market.goods)
                if (goods->shortCode == row.code &&
                    (!found || (found->kind != terminal::EGoodsKind::Stock &&
                                goods->kind == terminal::EGoodsKind::Stock)))
                    found = goods.get();
            it = byShort.emplace(row.code, found ? found->fullCode() : row.code).first;
        }
        out.push_back(it->second);
    }
    return out;
}

// The report rows, figures and texts of a finished run, made with the
// interpreter lock released.
struct SRunOutputs {
    analytics::SRunData data;
    analytics::SRunMetrics metrics;
    std::vector<std::string> fullCodes;
    std::string metricsJson;
    std::string summary;
};

// A run's data and figures kept for its HTML report, made on request.
class CRunReport {
public:
    CRunReport(analytics::SRunData data, analytics::SRunMetrics metrics)
        : m_data(std::move(data)), m_metrics(std::move(metrics))
    {
    }
    std::string Html() const
    {
        py::gil_scoped_release unlocked;
        return analytics::RenderHtmlReport(m_data, m_metrics);
    }

private:
    analytics::SRunData m_data;
    analytics::SRunMetrics m_metrics;
};

// The figures of every run come from its in-memory reports whenever it kept
// them, whatever the settings' report check says; the summary stays the
// command line's, which reads the reports only when the check is set.
SRunOutputs Measure(CPyMarket& market, const terminal::runner::SRunResult& run,
                    const terminal::backtest::SSettingsFileResult& settings,
                    const std::string& benchmarkCode, std::optional<double> riskFree,
                    const std::string& title)
{
    namespace bt = terminal::backtest;
    SRunOutputs out;
    std::string error;
    if (!bt::RunDataFromMemory(run.series, run.holdingsReport, run.fundsReport, settings.settings,
                               settings.boardPath, run.feesPaid, title, out.data, error))
        throw std::runtime_error(error);
    bt::AddFills(settings.settings, run.fills, out.data);
    out.metrics = bt::MeasureRun(market.Host(), out.data, benchmarkCode, riskFree, nullptr);
    out.metricsJson = analytics::MetricsToJson(out.metrics, out.data.facts)
                          .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    out.fullCodes = FullCodes(market.Market(), settings.boardPath, out.data.holdings);

    const bool cliReads = settings.settings.condition.writeHoldingsReport != 0;
    analytics::SRunMetrics keyFigures;
    if (cliReads || run.holdingsReport.empty()) {
        keyFigures = out.metrics;
    } else {
        analytics::SRunData cli;
        if (!bt::RunDataFromMemory(run.series, std::string(), std::string(), settings.settings,
                                   settings.boardPath, run.feesPaid, title, cli, error))
            throw std::runtime_error(error);
        keyFigures = bt::MeasureRun(market.Host(), cli, benchmarkCode, riskFree, nullptr);
    }
    bt::SBacktestSummary summary = bt::ComputeSummary(run.series, run.feesPaid);
    summary.nothingSelected = run.days > 0 && run.selectionDays == 0;
    out.summary = bt::FormatSummary(summary) + analytics::FormatKeyFigures(keyFigures);
    return out;
}

py::dict Refused(const std::string& field, const std::string& message)
{
    py::dict out;
    out["refused"] = true;
    out["field"] = field;
    out["message"] = message;
    return out;
}

terminal::backtest::SSettingsFileResult ReadSettings(CPyMarket& market,
                                                     const py::object& settingsText,
                                                     const py::object& settingsPath)
{
    namespace bt = terminal::backtest;
    const bool fromText = !settingsText.is_none();
    const std::string text = (fromText ? settingsText : settingsPath).cast<std::string>();
    py::gil_scoped_release unlocked;
    bt::CHostSettingsResolver resolver(market.Host());
    return fromText ? bt::ReadSettingsText(text, resolver) : bt::ReadSettingsFile(text, resolver);
}

// The settings checked as a run would check them, the start date against
// the market's calendar included, without running: None when they pass,
// else the refusal.
py::object Validate(CPyMarket& market, const py::object& settingsText,
                    const py::object& settingsPath)
{
    const terminal::backtest::SSettingsFileResult settings =
        ReadSettings(market, settingsText, settingsPath);
    if (!settings.ok)
        return Refused(settings.field, settings.message);
    const terminal::SGoods* calendar = market.Market().Find(kCalendarCode);
    const terminal::SGoodsColumns days =
        calendar ? calendar->Columns() : terminal::SGoodsColumns{};
    if (days.count < 2)
        return Refused("beginDate", std::string("field \"beginDate\": the market has no calendar (") +
                                        kCalendarCode + " with two trading days or more)");
    // As the run cuts the calendar at the end date: its last day on or before it.
    const int32_t* end = days.dates + days.count;
    if (settings.endDate != 0)
        end = std::upper_bound(days.dates, end, settings.endDate);
    if (end == days.dates)
        return py::none(); // the run fails with its own reason, no settings rule's
    const engine::SRuleResult start =
        engine::CheckStartDate(settings.settings.beginDate, end[-1]);
    if (!start.ok)
        return Refused("beginDate", "field \"beginDate\": " + start.message);
    return py::none();
}

// settingsText: the settings as JSON text; else the settings file at
// settingsPath. benchmark: a goods code, empty for the command line's
// default; riskFree: an annual fraction, None for the run's rate; title:
// the run's name in the figures (the command line's is its settings file's).
// reports: keep both reports (holdings, trades and the trading figures come
// from them); without, the run costs what a sweep's run costs.
// progress: None, or a callable called as progress(days done, days).
py::dict Backtest(CPyMarket& market, const py::object& settingsText,
                  const py::object& settingsPath, const std::string& benchmark,
                  const py::object& riskFree, const std::string& title, bool reports,
                  const py::object& progress)
{
    namespace bt = terminal::backtest;
    const bt::SSettingsFileResult settings = ReadSettings(market, settingsText, settingsPath);
    if (!settings.ok)
        return Refused(settings.field, settings.message);
    bt::SRunReportOptions reportOptions;
    reportOptions.benchmarkCode = benchmark;
    if (!riskFree.is_none())
        reportOptions.riskFreeRate = riskFree.cast<double>();
    const std::string benchmarkCode =
        bt::BenchmarkCodeFor(market.Host(), settings.settings, reportOptions);
    if (benchmarkCode.empty())
        throw py::value_error("unknown benchmark \"" + benchmark + "\"");

    std::optional<CProgressRelay> relay;
    if (!progress.is_none())
        relay.emplace(progress);
    const terminal::runner::SRunResult run =
        RunInterruptible(market, settings, reports, relay ? &*relay : nullptr);
    // A column cache written over under the run: its figures are not the market's.
    if (std::string changed; !terminal::CColumnCache::MarketIntact(market.Host().Market(), changed))
        throw std::runtime_error(changed);
    if (run.refusedLastDay != 0) {
        // The start date rule needs the market's calendar, so the run applies it.
        return Refused("beginDate", "field \"beginDate\": " + run.failure);
    }
    py::dict out;
    out["refused"] = false;
    out["finished"] = run.finished;
    out["failure"] = run.failure;
    if (!run.finished)
        return out;

    SRunOutputs outputs;
    {
        py::gil_scoped_release unlocked;
        outputs = Measure(market, run, settings, benchmarkCode, reportOptions.riskFreeRate, title);
    }
    out["reports"] = reports;
    out["holdings"] = HoldingsColumns(outputs.data.holdings, outputs.fullCodes);
    out["funds"] = FundsColumns(outputs.data.funds);
    out["days"] = run.days;
    out["fees_paid"] = run.feesPaid;
    out["ashare"] = engine::AshareRulesOn(settings.settings.ashare);
    out["fills"] = FillColumns(run.fills);
    out["index"] = SeriesBytes(run.series);
    out["metrics"] = outputs.metricsJson;
    out["summary"] = outputs.summary;
    out["daily_returns"] = DoubleColumn(outputs.metrics.dailyReturns);
    out["benchmark_index"] = DoubleColumn(outputs.metrics.benchmarkIndex);
    out["underwater"] = DoubleColumn(outputs.metrics.underwater);
    // What result.forecast() continues the run with.
    out["forecast_rules"] =
        analytics::RulesToJson(analytics::RulesFromSettings(settings.settings, outputs.data.days))
            .dump();
    out["benchmark"] = benchmarkCode;
    out["report"] = CRunReport(std::move(outputs.data), std::move(outputs.metrics));
    return out;
}

} // namespace

void BindBacktest(py::module_& m)
{
    py::class_<CRunReport>(m, "RunReport").def("html", &CRunReport::Html);
    m.def("backtest", &Backtest, py::arg("market"), py::arg("settings_text"),
          py::arg("settings_path"), py::arg("benchmark"), py::arg("risk_free"), py::arg("title"),
          py::arg("reports"), py::arg("progress"));
    m.def("validate", &Validate, py::arg("market"), py::arg("settings_text"),
          py::arg("settings_path"));
}

} // namespace pyveltrum
