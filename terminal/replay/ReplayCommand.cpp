// Argument handling, outputs and summary of the `replay` command.
#include "terminal/replay/ReplayCommand.h"

#include "analytics/HtmlReport.h"
#include "analytics/MetricsJson.h"
#include "analytics/ReportFile.h"
#include "analytics/RunMetrics.h"
#include "common/CivilDate.h"
#include "common/Text.h"
#include "index/YieldItem.h"
#include "terminal/command/CommandIo.h"
#include "terminal/command/ExitCodes.h"
#include "terminal/replay/AccountReplay.h"
#include "terminal/replay/FeeCheck.h"
#include "terminal/replay/TradeStats.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>

namespace terminal::replay {

namespace {

constexpr const char* kWho = "replay";

std::string Fixed(double v, int decimals = 2)
{
    return common::FixedText(v, decimals);
}

struct SArgs {
    std::filesystem::path statement, mapping, out, json, html;
    double cash = 0;
    std::optional<double> commissionPct, commissionMin;
    int32_t to = 0;
    std::string benchmark = "SHHQ000001";
};

bool Number(const std::string& text, double& out)
{
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return !text.empty() && ec == std::errc() && end == text.data() + text.size() && std::isfinite(out);
}

// False with the reason in error.
bool ParseArgs(const std::vector<std::string>& args, SArgs& a, std::string& error)
{
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (i + 1 >= args.size()) {
            error = arg.rfind("--", 0) == 0 ? arg + " needs a value" : "unknown argument " + arg;
            return false;
        }
        const std::string& value = args[++i];
        double number = 0;
        auto needNumber = [&](double low) {
            if (Number(value, number) && number >= low)
                return true;
            error = "invalid value for " + arg + ": " + value;
            return false;
        };
        if (arg == "--statement")
            a.statement = value;
        else if (arg == "--mapping")
            a.mapping = value;
        else if (arg == "--out")
            a.out = value;
        else if (arg == "--json")
            a.json = value;
        else if (arg == "--html")
            a.html = value;
        else if (arg == "--benchmark")
            a.benchmark = value;
        else if (arg == "--cash") {
            if (!needNumber(0))
                return false;
            a.cash = number;
        } else if (arg == "--commission-rate") {
            if (!needNumber(0))
                return false;
            if (number >= 100) {
                error = "invalid value for --commission-rate: " + value + " (a percent below 100)";
                return false;
            }
            a.commissionPct = number;
        } else if (arg == "--commission-min") {
            if (!needNumber(0))
                return false;
            a.commissionMin = number;
        } else if (arg == "--to") {
            if (!common::ParseDate(value, a.to)) {
                error = "invalid value for --to: " + value;
                return false;
            }
        } else {
            error = "unknown option " + arg;
            return false;
        }
    }
    if (a.statement.empty()) {
        error = "--statement FILE is required";
        return false;
    }
    return true;
}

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

} // namespace

const char* ReplayUsage()
{
    return "usage: replay --statement FILE [--cash N] [--mapping FILE] [--commission-rate PCT]\n"
           "              [--commission-min YUAN] [--to D] [--out DIR] [--json FILE] [--html FILE]\n"
           "              [--benchmark CODE]\n"
           "  Replays a broker's trade statement (交割单 CSV, GBK or UTF-8) on the market: the\n"
           "  account's time-weighted index from 1000, its money-weighted return, the funds and\n"
           "  holdings reports, and every fee that differs from the A-share rules to the fen.\n"
           "  --cash N             money in the account before the statement's first row (yuan)\n"
           "  --mapping FILE       column and operation names of another layout (JSON)\n"
           "  --commission-rate P  the account's commission in percent (default 0.025);\n"
           "  --commission-min Y   and its minimum per order (default 5); without either the\n"
           "                       commissions are not checked\n"
           "  --to D               the last day replayed (default: the market's last day)\n"
           "  --out DIR            where the files go (default HOME/Quantor/External/replay)\n"
           "  --json/--html FILE   the figures and the report page, as backtest writes them\n";
}

