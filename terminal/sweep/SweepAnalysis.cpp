// The analysis of a finished sweep: neighbourhood medians, a heat map and
// the overfitting figures.
#include "terminal/sweep/SweepAnalysis.h"

#include "analytics/Overfitting.h"
#include "analytics/ReportFile.h"
#include "analytics/RunReader.h"
#include "analytics/StabilityMap.h"
#include "analytics/SweepReport.h"
#include "common/Text.h"
#include "terminal/backtest/JsonInput.h"
#include "terminal/cli/CommandLine.h"
#include "terminal/command/ExitCodes.h"
#include "terminal/sweep/SweepResults.h"
#include "terminal/sweep/WalkForward.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <map>

namespace terminal::sweep {

namespace {

namespace fs = std::filesystem;
constexpr const char* kWho = "sweep analyse";
constexpr const char* kRunIndexFile = "AtvIdx900001.dat";
constexpr std::uintmax_t kMaxWalkForwardBytes = 64u << 20;

nlohmann::ordered_json Num(double v)
{
    return std::isfinite(v) ? nlohmann::ordered_json(v) : nlohmann::ordered_json();
}

// The places of every valid row on every axis. Numeric axes in rising
// order, one step apart; other axes (switch periods, runs) in the order the
// rows name them, two steps apart, so that only equal values are neighbours.
struct SAxisPlaces {
    std::vector<std::vector<nlohmann::json>> values; // per axis, by place
    analytics::SGridFigures grid;
};

SAxisPlaces PlacesOf(const SResultTable& table, const std::vector<const SResultRow*>& rows,
                     double SRunFigures::*member)
{
    SAxisPlaces out;
    const std::size_t axes = table.axes.size();
    out.values.resize(axes);
    std::vector<bool> numeric(axes, true);
    for (std::size_t a = 0; a < axes; ++a) {
        for (const SResultRow* row : rows) {
            const nlohmann::json& v = row->axisValues[a];
            numeric[a] = numeric[a] && v.is_number();
            if (std::find(out.values[a].begin(), out.values[a].end(), v) == out.values[a].end())
                out.values[a].push_back(v);
        }
        if (numeric[a])
            std::sort(out.values[a].begin(), out.values[a].end(),
                      [](const nlohmann::json& x, const nlohmann::json& y) {
                          return x.get<double>() < y.get<double>();
                      });
        const int32_t size = static_cast<int32_t>(out.values[a].size());
        out.grid.axisSizes.push_back(numeric[a] ? size : std::max(1, 2 * size - 1));
    }
    for (const SResultRow* row : rows) {
        std::vector<int32_t> place;
        for (std::size_t a = 0; a < axes; ++a) {
            const auto at = std::find(out.values[a].begin(), out.values[a].end(), row->axisValues[a]);
            const auto index = static_cast<int32_t>(at - out.values[a].begin());
            place.push_back(numeric[a] ? index : 2 * index);
        }
        out.grid.places.push_back(std::move(place));
        out.grid.figure.push_back(row->figures.*member);
    }
    return out;
}

// The daily returns of a run's index file, the first day against 1000.
bool ReturnsOf(const fs::path& file, std::vector<double>& returns, std::string& error)
{
    std::vector<analytics::SIndexDay> days;
    if (!analytics::ReadIndexFile(file.string(), days, error))
        return false;
    returns.clear();
    double before = analytics::kIndexBase;
    for (const analytics::SIndexDay& d : days) {
        returns.push_back(d.value / before - 1);
        before = d.value;
    }
    return true;
}

nlohmann::ordered_json Overfitting(const std::vector<const SResultRow*>& rows, const fs::path& runsFolder,
                                   int splits)
{
    nlohmann::ordered_json out;
    std::vector<std::vector<double>> returns;
    std::string error;
    for (const SResultRow* row : rows) {
        const fs::path file = runsFolder / row->runId / kRunIndexFile;
        std::error_code ec;
        if (!fs::exists(file, ec)) {
            out["available"] = false;
            out["reason"] = "the runs' index files are missing: run the sweep with --keep-runs";
            return out;
        }
        returns.emplace_back();
        if (!ReturnsOf(file, returns.back(), error)) {
            out["available"] = false;
            out["reason"] = error;
            return out;
        }
        if (returns.back().size() != returns.front().size()) {
            out["available"] = false;
            out["reason"] = "the runs cover different days (an endDate or beginDate axis): "
                            "the figures compare runs over the same days";
            return out;
        }
    }
    if (returns.size() < 2) {
        out["available"] = false;
        out["reason"] = "fewer than two runs";
        return out;
    }
    std::vector<analytics::SReturnMoments> moments;
    std::size_t best = 0;
    for (std::size_t i = 0; i < returns.size(); ++i) {
        moments.push_back(analytics::MomentsOf(returns[i]));
        if (std::isfinite(moments[i].sharpe) &&
            (!std::isfinite(moments[best].sharpe) || moments[i].sharpe > moments[best].sharpe))
            best = i;
    }
    double mean = 0, n = 0;
    for (const auto& m : moments)
        if (std::isfinite(m.sharpe)) {
            mean += m.sharpe;
            ++n;
        }
    mean /= std::max(n, 1.0);
    double variance = 0;
    for (const auto& m : moments)
        if (std::isfinite(m.sharpe))
            variance += (m.sharpe - mean) * (m.sharpe - mean);
    variance = n > 1 ? variance / (n - 1) : analytics::kNoValue;
    const analytics::SDeflatedSharpe dsr =
        analytics::DeflatedSharpe(moments[best], variance, static_cast<int64_t>(returns.size()));
    const analytics::SOverfitting pbo = analytics::ProbabilityOfOverfitting(returns, splits);
    out["available"] = true;
    out["trials"] = returns.size();
    out["days"] = returns.front().size();
    out["bestRunId"] = rows[best]->runId;
    out["bestDailySharpe"] = Num(moments[best].sharpe);
    out["skewness"] = Num(moments[best].skewness);
    out["kurtosis"] = Num(moments[best].kurtosis);
    out["trialSharpeVariance"] = Num(variance);
    out["expectedMaxSharpe"] = Num(dsr.benchmark);
    out["deflatedSharpe"] = Num(dsr.value);
    out["splits"] = pbo.splits;
    out["combinations"] = pbo.combinations;
    out["probabilityOfOverfitting"] = Num(pbo.probability);
    return out;
}

// The figures' names in the report, and which are shown in percent.
struct SFigureLabel {
    const char* name;
    const char* label;
    bool percent;
};
constexpr SFigureLabel kLabels[] = {
    {"return", "总收益率", true},        {"annual_return", "年化收益率", true},
    {"volatility", "年化波动率", true},  {"sharpe", "夏普比率", false},
    {"max_drawdown", "最大回撤", true},  {"calmar", "卡玛比率", false},
    {"excess_return", "超额收益", true}, {"fees", "手续费（元）", false},
    {"turnover", "年换手率", false},
};

const SFigureLabel& LabelOf(const std::string& name)
{
    for (const SFigureLabel& l : kLabels)
        if (name == l.name)
            return l;
    static const SFigureLabel none{"", "", false};
    return none;
}

// The report page's data: the table's every row with its median, the map
// and the overfitting figures of the analysis.
nlohmann::ordered_json ReportData(const SResultTable& table, const nlohmann::ordered_json& analysis,
                                  const std::string& title)
{
    nlohmann::ordered_json data;
    data["title"] = title;
    data["figure"] = table.sort;
    data["figureLabel"] = LabelOf(table.sort).label;
    data["figurePercent"] = LabelOf(table.sort).percent;
    data["axes"] = table.axes;
    nlohmann::ordered_json columns = nlohmann::ordered_json::array();
    for (const SFigureInfo& f : Figures())
        columns.push_back({{"name", f.name}, {"label", LabelOf(f.name).label[0] ? LabelOf(f.name).label : f.name},
                           {"percent", LabelOf(f.name).percent}, {"decimals", f.decimals}});
    data["columns"] = columns;
    std::map<std::string, nlohmann::ordered_json> medians;
    for (const auto& e : analysis["neighbourhood"])
        medians[e["runId"].get<std::string>()] = e["neighbourhoodMedian"];
    nlohmann::ordered_json rows = nlohmann::ordered_json::array();
    for (const SResultRow& row : table.rows) {
        nlohmann::ordered_json r;
        r["runId"] = row.runId;
        r["status"] = row.status == ERowStatus::Ok ? "ok" : row.status == ERowStatus::Invalid ? "invalid" : "failed";
        r["axes"] = nlohmann::ordered_json::parse(row.axisValues.dump());
        nlohmann::ordered_json figures = nlohmann::ordered_json::array();
        for (const SFigureInfo& f : Figures())
            figures.push_back(Num(row.figures.*(f.member)));
        r["figures"] = figures;
        const auto m = medians.find(row.runId);
        r["median"] = m == medians.end() ? nlohmann::ordered_json() : m->second;
        rows.push_back(r);
    }
    data["rows"] = rows;
    data["map"] = analysis.contains("map") ? analysis["map"] : nlohmann::ordered_json();
    data["overfitting"] = analysis["overfitting"];
    return data;
}

// A walk-forward folder's windows and chained index for the report, from
// walkforward.json and WalkForward.dat; false with error when one is missing
// or damaged.
bool WalkForwardData(const fs::path& folder, nlohmann::ordered_json& out, std::string& error)
{
    std::string text;
    if (!backtest::ReadBoundedFile((folder / kWalkForwardJson).string(), kMaxWalkForwardBytes, text, error))
        return false;
    nlohmann::ordered_json walk = nlohmann::ordered_json::parse(text, nullptr, false);
    if (walk.is_discarded() || !walk.is_object() || walk.value("format", std::string()) != "veltrum-walk-forward" ||
        !walk.contains("windows") || !walk["windows"].is_array() || !walk.contains("pick") ||
        !walk["pick"].is_string()) {
        error = (folder / kWalkForwardJson).string() + ": not a walk-forward's result";
        return false;
    }
    std::vector<analytics::SIndexDay> days;
    if (!analytics::ReadIndexFile((folder / kWalkForwardIndex).string(), days, error))
        return false;
    const std::string pick = walk["pick"].get<std::string>();
    out["pick"] = pick;
    out["pickLabel"] = LabelOf(pick).label[0] ? LabelOf(pick).label : pick.c_str();
    out["pickPercent"] = LabelOf(pick).percent;
    out["windows"] = walk["windows"];
    out["inSampleMean"] = walk.value("inSampleMean", nlohmann::ordered_json::object());
    out["outOfSample"] = walk.value("outOfSample", nlohmann::ordered_json::object());
    nlohmann::ordered_json series = nlohmann::ordered_json::array();
    for (const analytics::SIndexDay& d : days)
        series.push_back({d.date, d.value});
    out["days"] = series;
    return true;
}

// The results table a walk-forward folder is analysed by: its last window's
// in-sample sweep (the choice a user would act on next).
fs::path LastWindowFolder(const fs::path& folder, const nlohmann::ordered_json& walk)
{
    char name[32];
    std::snprintf(name, sizeof name, "window-%02zu", walk["windows"].size());
    return folder / name;
}

} // namespace

bool AnalyseSweep(const SResultTable& table, const fs::path& runsFolder, int splits,
                  const std::vector<std::string>& mapAxes, nlohmann::ordered_json& out, std::string& error)
{
    const SFigureInfo* figure = FindFigure(table.sort);
    if (!figure) {
        error = "unknown figure " + table.sort;
        return false;
    }
    if (splits < 2 || splits % 2 != 0 || splits > 24) {
        error = "--splits takes an even number from 2 to 24";
        return false;
    }
    std::vector<const SResultRow*> rows;
    for (const SResultRow& row : table.rows)
        if (row.status == ERowStatus::Ok && std::isfinite(row.figures.*(figure->member)))
            rows.push_back(&row);
    std::sort(rows.begin(), rows.end(),
              [](const SResultRow* a, const SResultRow* b) { return a->runId < b->runId; });

    const SAxisPlaces places = PlacesOf(table, rows, figure->member);
    const std::vector<double> medians = analytics::NeighbourhoodMedian(places.grid);
    std::vector<std::size_t> order(rows.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return figure->higherIsBetter ? medians[a] > medians[b] : medians[a] < medians[b];
    });
    out["format"] = "veltrum-sweep-analysis";
    out["version"] = 1;
    out["figure"] = table.sort;
    nlohmann::ordered_json stability = nlohmann::ordered_json::array();
    for (std::size_t i : order) {
        nlohmann::ordered_json entry;
        entry["runId"] = rows[i]->runId;
        nlohmann::ordered_json axes;
        for (std::size_t a = 0; a < table.axes.size(); ++a)
            axes[table.axes[a]] = rows[i]->axisValues[a];
        entry["axes"] = axes;
        entry["figure"] = Num(rows[i]->figures.*(figure->member));
        entry["neighbourhoodMedian"] = Num(medians[i]);
        stability.push_back(entry);
    }
    out["neighbourhood"] = stability;

