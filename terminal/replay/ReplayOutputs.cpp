// The replay's files in the back-test's formats.
#include "terminal/replay/ReplayOutputs.h"

#include "analytics/ReportFile.h"
#include "common/Text.h"
#include "index/YieldItem.h"

#include <cstdio>
#include <utility>

namespace terminal::replay {

namespace {

// The back-test's report formats, so that the same readers take them.
std::string FundsText(const analytics::SRunData& run)
{
    std::string text = "日期,权益,市值,机动资金,固收,总资金\n";
    char line[256];
    for (const analytics::SFundsRow& f : run.funds) {
        std::snprintf(line, sizeof line, "%d,%.02f,%.02f,%.02f,%.02f,%.02f\n", f.date, f.equity,
                      f.marketValue, f.cash, f.fixedIncome, f.total);
        text += line;
    }
    return common::Utf8ToGbk(text);
}

std::string PoolText(const analytics::SRunData& run)
{
    // The header as the back-test's holdings report writes it.
    std::string text = "调仓日期,股票代码,股票代码,持股数量,市值\n";
    char line[256];
    for (const analytics::SHoldingRow& h : run.holdings) {
        std::snprintf(line, sizeof line, "%d,%s,%s,%lld,%f\n", h.date, h.code.c_str(), h.name.c_str(),
                      static_cast<long long>(h.shares), h.marketValue);
        text += line;
    }
    return common::Utf8ToGbk(text);
}

std::string IndexBytes(const analytics::SRunData& run)
{
    std::string bytes;
    for (const analytics::SIndexDay& d : run.days) {
        const float v = static_cast<float>(d.value);
        SYieldItem item{d.date, 0, d.equity, d.fixedIncome, v, v, v, v};
        bytes.append(reinterpret_cast<const char*>(&item), sizeof item);
    }
    return bytes;
}

} // namespace

std::filesystem::path ReplayFolder(const std::filesystem::path& home)
{
    return home / "Quantor" / "External" / "replay";
}

analytics::SBenchmarkSeries BenchmarkOf(const CMarket& market, const std::string& code)
{
    analytics::SBenchmarkSeries b;
    const SGoods* g = market.Find(code);
    if (!g)
        return b;
    b.code = g->fullCode();
    b.name = g->name;
    const SGoodsColumns c = g->Columns();
    for (int32_t i = 0; i < c.count; ++i)
        b.points.push_back({c.dates[i], c.fields[3][i]});
    return b;
}

std::string FeeCheckText(const std::vector<SFeeDifference>& differences)
{
    std::string text;
    for (const SFeeDifference& d : differences)
        text += d.message + "\n";
    if (differences.empty())
        text = "每笔交易的佣金、印花税和过户费都与规则表一致。\n";
    return text;
}

bool WriteAccountFiles(const std::filesystem::path& folder, const analytics::SRunData& run,
                       const std::vector<SFeeDifference>& differences, std::string& error)
{
    const std::pair<const char*, std::string> files[] = {
        {kAccountIndexFile, IndexBytes(run)},
        {kAccountFundsFile, FundsText(run)},
        {kAccountPoolFile, PoolText(run)},
        {kFeeCheckFile, FeeCheckText(differences)},
    };
    for (const auto& [name, bytes] : files)
        if (!analytics::WriteReportFile((folder / name).string(), bytes, error))
            return false;
    return true;
}

} // namespace terminal::replay
