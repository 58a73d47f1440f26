// The statement replay for the Python package.
#include "python/PyReplay.h"

#include "analytics/MetricsJson.h"
#include "analytics/RunMetrics.h"
#include "analytics/RunReader.h"
#include "engine/Rulebook.h"
#include "python/PyMarket.h"
#include "terminal/host/TerminalHost.h"
#include "terminal/replay/AccountReplay.h"
#include "terminal/replay/FeeCheck.h"
#include "terminal/replay/TradeStats.h"

#include <pybind11/stl.h>

#include <cmath>
#include <optional>
#include <stdexcept>

namespace py = pybind11;

namespace pyveltrum {

namespace {

// Raised as veltrum.ReplayError by the Python layer.
class CReplayError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

nlohmann::ordered_json Number(double v)
{
    return std::isfinite(v) ? nlohmann::ordered_json(v) : nlohmann::ordered_json();
}

std::string Replay(CPyMarket& market, const std::string& statementPath, const std::string& mappingPath,
                   double cash, std::optional<double> commissionPct, std::optional<double> commissionMin,
                   int32_t to, const std::string& benchmark)
{
    namespace rp = terminal::replay;
    std::string error;
    nlohmann::ordered_json out;
    // The whole replay without the interpreter lock; false with error set.
    auto run = [&]() -> bool {
        py::gil_scoped_release unlocked;
        std::optional<rp::SStatementMapping> mapping;
        if (!mappingPath.empty() && !(mapping = rp::ReadMapping(mappingPath, error)))
            return false;
        {
            auto statement = rp::ReadStatement(statementPath, mapping ? &*mapping : nullptr, error);
            if (!statement)
                return false;
            rp::SReplayOptions options;
            options.startingCash = cash;
            options.lastDate = to;
            auto result = rp::ReplayStatement(*statement, market.Market(), options, error);
            if (!result)
                return false;
            rp::SFeeCheckOptions fees;
            fees.checkCommission = commissionPct.has_value() || commissionMin.has_value();
            if (commissionPct)
                fees.commission.rate = *commissionPct / 100;
            if (commissionMin)
                fees.commission.minimum = *commissionMin;
            const auto differences = rp::CheckFees(*statement, engine::Rulebook::Builtin(), fees);
            const analytics::SRunData& run = result->run;
            const analytics::SRunMetrics metrics = analytics::ComputeMetrics(
                run, analytics::BenchmarkFromGoods(market.Host().FindGoods(benchmark)));
            out["metrics"] = analytics::MetricsToJson(metrics, run.facts);
            nlohmann::ordered_json days = nlohmann::ordered_json::array();
            for (const auto& d : run.days)
                days.push_back({d.date, d.value, d.equity});
            out["days"] = days;
            nlohmann::ordered_json funds = nlohmann::ordered_json::array();
            for (const auto& f : run.funds)
                funds.push_back({f.date, f.equity, f.marketValue, f.cash, f.fixedIncome, f.total});
            out["funds"] = funds;
            nlohmann::ordered_json holdings = nlohmann::ordered_json::array();
            for (const auto& h : run.holdings)
                holdings.push_back({h.date, h.code, h.name, h.shares, h.marketValue});
            out["holdings"] = holdings;
            nlohmann::ordered_json list = nlohmann::ordered_json::array();
            for (const auto& d : differences)
                list.push_back({d.line, d.date, d.code, d.fee, d.expected, d.charged, d.message});
            out["feeDifferences"] = list;
            out["moneyWeightedReturn"] = Number(result->moneyWeighted);
            out["deposits"] = result->deposits;
            out["notes"] = result->notes;
            out["commissionsChecked"] = fees.checkCommission;
            out["trading"] = rp::TradeStatsJson(rp::TradeStatsOf(*statement, run.days));
        }
        return true;
    };
    if (!run())
        throw CReplayError(error);
    return out.dump();
}

} // namespace

void BindReplay(py::module_& m)
{
    py::register_exception<CReplayError>(m, "ReplayFailure");
    m.def("replay", &Replay, py::arg("market"), py::arg("statement"), py::arg("mapping"),
          py::arg("cash"), py::arg("commission_pct"), py::arg("commission_min"), py::arg("to"),
          py::arg("benchmark"));
}

} // namespace pyveltrum
