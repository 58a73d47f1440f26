// The replay service: one statement in, the account's files out, and the
// result as Chinese rows of text for a page to show.
#include "terminal/replay/ReplayService.h"

#include "analytics/RunMetrics.h"
#include "common/Text.h"
#include "engine/Rulebook.h"
#include "terminal/replay/AccountReplay.h"
#include "terminal/replay/FeeCheck.h"
#include "terminal/replay/ReplayOutputs.h"
#include "terminal/replay/Statement.h"
#include "terminal/replay/TradeStats.h"

#include <cmath>
#include <string>
#include <utility>

namespace terminal::replay {

namespace {

constexpr const char* kBenchmarkCode = "SHHQ000001";

std::string Yuan(double v)
{
    return common::FixedText(v, 2) + " 元";
}

std::string Percent(double fraction, int decimals = 2)
{
    return std::isfinite(fraction) ? common::FixedText(100 * fraction, decimals) + "%" : "—";
}

// Converts the rows to the host's code page on their way out.
class CRows {
public:
    explicit CRows(host::IReplayRows* rows) : m_rows(rows) {}
    void Add(int32_t section, const std::string& label, const std::string& value)
    {
        if (m_rows != nullptr)
            m_rows->AddRow(section, common::Utf8ToGbk(label).c_str(), common::Utf8ToGbk(value).c_str());
    }

private:
    host::IReplayRows* m_rows;
};

} // namespace

CReplayService::CReplayService(const CMarket& market, std::filesystem::path home)
    : m_market(market), m_home(std::move(home))
{
}

int32_t CReplayService::ReplayStatement(const host::SReplayRequest& request, host::IReplayRows* sink)
{
    CRows rows(sink);
    auto refuse = [&](const std::string& why) {
        rows.Add(host::kReplayRowError, "", why);
        return 0;
    };
    if (request.statementPath == nullptr || request.statementPath[0] == '\0')
        return refuse("请选择交割单文件。");
    if (!(request.startingCash >= 0) || !std::isfinite(request.startingCash))
        return refuse("期初资金应为不小于 0 的金额。");
    if (request.checkCommission != 0 &&
        !(request.commissionRate >= 0 && request.commissionRate < 1 && request.commissionMinimum >= 0 &&
          std::isfinite(request.commissionMinimum)))
        return refuse("佣金费率应在 0 到 100% 之间，最低佣金不小于 0。");

    std::string error;
    auto statement = ReadStatement(common::GbkPathToFs(request.statementPath), nullptr, error);
    if (!statement)
        return refuse(error);
    SReplayOptions options;
    options.startingCash = request.startingCash;
    auto result = terminal::replay::ReplayStatement(*statement, m_market, options, error);
    if (!result)
        return refuse(error);
    SFeeCheckOptions fees;
    fees.checkCommission = request.checkCommission != 0;
    fees.commission.rate = request.commissionRate;
    fees.commission.minimum = request.commissionMinimum;
    const std::vector<SFeeDifference> differences =
        CheckFees(*statement, engine::Rulebook::Builtin(), fees);
    const analytics::SRunData& run = result->run;
    const std::filesystem::path folder = ReplayFolder(m_home);
    if (!WriteAccountFiles(folder, run, differences, error))
        return refuse("交割单回测的结果文件没有写成：" + error);

    const STradeStats trading = TradeStatsOf(*statement, run.days);
    const analytics::SRunMetrics metrics =
        analytics::ComputeMetrics(run, BenchmarkOf(m_market, kBenchmarkCode));
    const analytics::SIndexDay& last = run.days.back();
    rows.Add(host::kReplayRowFigure, "回放区间",
             std::to_string(run.days.front().date) + " 至 " + std::to_string(last.date) + "，" +
                 std::to_string(run.days.size()) + " 个交易日");
    rows.Add(host::kReplayRowFigure, "账户指数", common::FixedText(last.value, 2));
    rows.Add(host::kReplayRowFigure, "时间加权收益", Percent(last.value / analytics::kIndexBase - 1));
    rows.Add(host::kReplayRowFigure, "资金加权年化收益", Percent(result->moneyWeighted));
    rows.Add(host::kReplayRowFigure, "最大回撤", Percent(metrics.maxDrawdown.depth));
    if (!metrics.benchmarkCode.empty())
        rows.Add(host::kReplayRowFigure, "同期上证指数", Percent(metrics.benchmarkTotalReturn));
    rows.Add(host::kReplayRowFigure, "净转入", Yuan(result->deposits));
    rows.Add(host::kReplayRowFigure, "期末市值", Yuan(last.equity));
    rows.Add(host::kReplayRowFigure, "佣金 / 印花税 / 过户费 / 其他",
             common::FixedText(trading.commission, 2) + " / " + common::FixedText(trading.stampDuty, 2) + " / " +
                 common::FixedText(trading.transferFee, 2) + " / " + common::FixedText(trading.otherFees, 2) +
                 " 元");
    rows.Add(host::kReplayRowFigure, "年换手率", common::FixedText(trading.turnoverPerYear, 2) + " 倍");

    if (trading.roundTrips.empty())
        rows.Add(host::kReplayRowRoundTrips, "来回交易", "没有完整的买入再卖出");
    else
        rows.Add(host::kReplayRowRoundTrips, "来回交易",
                 std::to_string(trading.roundTrips.size()) + " 笔，盈利的占 " +
                     Percent(trading.winRate, 1) + "，平均持有 " + common::FixedText(trading.meanDays, 1) +
                     " 天（中位 " + common::FixedText(trading.medianDays, 1) + " 天）");
    for (const SFeeDifference& d : differences)
        rows.Add(host::kReplayRowFeeDifference, d.fee, d.message);
    if (!fees.checkCommission)
        rows.Add(host::kReplayRowNote, "", "佣金没有核对：不知道账户的佣金费率。");
    for (const std::string& note : result->notes)
        rows.Add(host::kReplayRowNote, "", note);
    rows.Add(host::kReplayRowFolder, "", folder.string());
    return 1;
}

} // namespace terminal::replay
