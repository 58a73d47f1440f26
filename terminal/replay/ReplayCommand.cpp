// Argument handling, outputs and summary of the `replay` command.
#include "terminal/replay/ReplayCommand.h"

#include "analytics/HtmlReport.h"
#include "analytics/MetricsJson.h"
#include "analytics/ReportFile.h"
#include "analytics/RunMetrics.h"
#include "common/CivilDate.h"
#include "common/Text.h"
#include "terminal/cli/CommandLine.h"
#include "terminal/command/CommandIo.h"
#include "terminal/command/ExitCodes.h"
#include "terminal/replay/AccountReplay.h"
#include "terminal/replay/FeeCheck.h"
#include "terminal/replay/ReplayOutputs.h"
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

// The command's words as given, before they are checked.
struct SWords {
    std::string statement, mapping, outDir, json, html, cash, rate, minimum, to;
};

constexpr const char* kUsage =
    "usage: replay --statement FILE [--cash N] [--mapping FILE] [--commission-rate PCT]\n"
    "              [--commission-min YUAN] [--to D] [--out DIR] [--json FILE] [--html FILE]\n"
    "              [--benchmark CODE]";

constexpr const char* kAbout =
    "Replays a broker's trade statement (交割单 CSV, GBK or UTF-8) on the market: the\n"
    "account's time-weighted index from 1000, its money-weighted return, the funds and\n"
    "holdings reports, and every fee that differs from the A-share rules to the fen.";

// The options, declared once for the parse and the help.
void Declare(cli::CCommandLine& line, SWords& w, std::string& benchmark)
{
    line.HelpColumn(23)
        .Value("--statement", "FILE", w.statement)
        .Value("--cash", "N", w.cash, "money in the account before the statement's first row (yuan)")
        .Value("--mapping", "FILE", w.mapping, "column and operation names of another layout (JSON)")
        .Value("--commission-rate", "P", w.rate, "the account's commission in percent (default 0.025);")
        .Value("--commission-min", "Y", w.minimum,
               "and its minimum per order (default 5); without either the\n"
               "commissions are not checked")
        .Value("--to", "D", w.to, "the last day replayed (default: the market's last day)")
        .Value("--out", "DIR", w.outDir, "where the files go (default HOME/Quantor/External/replay)")
        .Value("--json", "FILE", w.json, "the figures, as backtest writes them")
        .Value("--html", "FILE", w.html, "the report page, as backtest writes it")
        .Value("--benchmark", "CODE", benchmark);
}

// False with the reason in error.
bool ParseArgs(const std::vector<std::string>& args, SArgs& a, std::string& error)
{
    SWords w;
    cli::CCommandLine line(kUsage, kAbout);
    Declare(line, w, a.benchmark);
    auto& [statement, mapping, outDir, json, html, cash, rate, minimum, to] = w;
    if (line.Parse(args, error) == cli::EParse::Usage)
        return false;
    a.statement = statement;
    a.mapping = mapping;
    a.out = outDir;
    a.json = json;
    a.html = html;
    // The numbers given, in the order of the usage line: a sum of money or
    // a percent below 100.
    const struct {
        const char* name;
        const std::string& value;
        double below;
    } numbers[] = {
        {"--cash", cash, HUGE_VAL},
        {"--commission-rate", rate, 100},
        {"--commission-min", minimum, HUGE_VAL},
    };
    double values[3] = {};
    for (std::size_t k = 0; k < std::size(numbers); ++k) {
        const auto& n = numbers[k];
        if (!line.Given(n.name))
            continue;
        if (!Number(n.value, values[k]) || values[k] < 0) {
            error = std::string("invalid value for ") + n.name + ": " + n.value;
            return false;
        }
        if (values[k] >= n.below) {
            error = std::string("invalid value for ") + n.name + ": " + n.value +
                    " (a percent below 100)";
            return false;
        }
    }
    if (line.Given("--cash"))
        a.cash = values[0];
    if (line.Given("--commission-rate"))
        a.commissionPct = values[1];
    if (line.Given("--commission-min"))
        a.commissionMin = values[2];
    if (line.Given("--to") && !common::ParseDate(to, a.to)) {
        error = "invalid value for --to: " + to;
        return false;
    }
    if (a.statement.empty()) {
        error = "--statement FILE is required";
        return false;
    }
    return true;
}

} // namespace

const char* ReplayUsage()
{
    static const std::string text = [] {
        SWords unused;
        std::string benchmark;
        cli::CCommandLine line(kUsage, kAbout);
        Declare(line, unused, benchmark);
        return line.Help();
    }();
    return text.c_str();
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

    const std::filesystem::path folder = a.out.empty() ? ReplayFolder(home) : a.out;
    if (!WriteAccountFiles(folder, run, differences, error)) {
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