    if (!mapAxes.empty()) {
        int32_t ids[2];
        for (int k = 0; k < 2; ++k) {
            const auto at = std::find(table.axes.begin(), table.axes.end(), mapAxes[static_cast<std::size_t>(k)]);
            if (at == table.axes.end()) {
                error = "--map: the sweep has no axis \"" + mapAxes[static_cast<std::size_t>(k)] + "\"";
                return false;
            }
            ids[k] = static_cast<int32_t>(at - table.axes.begin());
        }
        if (ids[0] == ids[1]) {
            error = "--map takes two different axes";
            return false;
        }
        // The heat map takes each cell's best: the highest after the sign of
        // figures where lower is better is turned.
        analytics::SGridFigures grid = places.grid;
        if (!figure->higherIsBetter)
            for (double& v : grid.figure)
                v = -v;
        const analytics::SHeatMap map = analytics::HeatMapOf(grid, ids[0], ids[1], analytics::EOtherAxes::best);
        nlohmann::ordered_json cells = nlohmann::ordered_json::array();
        for (int32_t y = 0; y < map.ySize; ++y) {
            nlohmann::ordered_json line = nlohmann::ordered_json::array();
            for (int32_t x = 0; x < map.xSize; ++x) {
                const double v = map.cells[static_cast<std::size_t>(y * map.xSize + x)];
                line.push_back(Num(figure->higherIsBetter ? v : -v));
            }
            cells.push_back(line);
        }
        // Places two apart (other axes) carry a value at every second step.
        auto valuesOf = [&](int32_t axis, int32_t size) {
            nlohmann::ordered_json values = nlohmann::ordered_json::array();
            const auto& known = places.values[static_cast<std::size_t>(axis)];
            const bool spaced = size != static_cast<int32_t>(known.size());
            for (int32_t i = 0; i < size; ++i)
                values.push_back(spaced ? (i % 2 == 0 ? nlohmann::ordered_json::parse(known[static_cast<std::size_t>(i / 2)].dump())
                                                      : nlohmann::ordered_json())
                                        : nlohmann::ordered_json::parse(known[static_cast<std::size_t>(i)].dump()));
            return values;
        };
        out["map"] = {{"x", mapAxes[0]}, {"y", mapAxes[1]}, {"xValues", valuesOf(ids[0], map.xSize)},
                      {"yValues", valuesOf(ids[1], map.ySize)}, {"cells", cells}};
    }
    out["overfitting"] = Overfitting(rows, runsFolder, splits);
    return true;
}

