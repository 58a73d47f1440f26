// The financing-versus-redemption cost comparison.
#include "fixincome/Redemption.h"

#include "fixincome/FixItemsFile.h"

#include <algorithm>

namespace fixincome {

namespace {

double LossPerAmount(const SFixYieldItem& item)
{
    return item.dFund > 0.0001 ? item.dRedeemLoss / item.dFund : 0.0;
}

} // namespace

void FillRedemptionIncome(SFixYieldItem& p, int32_t dayYmd)
{
    const bool earning = p.nDays == 1 || static_cast<uint32_t>(dayYmd) <
                                             static_cast<uint32_t>(p.nEndDate);
    p.dEndIncome = earning ? p.dFund * 10000 * p.fYield * p.nDays / 365 : 0.0;
    int32_t remaining = DaysBetween(dayYmd, p.nEndDate);
    if (remaining < 0 || p.nDays == 1)
        remaining = 0;
    p.dRedeemIncome = p.fRedeemRate * (p.dFund * 10000) * remaining / 365;
    p.dRedeemLoss = p.dEndIncome - p.dRedeemIncome;
}

SRedemptionResult ComputeRedemption(const SFinancingTerms& terms,
                                    std::vector<SFixYieldItem>& items,
                                    int32_t todayYmd)
{
    const double need = terms.dNeed;
    SRedemptionResult result{};
    result.dCost = need * 10000 * terms.dRate / 100 * terms.nDays * terms.dUsage / 100 / 365;

    for (SFixYieldItem& p : items) {
        FillRedemptionIncome(p, todayYmd);
        result.dTotalFund += p.dFund;
        p.dRedeem = 0;
        p.bRedeem = 0;
    }

    std::stable_sort(items.begin(), items.end(),
                     [](const SFixYieldItem& a, const SFixYieldItem& b) {
                         const double ka = LossPerAmount(a);
                         const double kb = LossPerAmount(b);
                         if (ka != kb)
                             return ka < kb;
                         return a.nDays < b.nDays;
                     });

    double acc = 0;
    for (SFixYieldItem& p : items) {
        if (p.dFund < 0.0001)
            continue;
        if (acc + p.dFund > need) {
            result.dLoss += (need - acc) / p.dFund * p.dRedeemLoss;
            p.dRedeem = need - acc;
        } else {
            result.dLoss += p.dRedeemLoss;
            p.dRedeem = p.dFund;
        }
        p.bRedeem = 1;
        acc += p.dFund;
        if (acc >= need)
            break;
    }

    std::stable_sort(items.begin(), items.end(),
                     [](const SFixYieldItem& a, const SFixYieldItem& b) {
                         return a.nDays < b.nDays;
                     });
    return result;
}

} // namespace fixincome
