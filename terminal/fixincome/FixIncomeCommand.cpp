// Argument handling and printing of the `fixincome` command.
#include "terminal/fixincome/FixIncomeCommand.h"

#include "common/Format.h"
#include "fixincome/FixItemsFile.h"
#include "terminal/cli/CommandLine.h"
#include "terminal/command/CommandIo.h"
#include "terminal/command/ExitCodes.h"
#include "terminal/fixincome/NeedFile.h"

#include <charconv>
#include <cstdio>

namespace terminal::fixincome {

namespace {

using common::Format;

using namespace ::fixincome;

constexpr const char* kWho = "fixincome";

bool ParseDate(const std::string& text, int32_t& ymd)
{
    int value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || text.size() != 8)
        return false;
    const int month = value % 10000 / 100;
    const int day = value % 100;
    if (month < 1 || month > 12 || day < 1 || day > 31 || value / 10000 < 1900)
        return false;
    ymd = value;
    return true;
}

} // namespace

const char* FixIncomeUsage()
{
    return "usage: veltrum-terminal [OPTIONS] fixincome optimise --need FILE [--today YYYYMMDD]\n"
           "  Splits the fixed-income amount over the products of\n"
           "  HOME/Quantor/External/FixCalc.dat (the five default products when it is\n"
           "  missing), as the liquidity page's \"创建最优配置\" does: the largest yield a year,\n"
           "  less each need's probability times the early-redemption loss it plans, with\n"
           "  every need covered by its day and at most maxRedeem 万 redeemed early.\n"
           "  The need file (JSON, 万 / days / percent):\n"
           "    {\"total\": 100, \"maxRedeem\": 10,\n"
           "     \"needs\": [{\"amount\": 30, \"days\": 100, \"probability\": 100}]}\n"
           "  \"total\" defaults to the products' total, \"maxRedeem\" to 0, \"probability\"\n"
           "  to 100. --today sets the day the products' remaining days count from\n"
           "  (default: today).\n"
           "  Exit 0 with the split printed; 2 for bad arguments, a refused need file\n"
           "  or a need that cannot be met (the reason is printed).\n";
}

std::string FormatPlan(const std::vector<SFixYieldItem>& products, const SLadderRequest& request,
                       const SLadderPlan& plan)
{
    std::string text = "产品\t配置资金(万)\t年化收益率(%)\t最近到期日\n";
    for (std::size_t k = 0; k < products.size(); ++k) {
        const SFixYieldItem& p = products[k];
        text += Format("T+%d天理财产品\t%.2f\t%.2f\t%s\n", p.nDays, plan.amounts[k],
                       static_cast<double>(p.fYield * 100.0f),
                       p.nDays == 1 || p.nEndDate == 0 ? "--" : std::to_string(p.nEndDate).c_str());
    }
    text += Format("全部固收金额\t%.2f万\n", request.total);
    text += Format("年化收益\t%.0f元\n", plan.annualYield);
    text += Format("预期提前赎回损失\t%.0f元\n", plan.expectedLoss);
    text += Format("净收益\t%.0f元\n", plan.NetYield());
    for (const SPlannedRedemption& r : plan.redemptions) {
        const SLiquidityNeed& need = request.needs[r.need];
        text += Format("需求%d（%d天内%.2f万，概率%.0f%%）提前赎回\tT+%d天理财产品\t%.2f万\t损失%.0f元\n",
                       r.need + 1, need.days, need.amount, need.probability * 100,
                       products[r.product].nDays, r.amount, r.loss);
    }
    return text;
}

int RunFixIncomeCommand(const std::vector<std::string>& args, const std::filesystem::path& home,
                        std::ostream& out, std::ostream& err)
{
    if (args.empty() || args[0] != "optimise") {
        PrintError(err, kWho, "usage: fixincome optimise --need FILE [--today YYYYMMDD]");
        return kExitUsage;
    }
    std::string needPath, todayText;
    int32_t today = TodayYmd();
    cli::CCommandLine line(FixIncomeUsage());
    line.Value("--need", "FILE", needPath).Value("--today", "YYYYMMDD", todayText);
    std::string wrong;
    if (line.Parse({args.begin() + 1, args.end()}, wrong) == cli::EParse::Usage) {
        PrintError(err, kWho, wrong);
        return kExitUsage;
    }
    if (line.Given("--today") && !ParseDate(todayText, today)) {
        PrintError(err, kWho, "--today takes a date YYYYMMDD, not " + todayText);
        return kExitUsage;
    }
    if (needPath.empty()) {
        PrintError(err, kWho, "optimise needs --need FILE");
        return kExitUsage;
    }
    const SNeedFileResult need = ReadNeedFile(needPath);
    if (!need.ok) {
        PrintError(err, kWho, needPath + ": " + need.message);
        return kExitUsage;
    }

    std::vector<SFixYieldItem> products;
    LoadFixItemsFile(home / "Quantor" / "External" / "FixCalc.dat", products, today);
    SLadderRequest request = need.need.request;
    if (!need.need.hasTotal) {
        request.total = 0;
        for (const SFixYieldItem& p : products)
            request.total += p.dFund;
    }
    const SLadderPlan plan = OptimiseLadder(products, request, today);
    if (!plan.ok) {
        PrintError(err, kWho, plan.message);
        return kExitUsage;
    }
    out << FormatPlan(products, request, plan);
    return kExitOk;
}

} // namespace terminal::fixincome
