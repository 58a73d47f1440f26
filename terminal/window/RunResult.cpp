// Locating a run's files and turning them into the result view's figures.
#include "terminal/window/RunResult.h"

#include "analytics/HtmlReport.h"
#include "analytics/MetricsJson.h"
#include "analytics/ReportFile.h"
#include "analytics/RunMetrics.h"
#include "analytics/RunReader.h"
#include "common/Text.h"
#include "engine/CalcSettings.h"
#include "engine/SettingsRules.h"
#include "host/IConfigStore.h"
#include "index/IndexFile.h"
#include "terminal/host/TerminalHost.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <set>

namespace terminal {

namespace {

// Where the module's dialog keeps its last settings.
constexpr const char* kSettingsSection = "AtvIdx900001";
constexpr const char* kFundsReportName = "900001资金状况.txt";

struct SSavedSettings {
    bool hasCondition = false;
    SCalcSettings settings{};
    std::string boardPath; // UTF-8
};

SSavedSettings ReadSavedSettings(host::IConfigStore* store)
{
    SSavedSettings saved;
    host::IConfigSection* section = store ? store->OpenSection(kSettingsSection) : nullptr;
    if (!section)
        return saved;
    auto readBlob = [section](const char* key, void* out, std::size_t size) {
        int32_t length = 0;
        const void* data = nullptr;
        bool ok = false;
        if (section->ReadBinary(key, &length, &data) && data) {
            ok = length == static_cast<int32_t>(size);
            if (ok)
                std::memcpy(out, data, size);
            section->FreeBinary(data);
        }
        return ok;
    };
    readBlob("Configure", &saved.settings.configure, sizeof(SCalcConfigure));
    saved.hasCondition = readBlob("Condition", &saved.settings.condition, sizeof(SCalcCondition));
    int32_t begin = 0;
    if (section->ReadInt("BeginDate", &begin))
        saved.settings.beginDate = begin;
    const char* board = nullptr;
    if (section->ReadString("CalcBoard", &board) && board) {
        saved.boardPath = common::GbkToUtf8(board);
        section->FreeString(board);
    }
    return saved;
}

std::string Format(const char* format, double value)
{
    if (std::isnan(value))
        return "—";
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, value);
    return buffer;
}

std::string Percent(double fraction)
{
    return Format("%.2f %%", fraction * 100.0);
}

std::string Date(int32_t d)
{
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d", d / 10000, d / 100 % 100, d % 100);
    return buffer;
}

// Below this annual volatility a run's returns hardly move (nothing but
// fixed income held): a Sharpe ratio over it only magnifies noise.
constexpr double kMeaningfulVolatility = 0.005;

// What the run held, from its holdings report: the stocks it ever held.
std::string HeldText(const analytics::SRunData& run)
{
    if (!run.holdingsListed)
        return "— 没有持仓报告（勾选“输出持仓报告”后可见）";
    std::set<std::string> codes;
    for (const analytics::SHoldingRow& row : run.holdings)
        codes.insert(row.code);
    if (codes.empty())
        return "没有买进任何股票";
    return std::to_string(codes.size()) + " 只股票";
}

std::vector<SResultFigure> KeyFigures(const analytics::SRunMetrics& m, const analytics::SRunData& run)
{
    const bool nothingHeld = run.holdingsListed && run.holdings.empty();
    std::vector<SResultFigure> out;
    auto add = [&out](std::string label, std::string value) {
        out.push_back({std::move(label), std::move(value)});
    };
    add("模拟天数", std::to_string(m.days) + " (" + Date(m.firstDate) + " 至 " + Date(m.lastDate) + ")");
    add("最终指数", Format("%.2f", m.finalIndex));
    add("总收益率", Percent(m.totalReturn));
    add("年化收益率", Percent(m.annualReturn));
    add("年化波动率", Percent(m.annualVolatility));
    std::string drawdown = Percent(m.maxDrawdown.depth);
    if (m.maxDrawdown.depth > 0)
        drawdown += " (" + Date(m.maxDrawdown.peakDate) + " 至 " + Date(m.maxDrawdown.troughDate) + ")";
    add("最大回撤", drawdown);
    if (std::isfinite(m.annualVolatility) && m.annualVolatility < kMeaningfulVolatility)
        add("夏普比率", "— 波动率只有 " + Percent(m.annualVolatility) + "，夏普比率没有意义");
    else
        add("夏普比率", Format("%.2f", m.sharpe));
    if (!m.benchmarkCode.empty()) {
        add("基准收益 (" + m.benchmarkName + ")", Percent(m.benchmarkTotalReturn));
        add("超额收益", Percent(m.excessReturn));
    }
    add("持有股票", HeldText(run));
    if (nothingHeld)
        add("平均权益占比", "— 没有买进股票，" + Percent(m.equityShareMean) + " 的权益预算闲置");
    else
        add("平均权益占比", Percent(m.equityShareMean));
    add(m.feesEstimated ? "手续费 (按持仓估算)" : "手续费", Format("%.2f 元", m.feesPaid));
    return out;
}

} // namespace

