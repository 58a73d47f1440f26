// Writing and reading the JSON document of a forecast.
#include "analytics/ForecastJson.h"

#include <cmath>

namespace analytics {

namespace {

using Json = nlohmann::ordered_json;

Json Value(double v) { return std::isfinite(v) ? Json(v) : Json(nullptr); }

double Number(const nlohmann::json& j)
{
    return j.is_number() ? j.get<double>() : kNoValue;
}

Json DistributionJson(const SForecastDistribution& d)
{
    Json out;
    for (std::size_t k = 0; k < kForecastPercentiles.size(); ++k)
        out[PercentileKey(k)] = Value(d.percentiles[k]);
    out["mean"] = Value(d.mean);
    return out;
}

SForecastDistribution DistributionFrom(const nlohmann::json& j)
{
    SForecastDistribution d;
    for (std::size_t k = 0; k < kForecastPercentiles.size(); ++k)
        d.percentiles[k] = Number(j.value(PercentileKey(k), nlohmann::json()));
    d.mean = Number(j.value("mean", nlohmann::json()));
    return d;
}

} // namespace

Json RulesToJson(const SForecastRules& r)
{
    return Json{{"equityShare", r.equityShare},
                {"fixedIncomeRate", r.fixedIncomeRate},
                {"feeFraction", r.feeFraction},
                {"periodicDays", r.periodicDays},
                {"periodicMinDeviation", r.periodicMinDeviation},
                {"totalRule", r.totalRule},
                {"totalDeviation", r.totalDeviation}};
}

SForecastRules RulesFromJson(const nlohmann::json& j)
{
    SForecastRules r;
    r.equityShare = j.value("equityShare", r.equityShare);
    r.fixedIncomeRate = j.value("fixedIncomeRate", r.fixedIncomeRate);
    r.feeFraction = j.value("feeFraction", r.feeFraction);
    r.periodicDays = j.value("periodicDays", r.periodicDays);
    r.periodicMinDeviation = j.value("periodicMinDeviation", r.periodicMinDeviation);
    r.totalRule = j.value("totalRule", r.totalRule);
    r.totalDeviation = j.value("totalDeviation", r.totalDeviation);
    return r;
}

std::string PercentileKey(std::size_t k)
{
    return "p" + std::to_string(static_cast<int>(kForecastPercentiles[k]));
}

Json ForecastToJson(const SForecastResult& result, const SForecastSource& source)
{
    Json doc;
    doc["format"] = kForecastJsonFormat;
    doc["version"] = kForecastJsonVersion;
    doc["days"] = result.days;
    doc["years"] = static_cast<double>(result.days) / kForecastDaysPerYear;
    doc["paths"] = result.paths;
    doc["seed"] = result.seed;
    doc["blockLength"] = result.blockLength;
    doc["blockRule"] = result.blockRule;
    doc["history"] = {{"source", source.history},
                      {"benchmarkCode", source.benchmarkCode.empty() ? Json(nullptr) : Json(source.benchmarkCode)},
                      {"days", result.historyDays},
                      {"firstDate", source.firstDate},
                      {"lastDate", source.lastDate}};
    doc["scenario"] = source.scenarioFrom ? Json{{"from", source.scenarioFrom}, {"to", source.scenarioTo}}
                                          : Json(nullptr);
    doc["startValue"] = result.startValue;
    doc["rules"] = RulesToJson(result.rules);
    doc["bandAccuracy"] = "within half a bin of " + std::to_string(kBandBinWidth) +
                          " in ln(value / start) of the exact sample percentile";
    Json shares = Json::array();
    for (const SForecastShare& s : result.shares) {
        Json share;
        share["equityShare"] = s.equityShare;
        Json bands;
        for (std::size_t k = 0; k < kForecastPercentiles.size(); ++k) {
            Json column = Json::array();
            for (const auto& day : s.bands)
                column.push_back(day[k]);
            bands[PercentileKey(k)] = std::move(column);
        }
        share["bands"] = std::move(bands);
        share["annualReturn"] = DistributionJson(s.annualReturn);
        share["maxDrawdown"] = DistributionJson(s.maxDrawdown);
        share["endValue"] = DistributionJson(s.endValue);
        share["probEndBelowStart"] = s.probEndBelowStart;
        Json dd, rec;
        for (std::size_t k = 0; k < kDrawdownLimits.size(); ++k)
            dd[std::to_string(static_cast<int>(kDrawdownLimits[k] * 100 + 0.5))] = s.probDrawdownBeyond[k];
        for (std::size_t k = 0; k < kRecoveryYears.size(); ++k)
            rec[std::to_string(kRecoveryYears[k])] = s.probRecoveryLonger[k];
        share["probDrawdownBeyond"] = std::move(dd);
        share["probRecoveryLongerYears"] = std::move(rec);
        share["meanEndEquityShare"] = Value(s.meanEquityShare);
        shares.push_back(std::move(share));
    }
    doc["shares"] = std::move(shares);
    return doc;
}

bool ForecastFromJson(const nlohmann::json& doc, SForecastResult& result, SForecastSource& source,
                      std::string& error)
{
    try {
        if (!doc.is_object() || doc.value("format", "") != kForecastJsonFormat) {
            error = "not a forecast document";
            return false;
        }
        result = SForecastResult();
        result.days = doc.at("days").get<int>();
        result.paths = doc.at("paths").get<int>();
        result.seed = doc.at("seed").get<uint64_t>();
        result.blockLength = doc.at("blockLength").get<double>();
        result.blockRule = doc.value("blockRule", "");
        result.startValue = doc.at("startValue").get<double>();
        const auto& history = doc.at("history");
        result.historyDays = history.value("days", 0);
        source.history = history.value("source", "strategy");
        source.benchmarkCode = history.value("benchmarkCode", nlohmann::json()).is_string()
                                   ? history["benchmarkCode"].get<std::string>()
                                   : std::string();
        source.firstDate = history.value("firstDate", 0);
        source.lastDate = history.value("lastDate", 0);
        if (doc.contains("scenario") && doc["scenario"].is_object()) {
            source.scenarioFrom = doc["scenario"].value("from", 0);
            source.scenarioTo = doc["scenario"].value("to", 0);
        }
        result.rules = RulesFromJson(doc.at("rules"));
        for (const auto& share : doc.at("shares")) {
            SForecastShare s;
            s.equityShare = share.at("equityShare").get<double>();
            s.bands.resize(static_cast<std::size_t>(result.days));
            for (std::size_t k = 0; k < kForecastPercentiles.size(); ++k) {
                const auto& column = share.at("bands").at(PercentileKey(k));
                if (column.size() != s.bands.size()) {
                    error = "a band does not have one value a day";
                    return false;
                }
                for (std::size_t d = 0; d < s.bands.size(); ++d)
                    s.bands[d][k] = Number(column[d]);
            }
            s.annualReturn = DistributionFrom(share.at("annualReturn"));
            s.maxDrawdown = DistributionFrom(share.at("maxDrawdown"));
            s.endValue = DistributionFrom(share.at("endValue"));
            s.probEndBelowStart = share.at("probEndBelowStart").get<double>();
            for (std::size_t k = 0; k < kDrawdownLimits.size(); ++k)
                s.probDrawdownBeyond[k] = share.at("probDrawdownBeyond")
                                              .at(std::to_string(static_cast<int>(kDrawdownLimits[k] * 100 + 0.5)))
                                              .get<double>();
            for (std::size_t k = 0; k < kRecoveryYears.size(); ++k)
                s.probRecoveryLonger[k] =
                    share.at("probRecoveryLongerYears").at(std::to_string(kRecoveryYears[k])).get<double>();
            s.meanEquityShare = Number(share.value("meanEndEquityShare", nlohmann::json()));
            result.shares.push_back(std::move(s));
        }
        return true;
    } catch (const nlohmann::json::exception& e) {
        error = std::string("a malformed forecast document: ") + e.what();
        return false;
    }
}

} // namespace analytics
