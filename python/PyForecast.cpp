// The forecast of a run's series for the Python package.
#include "python/PyForecast.h"

#include "analytics/Forecast.h"
#include "analytics/ForecastJson.h"
#include "analytics/RunReader.h"
#include "index/YieldItem.h"
#include "python/PyMarket.h"
#include "terminal/host/TerminalHost.h"

#include <pybind11/stl.h>

#include <cstring>
#include <stdexcept>

namespace py = pybind11;

namespace pyveltrum {

namespace {

// index: the index file's records as bytes; rulesJson: the rules
// (analytics::RulesToJson's form); market and benchmark: where the
// benchmark's closes come from when the history is the benchmark's.
std::string Forecast(CPyMarket* market, const py::bytes& index, const std::string& rulesJson,
                     const std::string& benchmark, int days, int paths, uint64_t seed, unsigned threads,
                     double block, const std::vector<double>& shares, bool fromBenchmark,
                     int32_t scenarioFrom, int32_t scenarioTo)
{
    const std::string bytes = index;
    if (bytes.size() % sizeof(SYieldItem) != 0)
        throw py::value_error("the index records are not whole");
    std::vector<SYieldItem> series(bytes.size() / sizeof(SYieldItem));
    if (!series.empty())
        std::memcpy(series.data(), bytes.data(), bytes.size());
    analytics::SForecastRules rules;
    try {
        rules = analytics::RulesFromJson(nlohmann::json::parse(rulesJson));
    } catch (const nlohmann::json::exception& e) {
        throw py::value_error(std::string("bad rules: ") + e.what());
    }
    analytics::SBenchmarkSeries closes;
    if (fromBenchmark) {
        host::IGoodsInfo* goods = market ? market->Host().FindGoods(benchmark) : nullptr;
        if (!goods)
            throw py::value_error("unknown benchmark \"" + benchmark + "\"");
        closes = analytics::BenchmarkFromGoods(goods);
    }
    analytics::SRunForecastRequest request;
    request.days = days;
    request.paths = paths;
    request.seed = seed;
    request.threads = threads;
    request.blockLength = block;
    request.shares = shares;
    request.fromBenchmark = fromBenchmark;
    request.scenarioFrom = scenarioFrom;
    request.scenarioTo = scenarioTo;
    analytics::SForecastResult result;
    analytics::SForecastSource source;
    std::string error;
    bool ok = false;
    {
        py::gil_scoped_release unlocked;
        ok = analytics::ForecastRun(analytics::IndexDaysFrom(series), rules, &closes, request, result, source,
                                    error);
    }
    if (!ok)
        throw py::value_error(error);
    return analytics::ForecastToJson(result, source).dump();
}

} // namespace

void BindForecast(py::module_& m)
{
    m.def("forecast", &Forecast, py::arg("market"), py::arg("index"), py::arg("rules"),
          py::arg("benchmark"), py::arg("days"), py::arg("paths"), py::arg("seed"), py::arg("threads"),
          py::arg("block"), py::arg("shares"), py::arg("from_benchmark"), py::arg("scenario_from"),
          py::arg("scenario_to"));
}

} // namespace pyveltrum
