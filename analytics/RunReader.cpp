// Reading a run's files and records into the analytics' inputs.
#include "analytics/RunReader.h"

#include "analytics/FigureText.h"
#include "common/CivilDate.h"
#include "common/Text.h"
#include "engine/AshareRules.h"
#include "engine/MoreConditions.h"
#include "host/HostTypes.h"
#include "host/IGoodsInfo.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <unordered_map>

namespace analytics {

namespace {

// The fields of a comma-separated line into fields (its room kept from line
// to line); the line end (\n or \r\n) dropped.
void SplitLine(std::string_view line, std::vector<std::string_view>& fields)
{
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    fields.clear();
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = line.find(',', start);
        fields.push_back(line.substr(start, comma - start));
        if (comma == std::string_view::npos)
            return;
        start = comma + 1;
    }
}

template <typename T>
bool ParseNumber(std::string_view text, T& out)
{
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, out);
    return ec == std::errc() && ptr == end;
}

// The lines after the header line, empty lines left out.
std::vector<std::string_view> DataLines(std::string_view text)
{
    std::vector<std::string_view> lines;
    bool header = true;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (header) {
            header = false;
            continue;
        }
        if (!line.empty() && line != "\r")
            lines.push_back(line);
    }
    return lines;
}

bool ReadText(const std::string& path, std::string& text, std::string& error)
{
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        error = "cannot open " + path;
        return false;
    }
    std::ostringstream content;
    content << file.rdbuf();
    if (file.bad()) {
        error = "cannot read " + path;
        return false;
    }
    text = content.str();
    return true;
}

std::string LineError(std::size_t index)
{
    return "line " + std::to_string(index + 2) + " is malformed";
}

const char* PeriodName(uint8_t code)
{
    switch (code) {
    case kPeriodDaily: return "日";
    case kPeriodWeekly: return "周";
    case kPeriodMonthly: return "月";
    case kPeriodQuarterly: return "季";
    case kPeriodCustom: return "自定义";
    default: return "?";
    }
}

// The periodic rebalancing's period as the page names it.
std::string RebalancePeriodName(uint8_t code)
{
    switch (code) {
    case kPeriodDaily: return "每日";
    case kPeriodWeekly: return "每周";
    case kPeriodMonthly: return "每月";
    case kPeriodQuarterly: return "每季";
    default: return "?";
    }
}

const char* RebalanceName(uint8_t flags)
{
    switch (flags) {
    case kRebalanceSingle: return "个股偏离均衡";
    case kRebalanceSingle | kRebalancePeriodic: return "定期均衡+个股偏离均衡";
    case kRebalanceSingle | kRebalanceTotal: return "总资产均衡+个股偏离均衡";
    case kRebalanceSingle | kRebalanceTotal | kRebalancePeriodic:
        return "定期均衡+总资产均衡+个股偏离均衡";
    default: return "?";
    }
}

const char* SelectName(uint8_t method)
{
    switch (method) {
    case kSelectValueOnly: return "仅价值选股";
    case kSelectTechThenValue: return "技术排除后价值选股";
    case kSelectValueThenTech: return "价值选股后技术增强";
    default: return "?";
    }
}

} // namespace

std::vector<SIndexDay> IndexDaysFrom(const std::vector<SYieldItem>& series)
{
    std::vector<SIndexDay> days;
    days.reserve(series.size());
    for (const SYieldItem& item : series)
        days.push_back({item.nDate, item.fClose, item.dEquity, item.dFixIncome});
    return days;
}

bool ReadIndexFile(const std::string& path, std::vector<SIndexDay>& out, std::string& error)
{
    std::ifstream file(path, std::ios::binary | std::ios::ate);
    if (!file) {
        error = "cannot open " + path;
        return false;
    }
    const std::streamoff length = file.tellg();
    if (length < 0 || length % static_cast<std::streamoff>(sizeof(SYieldItem)) != 0) {
        error = path + " is not an index file (its length is not a whole number of days)";
        return false;
    }
    std::vector<SYieldItem> items(static_cast<std::size_t>(length) / sizeof(SYieldItem));
    file.seekg(0);
    file.read(reinterpret_cast<char*>(items.data()),
              static_cast<std::streamsize>(items.size() * sizeof(SYieldItem)));
    if (!file) {
        error = "cannot read " + path;
        return false;
    }
    // A damaged file is told, not charted with dates no calendar has.
    for (std::size_t i = 0; i < items.size(); ++i) {
        const int32_t date = items[i].nDate;
        if (!common::IsValidDate(date) || (i > 0 && date <= items[i - 1].nDate)) {
            error = path + " is damaged: day " + std::to_string(i + 1) + " has the date " +
                    std::to_string(date) +
                    (common::IsValidDate(date) ? ", not after the day before it"
                                               : ", which is no calendar date");
            return false;
        }
    }
    out = IndexDaysFrom(items);
    return true;
}