int RunReplayCommand(const std::vector<std::string>& args, const CMarket& market,
                     const std::filesystem::path& home, std::ostream& out, std::ostream& err)
{
    SArgs a;
    std::string error;
    if (!ParseArgs(args, a, error)) {
        PrintError(err, kWho, error);
        return kExitUsage;
    }
    std::optional<SStatementMapping> mapping;
    if (!a.mapping.empty() && !(mapping = ReadMapping(a.mapping, error))) {
        PrintError(err, kWho, error);
        return kExitUsage;
    }
    auto statement = ReadStatement(a.statement, mapping ? &*mapping : nullptr, error);
    if (!statement) {
        PrintError(err, kWho, error);
        return kExitUsage;
    }
    SReplayOptions options;
    options.startingCash = a.cash;
    options.lastDate = a.to;
    auto result = ReplayStatement(*statement, market, options, error);
    if (!result) {
        PrintError(err, kWho, error);
        return kExitUsage;
    }
    SFeeCheckOptions fees;
    fees.checkCommission = a.commissionPct.has_value() || a.commissionMin.has_value();
    if (a.commissionPct)
        fees.commission.rate = *a.commissionPct / 100;
    if (a.commissionMin)
        fees.commission.minimum = *a.commissionMin;
    const std::vector<SFeeDifference> differences =
        CheckFees(*statement, engine::Rulebook::Builtin(), fees);

    const analytics::SRunData& run = result->run;
    const STradeStats trading = TradeStatsOf(*statement, run.days);
    const analytics::SRunMetrics metrics = analytics::ComputeMetrics(run, BenchmarkOf(market, a.benchmark));

    const std::filesystem::path folder =
        a.out.empty() ? home / "Quantor" / "External" / "replay" : a.out;
    std::string feeText;
    for (const SFeeDifference& d : differences)
        feeText += d.message + "\n";
    if (differences.empty())
        feeText = "每笔交易的佣金、印花税和过户费都与规则表一致。\n";
    const std::pair<const char*, std::string> files[] = {
        {kAccountIndexFile, IndexBytes(run)},
        {kAccountFundsFile, FundsText(run)},
        {kAccountPoolFile, PoolText(run)},
        {kFeeCheckFile, feeText},
    };
    for (const auto& [name, bytes] : files)
        if (!analytics::WriteReportFile((folder / name).string(), bytes, error)) {
            PrintError(err, kWho, error);
            return kExitFailed;
        }
    if (!a.json.empty()) {
        nlohmann::ordered_json json = analytics::MetricsToJson(metrics, run.facts);
        nlohmann::ordered_json replay;
        replay["timeWeightedReturn"] = run.days.back().value / analytics::kIndexBase - 1;
        replay["moneyWeightedReturn"] =
            std::isnan(result->moneyWeighted) ? nlohmann::ordered_json() : nlohmann::ordered_json(result->moneyWeighted);
        replay["deposits"] = result->deposits;
        replay["finalValue"] = run.days.back().equity;
        nlohmann::ordered_json list = nlohmann::ordered_json::array();
        for (const SFeeDifference& d : differences)
            list.push_back({{"line", d.line}, {"date", d.date}, {"code", d.code}, {"fee", d.fee},
                            {"expected", d.expected}, {"charged", d.charged}, {"message", d.message}});
        replay["feeDifferences"] = list;
        replay["notes"] = result->notes;
        replay["trading"] = TradeStatsJson(trading);
        json["replay"] = replay;
        if (!analytics::WriteReportFile(a.json.string(), json.dump(2) + "\n", error)) {
            PrintError(err, kWho, error);
            return kExitFailed;
        }
    }
    if (!a.html.empty() &&
        !analytics::WriteReportFile(a.html.string(), analytics::RenderHtmlReport(run, metrics), error)) {
        PrintError(err, kWho, error);
        return kExitFailed;
    }

    out << "replay: " << statement->rows.size() << " rows, " << run.days.size() << " trading days "
        << run.days.front().date << " to " << run.days.back().date << "\n";
    out << "account index: " << Fixed(run.days.back().value) << " (time-weighted "
        << Fixed(100 * (run.days.back().value / analytics::kIndexBase - 1)) << " %)\n";
    out << "money-weighted return: "
        << (std::isnan(result->moneyWeighted) ? std::string("-") : Fixed(100 * result->moneyWeighted) + " % a year")
        << "\n";
    out << "paid in: " << Fixed(result->deposits) << " yuan, value at the end: "
        << Fixed(run.days.back().equity) << " yuan\n";
    for (const std::string& note : result->notes)
        out << "note: " << note << "\n";
    out << "fees: commission " << Fixed(trading.commission) << ", stamp duty " << Fixed(trading.stampDuty)
        << ", transfer fee " << Fixed(trading.transferFee) << ", other " << Fixed(trading.otherFees)
        << " yuan\n";
    out << "round trips: " << trading.roundTrips.size();
    if (!trading.roundTrips.empty())
        out << ", " << Fixed(100 * trading.winRate, 1) << " % won, held " << Fixed(trading.meanDays, 1)
            << " days on average (median " << Fixed(trading.medianDays, 1) << ")";
    out << "\n";
    out << "fee check: " << differences.size() << " difference(s)"
        << (fees.checkCommission ? "" : " (commissions not checked: give --commission-rate)") << "\n";
    for (const SFeeDifference& d : differences)
        out << "  " << d.message << "\n";
    out << "files: " << folder.string() << "\n";
    return kExitOk;
}

} // namespace terminal::replay
