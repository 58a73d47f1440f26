// The analytics of a command-line run and its reports.
#include "terminal/backtest/RunReports.h"

#include "analytics/HtmlReport.h"
#include "analytics/MetricsJson.h"
#include "analytics/ReportFile.h"
#include "analytics/RunMetrics.h"
#include "analytics/RunReader.h"
#include "analytics/SummaryText.h"
#include "common/Sha256.h"
#include "common/Text.h"
#include "engine/AshareRules.h"
#include "engine/BatchEntry.h"
#include "terminal/command/CommandIo.h"
#include "terminal/host/TerminalHost.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <filesystem>

namespace terminal::backtest {

std::string BatchText(const char* text, std::size_t capacity)
{
    return std::string(text, strnlen(text, capacity));
}

std::string BatchPath(const char* gbk, std::size_t capacity)
{
    const std::string text = BatchText(gbk, capacity);
    return text.empty() ? text : common::GbkPathToFs(text).string();
}

bool ParseRiskFree(const std::string& text, std::optional<double>& rate, std::string& error)
{
    double percent = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), percent);
    if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(percent) ||
        percent < 0 || percent > 100) {
        error = "--risk-free takes a percent from 0 to 100, not \"" + text + "\"";
        return false;
    }
    rate = percent / 100.0;
    return true;
}

std::string BenchmarkCodeFor(terminal::CTerminalHost& host, const SCalcSettings& settings,
                             const SRunReportOptions& options)
{
    if (!options.benchmarkCode.empty())
        return host.FindGoods(options.benchmarkCode) ? options.benchmarkCode : std::string();
    if (settings.configure.configMode == kConfigVarying && host.GoodsById()) {
        if (host::IGoodsInfo* target = host.GoodsById()->GetGoods(settings.configure.targetIndexId)) {
            if (const char* code = target->GetFullCode())
                return code;
        }
    }
    return analytics::kDefaultBenchmarkCode;
}

namespace {

// Whether the index file at path holds exactly series: while it does, the
// reports beside it are this run's too (a run replaces them together, under
// the home's run lock).
bool IndexFileHolds(const std::string& path, const std::vector<SYieldItem>& series)
{
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return false;
    const std::size_t bytes = series.size() * sizeof(SYieldItem);
    std::string data(bytes + 1, '\0');
    const std::size_t got = std::fread(data.data(), 1, data.size(), file);
    std::fclose(file);
    return got == bytes && std::memcmp(data.data(), series.data(), bytes) == 0;
}

} // namespace

namespace {

bool ReadWholeFile(const std::string& path, std::string& text, std::string& error)
{
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        error = "cannot open " + path + ": " + std::strerror(errno);
        return false;
    }
    text.clear();
    char buffer[1 << 16];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;)
        text.append(buffer, n);
    const bool ok = !std::ferror(file);
    std::fclose(file);
    if (!ok)
        error = "cannot read " + path;
    return ok;
}

} // namespace

bool ReadReportTexts(const SBatchResult& result, const std::vector<SYieldItem>& series,
                     SReportTexts& texts, std::string& error)
{
    // Another run may replace the reports as soon as this one let the run
    // lock go. The index file, replaced with them, tells: it must be this
    // run's before and after they are read.
    const std::string index = BatchPath(result.indexFile, sizeof result.indexFile);
    const auto replaced = [&] {
        error = "another back-test on this home replaced this run's index file and reports "
                "before they were read back; the figures are left out";
        return false;
    };
    if (!index.empty() && !IndexFileHolds(index, series))
        return replaced();
    texts = SReportTexts{};
    texts.holdingsPath = BatchPath(result.holdingsReport, sizeof result.holdingsReport);
    if (!texts.holdingsPath.empty() &&
        !ReadWholeFile(texts.holdingsPath, texts.holdings.emplace(), error))
        return false;
    texts.fundsPath = BatchPath(result.fundsReport, sizeof result.fundsReport);
    if (!texts.fundsPath.empty() && !ReadWholeFile(texts.fundsPath, texts.funds.emplace(), error))
        return false;
    if (!texts.holdingsPath.empty()) {
        // Beside the holdings report; only a run in the mode writes one.
        const std::size_t sep = texts.holdingsPath.find_last_of('/');
        texts.fillsPath = (sep == std::string::npos ? std::string() : texts.holdingsPath.substr(0, sep + 1)) +
                          engine::kFillLogFileName;
        std::error_code ec;
        if (std::filesystem::is_regular_file(texts.fillsPath, ec) &&
            !ReadWholeFile(texts.fillsPath, texts.fills.emplace(), error))
            return false;
    }
    if (!index.empty() && !IndexFileHolds(index, series))
        return replaced();
    return true;
}

bool LoadRunData(const SBatchResult& result, const std::vector<SYieldItem>& series,
                 const SCalcSettings& settings, const std::string& boardPathGbk,
                 const std::string& title, analytics::SRunData& run, std::string& error)
{
    SReportTexts texts;
    return ReadReportTexts(result, series, texts, error) &&
           RunDataFromTexts(series, texts, settings, boardPathGbk, result.feesPaid, title, run,
                            error);
}