bool ParseFundsReport(std::string_view text, std::vector<SFundsRow>& out, std::string& error)
{
    const std::vector<std::string_view> lines = DataLines(text);
    std::vector<SFundsRow> rows;
    rows.reserve(lines.size());
    std::vector<std::string_view> f;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        SplitLine(lines[i], f);
        SFundsRow row;
        if (f.size() != 6 || !ParseNumber(f[0], row.date) || !ParseNumber(f[1], row.equity) ||
            !ParseNumber(f[2], row.marketValue) || !ParseNumber(f[3], row.cash) ||
            !ParseNumber(f[4], row.fixedIncome) || !ParseNumber(f[5], row.total)) {
            error = LineError(i);
            return false;
        }
        rows.push_back(row);
    }
    out = std::move(rows);
    return true;
}

bool ParseHoldingsReport(std::string_view text, std::vector<SHoldingRow>& out, std::string& error)
{
    const std::vector<std::string_view> lines = DataLines(text);
    std::vector<SHoldingRow> rows;
    rows.reserve(lines.size());
    std::vector<std::string_view> f;
    // A few hundred names repeat over every day: each is converted once.
    std::unordered_map<std::string_view, std::string> names;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        SplitLine(lines[i], f);
        SHoldingRow row;
        // A name may hold a comma: the first two fields and the last two are fixed.
        if (f.size() < 5 || !ParseNumber(f[0], row.date) ||
            !ParseNumber(f[f.size() - 2], row.shares) ||
            !ParseNumber(f[f.size() - 1], row.marketValue)) {
            error = LineError(i);
            return false;
        }
        row.code = std::string(f[1]);
        const char* nameStart = f[2].data();
        const char* nameEnd = f[f.size() - 2].data() - 1;
        const std::string_view gbkName(nameStart, static_cast<std::size_t>(nameEnd - nameStart));
        auto name = names.find(gbkName);
        if (name == names.end())
            name = names.emplace(gbkName, common::GbkToUtf8(gbkName)).first;
        row.name = name->second;
        rows.push_back(std::move(row));
    }
    out = std::move(rows);
    return true;
}

bool ReadFundsReport(const std::string& path, std::vector<SFundsRow>& out, std::string& error)
{
    std::string text;
    if (!ReadText(path, text, error))
        return false;
    if (!ParseFundsReport(text, out, error)) {
        error = path + ": " + error;
        return false;
    }
    return true;
}

bool ReadHoldingsReport(const std::string& path, std::vector<SHoldingRow>& out,
                        std::string& error)
{
    std::string text;
    if (!ReadText(path, text, error))
        return false;
    if (!ParseHoldingsReport(text, out, error)) {
        error = path + ": " + error;
        return false;
    }
    return true;
}

std::string AshareRulesText(const SAshareRules& rules)
{
    return std::string("A股实盘规则：") +
           (rules.fills == kFillsNextOpen ? "收盘决策、次日开盘成交" : "当日收盘成交") + "，佣金万分之" +
           ShortNumberText(rules.commissionRate * 10000.0, 4) + "（最低 " +
           ShortNumberText(rules.minCommission, 2) + " 元），印花税、过户费、涨跌停、整手与 T+1 按日期规则，配股" +
           (rules.takeUpRights ? "参与" : "不参与");
}