fs::path TableFolderOf(const fs::path& folder)
{
    std::error_code ec;
    if (fs::exists(folder / kResultsJson, ec) || !fs::exists(folder / kWalkForwardJson, ec))
        return folder;
    std::string text, error;
    if (!backtest::ReadBoundedFile((folder / kWalkForwardJson).string(), kMaxWalkForwardBytes, text, error))
        return folder;
    const nlohmann::ordered_json walk = nlohmann::ordered_json::parse(text, nullptr, false);
    if (walk.is_discarded() || !walk.is_object() || !walk.contains("windows") || !walk["windows"].is_array() ||
        walk["windows"].empty())
        return folder;
    return LastWindowFolder(folder, walk);
}

bool IsAnalyse(const std::vector<std::string>& args)
{
    return !args.empty() && args.front() == "analyse";
}

int RunSweepAnalyse(const std::vector<std::string>& args, const SCommandIo& io)
{
    std::string out, html, splitsText, map;
    int splits = 16;
    std::vector<std::string> mapAxes;
    cli::CCommandLine line("usage: sweep analyse --out DIR [--splits N] [--map X,Y] [--html FILE]");
    line.Value("--out", "DIR", out)
        .Value("--splits", "N", splitsText)
        .Value("--map", "X,Y", map)
        .Value("--html", "FILE", html);
    std::string wrong;
    if (line.Parse({args.begin() + 1, args.end()}, wrong) == cli::EParse::Usage) {
        PrintError(io.err, kWho, wrong);
        return kExitUsage;
    }
    if (line.Given("--splits")) {
        auto [end, ec] = std::from_chars(splitsText.data(), splitsText.data() + splitsText.size(), splits);
        if (ec != std::errc() || end != splitsText.data() + splitsText.size()) {
            PrintError(io.err, kWho, "--splits takes an even number from 2 to 24");
            return kExitUsage;
        }
    }
    if (line.Given("--map")) {
        const std::size_t comma = map.find(',');
        if (comma == std::string::npos) {
            PrintError(io.err, kWho, "--map takes two axes, e.g. --map positionCount,fixedEquityPct");
            return kExitUsage;
        }
        mapAxes = {map.substr(0, comma), map.substr(comma + 1)};
    }
    if (out.empty()) {
        PrintError(io.err, kWho, "--out DIR is required (the folder of a finished sweep)");
        return kExitUsage;
    }
    const fs::path folder = out;
    std::string error;
    // A walk-forward's folder: the report gains the walk-forward section and,
    // having no results table of its own, shows its last window's.
    std::error_code exists;
    nlohmann::ordered_json walk;
    fs::path tableFolder = folder;
    if (fs::exists(folder / kWalkForwardJson, exists)) {
        if (!WalkForwardData(folder, walk, error)) {
            PrintError(io.err, kWho, error);
            return kExitUsage;
        }
        tableFolder = TableFolderOf(folder);
    }
    SResultTable table;
    if (!ReadResultsJson(tableFolder / kResultsJson, table, error)) {
        PrintError(io.err, kWho, error);
        return kExitUsage;
    }
    nlohmann::ordered_json analysis;
    if (!AnalyseSweep(table, tableFolder / "runs", splits, mapAxes, analysis, error)) {
        PrintError(io.err, kWho, error);
        return kExitUsage;
    }
    if (!analytics::WriteReportFile((folder / kAnalysisJson).string(), analysis.dump(2) + "\n", error)) {
        PrintError(io.err, kWho, error);
        return kExitFailed;
    }
    if (!html.empty()) {
        nlohmann::ordered_json data = ReportData(table, analysis, folder.filename().string());
        if (!walk.is_null())
            data["walkForward"] = walk;
        if (!analytics::WriteReportFile(html, analytics::RenderSweepReport(data), error)) {
            PrintError(io.err, kWho, error);
            return kExitFailed;
        }
    }
    const auto& neighbourhood = analysis["neighbourhood"];
    std::fprintf(io.out, "best by the neighbourhood median of %s (a plateau before a lone peak):\n",
                 table.sort.c_str());
    std::fprintf(io.out, " #  run id        %10s  median\n", table.sort.c_str());
    for (std::size_t i = 0; i < std::min<std::size_t>(10, neighbourhood.size()); ++i) {
        const auto& e = neighbourhood[i];
        auto text = [](const nlohmann::ordered_json& v) {
            return v.is_number() ? common::FixedText(v.get<double>(), 3) : std::string("-");
        };
        std::fprintf(io.out, "%2zu  %s  %10s  %6s\n", i + 1, e["runId"].get<std::string>().c_str(),
                     text(e["figure"]).c_str(), text(e["neighbourhoodMedian"]).c_str());
    }
    const auto& o = analysis["overfitting"];
    if (o["available"].get<bool>()) {
        auto text = [](const nlohmann::ordered_json& v, int d) {
            return v.is_number() ? common::FixedText(v.get<double>(), d) : std::string("-");
        };
        std::fprintf(io.out,
                     "deflated Sharpe ratio of the best of %zu runs: %s (expected best daily Sharpe "
                     "without skill %s, the best %s)\n",
                     o["trials"].get<std::size_t>(), text(o["deflatedSharpe"], 3).c_str(),
                     text(o["expectedMaxSharpe"], 4).c_str(), text(o["bestDailySharpe"], 4).c_str());
        std::fprintf(io.out, "probability of back-test overfitting: %s (%d splits, %lld combinations)\n",
                     text(o["probabilityOfOverfitting"], 3).c_str(), o["splits"].get<int>(),
                     o["combinations"].get<long long>());
    } else {
        std::fprintf(io.out, "overfitting figures: %s\n", o["reason"].get<std::string>().c_str());
    }
    std::fprintf(io.out, "analysis: %s\n", (folder / kAnalysisJson).string().c_str());
    if (!html.empty())
        std::fprintf(io.out, "report: %s\n", html.c_str());
    return kExitOk;
}

} // namespace terminal::sweep