bool RunDataFromTexts(const std::vector<SYieldItem>& series, const SReportTexts& texts,
                      const SCalcSettings& settings, const std::string& boardPathGbk,
                      double feesPaid, const std::string& title, analytics::SRunData& run,
                      std::string& error)
{
    run = analytics::SRunData{};
    run.days = analytics::IndexDaysFrom(series);
    if (texts.holdings) {
        if (!analytics::ParseHoldingsReport(*texts.holdings, run.holdings, error)) {
            error = texts.holdingsPath + ": " + error;
            return false;
        }
        run.holdingsListed = true;
    }
    if (texts.funds && !analytics::ParseFundsReport(*texts.funds, run.funds, error)) {
        error = texts.fundsPath + ": " + error;
        return false;
    }
    run.facts = analytics::FactsFromSettings(settings, common::GbkToUtf8(boardPathGbk), feesPaid);
    run.facts.title = title;
    // A fill log left by an earlier run in the mode is not this run's.
    if (texts.fills && engine::AshareRulesOn(settings.ashare) &&
        !engine::ParseFillLogText(common::GbkToUtf8(*texts.fills), run.facts.fills, error)) {
        error = texts.fillsPath + ": " + error;
        return false;
    }
    return true;
}

void AddFills(const SCalcSettings& settings, const std::vector<engine::SFill>& fills,
              analytics::SRunData& run)
{
    if (engine::AshareRulesOn(settings.ashare))
        run.facts.fills = fills;
}

bool RunDataFromMemory(const std::vector<SYieldItem>& series, const std::string& holdingsText,
                       const std::string& fundsText, const SCalcSettings& settings,
                       const std::string& boardPathGbk, double feesPaid, const std::string& title,
                       analytics::SRunData& run, std::string& error)
{
    SReportTexts texts;
    if (!holdingsText.empty())
        texts.holdings = holdingsText;
    if (!fundsText.empty())
        texts.funds = fundsText;
    if (RunDataFromTexts(series, texts, settings, boardPathGbk, feesPaid, title, run, error))
        return true;
    // No file to name: the reports were kept in memory.
    if (error.starts_with(": "))
        error.erase(0, 2);
    return false;
}

analytics::SRunMetrics MeasureRun(terminal::CTerminalHost& host, const analytics::SRunData& run,
                                  const std::string& benchmarkCode,
                                  std::optional<double> riskFreeRate, std::FILE* err)
{
    const analytics::SBenchmarkSeries benchmark =
        analytics::BenchmarkFromGoods(host.FindGoods(benchmarkCode));
    if (benchmark.points.empty() && err)
        PrintError(err, "backtest",
                   "no day series for the benchmark " + benchmarkCode + "; figures against it are left out");
    analytics::SMetricOptions options;
    options.riskFreeRate = riskFreeRate;
    return analytics::ComputeMetrics(run, benchmark, options);
}

std::string IndexSha256(const std::vector<SYieldItem>& series)
{
    return common::Sha256Hex(std::string_view(reinterpret_cast<const char*>(series.data()),
                                              series.size() * sizeof(SYieldItem)));
}

bool WriteRunReports(const analytics::SRunData& run, const analytics::SRunMetrics& metrics,
                     const SRunReportOptions& options, std::FILE* out, std::FILE* err,
                     const std::string& indexSha256)
{
    std::fputs(analytics::FormatKeyFigures(metrics).c_str(), out);

    bool ok = true;
    std::string error;
    if (!options.jsonPath.empty()) {
        nlohmann::json figures = analytics::MetricsToJson(metrics, run.facts);
        if (!indexSha256.empty())
            figures["indexFileSha256"] = indexSha256;
        const std::string text =
            figures.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
        if (analytics::WriteReportFile(options.jsonPath, text, error)) {
            std::fprintf(out, "json report:           %s\n", options.jsonPath.c_str());
        } else {
            PrintError(err, "backtest", error);
            ok = false;
        }
    }
    if (!options.htmlPath.empty()) {
        std::string page = analytics::RenderHtmlReport(run, metrics);
        // Which index file the page belongs to, for a reader to compare.
        static const std::string kCharset = "<meta charset=\"utf-8\">\n";
        if (const std::size_t at = page.find(kCharset); !indexSha256.empty() && at != std::string::npos)
            page.insert(at + kCharset.size(),
                        "<meta name=\"veltrum-index-sha256\" content=\"" + indexSha256 + "\">\n");
        if (analytics::WriteReportFile(options.htmlPath, page, error)) {
            std::fprintf(out, "html report:           %s\n", options.htmlPath.c_str());
        } else {
            PrintError(err, "backtest", error);
            ok = false;
        }
    }
    return ok;
}

} // namespace terminal::backtest
