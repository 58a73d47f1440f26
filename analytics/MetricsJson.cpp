// Building the JSON document of a run's figures.
#include "analytics/MetricsJson.h"

#include <cmath>

namespace analytics {

namespace {

using Json = nlohmann::ordered_json;

Json Value(double v) { return std::isfinite(v) ? Json(v) : Json(nullptr); }
Json Date(int32_t d) { return d != 0 ? Json(d) : Json(nullptr); }

Json Dated(const SDatedFigure& f)
{
    if (f.date == 0)
        return nullptr;
    return Json{{"date", f.date}, {"value", Value(f.value)}};
}

Json Drawdown(const SDrawdown& d)
{
    return Json{{"depth", d.depth},
                {"peakDate", Date(d.peakDate)},
                {"troughDate", Date(d.troughDate)},
                {"recoveryDate", Date(d.recoveryDate)},
                {"days", d.days}};
}

Json Periods(const std::vector<SPeriodReturn>& periods)
{
    Json list = Json::array();
    for (const SPeriodReturn& p : periods)
        list.push_back({{"period", p.period}, {"value", Value(p.value)}, {"benchmark", Value(p.benchmark)}});
    return list;
}

Json FillsJson(const std::vector<engine::SFill>& fills)
{
    Json list = Json::array();
    for (const engine::SFill& f : fills)
        list.push_back({{"date", Date(f.date)}, {"code", f.code}, {"name", f.name},
                        {"kind", engine::FillKindName(f.kind)}, {"shares", f.shares}, {"price", f.price},
                        {"commission", f.commission}, {"stampDuty", f.stampDuty},
                        {"transferFee", f.transferFee}, {"net", f.net}, {"cashAfter", f.cashAfter},
                        {"note", f.note}});
    return list;
}

} // namespace

nlohmann::ordered_json MetricsToJson(const SRunMetrics& m, const SRunFacts& facts)
{
    Json j;
    j["format"] = kJsonFormat;
    j["version"] = kJsonVersion;
    j["title"] = facts.title;
    Json settings = Json::array();
    for (const auto& [label, value] : facts.settings)
        settings.push_back({{"label", label}, {"value", value}});
    j["settings"] = settings;
    j["totalCapital"] = facts.totalCapital;

    j["days"] = m.days;
    j["firstDate"] = Date(m.firstDate);
    j["lastDate"] = Date(m.lastDate);
    j["finalIndex"] = m.finalIndex;

    j["totalReturn"] = Value(m.totalReturn);
    j["annualReturn"] = Value(m.annualReturn);
    j["annualVolatility"] = Value(m.annualVolatility);
    j["riskFreeRate"] = Value(m.riskFreeRate);
    j["sharpe"] = Value(m.sharpe);
    j["sortino"] = Value(m.sortino);
    j["calmar"] = Value(m.calmar);

    j["maxDrawdown"] = Drawdown(m.maxDrawdown);
    j["longestDrawdownDays"] = m.longestDrawdownDays;
    Json falls = Json::array();
    for (const SDrawdown& d : m.worstDrawdowns)
        falls.push_back(Drawdown(d));
    j["worstDrawdowns"] = falls;

    j["benchmarkCode"] = m.benchmarkCode.empty() ? Json(nullptr) : Json(m.benchmarkCode);
    j["benchmarkName"] = m.benchmarkCode.empty() ? Json(nullptr) : Json(m.benchmarkName);
    j["benchmarkTotalReturn"] = Value(m.benchmarkTotalReturn);
    j["benchmarkAnnualReturn"] = Value(m.benchmarkAnnualReturn);
    j["excessReturn"] = Value(m.excessReturn);
    j["beta"] = Value(m.beta);
    j["alpha"] = Value(m.alpha);
    j["correlation"] = Value(m.correlation);
    j["trackingError"] = Value(m.trackingError);
    j["informationRatio"] = Value(m.informationRatio);
    j["upCapture"] = Value(m.upCapture);
    j["downCapture"] = Value(m.downCapture);

    j["winRate"] = Value(m.winRate);
    j["bestDay"] = Dated(m.bestDay);
    j["worstDay"] = Dated(m.worstDay);
    j["bestMonth"] = Dated(m.bestMonth);
    j["worstMonth"] = Dated(m.worstMonth);
    j["bestYear"] = Dated(m.bestYear);
    j["worstYear"] = Dated(m.worstYear);
    j["months"] = Periods(m.months);
    j["years"] = Periods(m.years);

    j["equityShareMean"] = Value(m.equityShareMean);
    j["equityShareMin"] = Value(m.equityShareMin);
    j["equityShareMax"] = Value(m.equityShareMax);
    j["fixedIncomeEarned"] = Value(m.fixedIncomeEarned);
    j["feesPaid"] = Value(m.feesPaid);
    j["feesEstimated"] = m.feesEstimated;
    j["feesShareOfCapital"] = Value(m.feesShareOfCapital);
    j["tradedValue"] = Value(m.tradedValue);
    j["turnoverPerYear"] = Value(m.turnoverPerYear);
    j["switchDays"] = m.switchDays;
    j["rebalanceDays"] = m.rebalanceDays;
    j["holdingsMean"] = Value(m.holdingsMean);
    j["holdingsMin"] = m.holdingsMin;
    j["holdingsMax"] = m.holdingsMax;
    Json longest = Json::array();
    for (const SHoldingStay& s : m.longestHeld)
        longest.push_back({{"code", s.code}, {"name", s.name}, {"days", s.days},
                           {"firstDate", Date(s.firstDate)}, {"lastDate", Date(s.lastDate)}});
    j["longestHeld"] = longest;
    j["lastSwitchDate"] = Date(m.lastSwitchDate);
    Json held = Json::array();
    for (const SHoldingRow& r : m.lastSwitchHoldings)
        held.push_back({{"code", r.code}, {"name", r.name}, {"shares", r.shares},
                        {"marketValue", r.marketValue}});
    j["lastSwitchHoldings"] = held;
    // Only in the A-share mode: documents of plain runs stay as they were.
    if (!facts.fills.empty())
        j["trades"] = FillsJson(facts.fills);
    return j;
}

} // namespace analytics