SRunFacts FactsFromSettings(const SCalcSettings& settings, const std::string& boardPath,
                            double feesPaid)
{
    const SCalcConfigure& config = settings.configure;
    const SCalcCondition& condition = settings.condition;
    SRunFacts facts;
    facts.totalCapital = config.totalCapital;
    facts.fixedIncomeRate = condition.fixedIncomeRate;
    facts.feeFraction = static_cast<double>(condition.equityFeeBp) / 10000.0;
    facts.feesPaid = feesPaid;

    auto add = [&facts](const char* label, std::string value) {
        facts.settings.emplace_back(label, std::move(value));
    };
    add("起始日期", DateText(settings.beginDate));
    add("股票池", boardPath);
    add("总资金", ShortNumberText(config.totalCapital / 10000.0, 4) + " 万元");
    add("仓位数", std::to_string(config.positionCount));
    if (config.configMode == kConfigVarying) {
        add("配置方式", "变动基准");
        add("权益资产", "MA120与MA240多头 " + ShortNumberText(config.upEquityPct, 4) + "%，MA60与MA120多头 " +
                            ShortNumberText(config.midEquityPct, 4) + "%，MA60与MA240空头 " +
                            ShortNumberText(config.downEquityPct, 4) + "%");
    } else {
        add("配置方式", "固定基准");
        add("基准权益资产", ShortNumberText(config.fixedEquityPct, 4) + "%");
    }
    std::string method = SelectName(condition.selectMethod);
    if (condition.techFlags & kTechMa10AboveMa240)
        method += "，MA10大于 MA240";
    if (condition.techFlags & kTechMa10AboveMa60)
        method += "，MA10大于 MA60";
    add("选股方法", method);
    // Shown only when set, so a report without them stays as it was.
    if (engine::HasMoreConditions(settings.more) && condition.selectMethod != kSelectValueOnly) {
        std::string more;
        for (int32_t i = 0; i < settings.more.count; ++i)
            more += (i ? "，" : "") + engine::DescribeMoreCondition(settings.more.items[i]);
        add("更多技术增强条件", more);
    }
    const int rows = std::min(std::max(condition.valueIndicatorCount, 0), kMaxValueIndicators);
    for (int i = 0; i < rows; ++i) {
        const SValueIndicatorItem& item = condition.valueIndicators[i];
        const std::string name = common::GbkToUtf8(
            std::string_view(item.indicatorName, strnlen(item.indicatorName, sizeof item.indicatorName)));
        add(("价值指标" + std::to_string(i + 1)).c_str(),
            name + " 在 " + ShortNumberText(item.lowBound, 4) + " 到 " + ShortNumberText(item.highBound, 4) + " 间，" +
                (item.ascending ? "从小到大" : "从大到小") + "取前 " + std::to_string(item.topCount) +
                " 只");
    }
    std::string period = PeriodName(condition.switchPeriod);
    if (condition.switchPeriod == kPeriodCustom)
        period += " " + std::to_string(condition.customSwitchDays) + " 个交易日";
    add("定期换股", period);
    if (condition.switchOnConstituentChange)
        add("成份股变化时换股", "是");
    add("均衡方式", RebalanceName(condition.rebalanceFlags));
    // Every threshold and switch of the rebalancing, so that a run can be
    // rebuilt from its report.
    if (condition.rebalanceFlags & kRebalancePeriodic) {
        std::string every = RebalancePeriodName(condition.rebalancePeriod);
        if (condition.rebalancePeriod == kPeriodCustom)
            every = "每 " + std::to_string(condition.customRebalanceDays) + " 个交易日";
        add("定期均衡", every + "，总资产偏离度大于 " +
                            ShortNumberText(condition.periodicMinDeviationPct, 4) + "% 时均衡");
    }
    if (condition.rebalanceFlags & kRebalanceTotal)
        add("总资产偏离均衡", "总资产偏离度大于 " + ShortNumberText(condition.totalDeviationPct, 4) + "% 时");
    add("个股偏离均衡", "个股偏离度大于 " + ShortNumberText(condition.stockDeviationPct, 4) + "% 时");
    add("涨停不买，跌停不买卖", condition.limitPriceRule ? "是" : "否");
    add("加仓股票符合选股方法时才加仓", condition.addOnlyIfSelected ? "是" : "否");
    // In the A-share mode its rules replace the one fee; without it the
    // report stays as it was.
    const SAshareRules ashare = settings.ashare;
    if (engine::AshareRulesOn(ashare))
        add("交易规则", AshareRulesText(ashare));
    else
        add("权益手续费", ShortNumberText(condition.equityFeeBp / 100.0, 2) + "%");
    add("年化固收利率", ShortNumberText(condition.fixedIncomeRate * 100.0, 4) + "%");
    return facts;
}

SBenchmarkSeries BenchmarkFromGoods(host::IGoodsInfo* goods)
{
    SBenchmarkSeries benchmark;
    if (!goods)
        return benchmark;
    const char* code = goods->GetFullCode();
    const char* name = goods->GetName();
    benchmark.code = code ? code : "";
    benchmark.name = name ? common::GbkToUtf8(name) : "";
    host::IKlineChain* series = goods->GetDayKline(0, -1);
    if (!series)
        return benchmark;
    const int32_t count = series->GetCount();
    benchmark.points.reserve(static_cast<std::size_t>(std::max(count, 0)));
    for (int32_t i = 0; i < count; ++i)
        benchmark.points.push_back(
            {series->GetDate(i), static_cast<double>(series->GetValue(i, host::kFieldClose))});
    series->Release();
    return benchmark;
}

} // namespace analytics