SRunResultFiles LastRunFiles(CTerminalHost& host)
{
    SRunResultFiles files;
    char hostDir[256] = {};
    host.GetHostDirectory(hostDir);
    hostDir[sizeof hostDir - 1] = '\0';
    files.indexFile = common::GbkPathToFs(IndexFilePath(hostDir));
    // The web report where tools/run-backtest.sh writes it, beside the index.
    files.htmlReport = std::filesystem::path(files.indexFile).replace_extension(".html");
    files.jsonReport = std::filesystem::path(files.indexFile).replace_extension(".json");
    files.chartImage = std::filesystem::path(files.indexFile).replace_extension(".png");
    const SSavedSettings saved = ReadSavedSettings(host.ConfigStore());
    const SCalcCondition& condition = saved.settings.condition;
    std::string holdings;
    if (saved.hasCondition) {
        if (!condition.writeHoldingsReport)
            return files;
        holdings.assign(condition.holdingsReportPath,
                        strnlen(condition.holdingsReportPath, sizeof condition.holdingsReportPath));
    } else {
        // No dialog run has saved its settings (a run from a settings file,
        // say): the reports are where such a run writes them by default.
        holdings = engine::DefaultHoldingsReportPath(hostDir, false);
        if (!std::filesystem::exists(common::GbkPathToFs(holdings)))
            return files;
    }
    if (holdings.empty())
        return files;
    files.holdingsReport = common::GbkPathToFs(holdings);
    // The funds report sits beside the holdings report, as the run writes it.
    const std::size_t sep = common::FindLastSeparator(holdings);
    const std::string folder = sep == std::string::npos ? std::string() : holdings.substr(0, sep + 1);
    files.fundsReport = common::GbkPathToFs(folder + common::Utf8ToGbk(kFundsReportName));
    return files;
}

namespace {

// The run as the analytics take it, from its files and the dialog's saved
// settings; false with error when the index file cannot be read.
bool ReadRunData(const SRunResultFiles& files, host::IConfigStore* store, analytics::SRunData& run,
                 std::string& error)
{
    if (!analytics::ReadIndexFile(files.indexFile.string(), run.days, error))
        return false;
    std::string ignored;
    if (!files.fundsReport.empty())
        analytics::ReadFundsReport(files.fundsReport.string(), run.funds, ignored);
    if (!files.holdingsReport.empty())
        run.holdingsListed =
            analytics::ReadHoldingsReport(files.holdingsReport.string(), run.holdings, ignored);
    const SSavedSettings saved = ReadSavedSettings(store);
    if (saved.hasCondition)
        run.facts = analytics::FactsFromSettings(saved.settings, saved.boardPath, analytics::kNoValue);
    return true;
}

bool OlderThan(const std::filesystem::path& file, const std::filesystem::path& than)
{
    std::error_code missing;
    const auto time = std::filesystem::last_write_time(file, missing);
    if (missing)
        return true;
    std::error_code none;
    const auto other = std::filesystem::last_write_time(than, none);
    return !none && time < other;
}

} // namespace

bool WebReportStale(const SRunResultFiles& files)
{
    return OlderThan(files.htmlReport, files.indexFile) || OlderThan(files.jsonReport, files.indexFile);
}

bool ChartImageStale(const SRunResultFiles& files)
{
    std::error_code error;
    return std::filesystem::exists(files.chartImage, error) && OlderThan(files.chartImage, files.indexFile);
}

bool WriteWebReport(const SRunResultFiles& files, host::IConfigStore* store,
                    host::IGoodsInfo* benchmark, std::string& error)
{
    analytics::SRunData run;
    if (!ReadRunData(files, store, run, error))
        return false;
    if (run.days.empty()) {
        error = "还没有回测结果：指数文件中没有数据";
        return false;
    }
    run.facts.title = "新Veltrum系统";
    const analytics::SRunMetrics metrics =
        analytics::ComputeMetrics(run, analytics::BenchmarkFromGoods(benchmark));
    const std::string json = analytics::MetricsToJson(metrics, run.facts)
                                 .dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
    return analytics::WriteReportFile(files.jsonReport.string(), json, error) &&
           analytics::WriteReportFile(files.htmlReport.string(),
                                      analytics::RenderHtmlReport(run, metrics), error);
}

SRunResult ReadRunResult(const SRunResultFiles& files, host::IConfigStore* store,
                         host::IGoodsInfo* benchmark)
{
    SRunResult result;
    analytics::SRunData run;
    if (!ReadRunData(files, store, run, result.error))
        return result;
    result.hasDays = !run.days.empty();
    if (!result.hasDays)
        return result;
    for (auto& [label, value] : run.facts.settings)
        result.settings.push_back({label, value});
    const analytics::SRunMetrics metrics =
        analytics::ComputeMetrics(run, analytics::BenchmarkFromGoods(benchmark));
    result.figures = KeyFigures(metrics, run);
    result.nothingSelected = run.holdingsListed && run.holdings.empty();
    return result;
}

} // namespace terminal
