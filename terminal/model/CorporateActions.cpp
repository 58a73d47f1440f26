// Checks and price adjustment of corporate actions.
#include "terminal/model/CorporateActions.h"

#include <algorithm>
#include <cmath>

namespace terminal {

namespace {

bool Amount(double v)
{
    return std::isfinite(v) && v >= 0;
}

} // namespace

SActionProblem CheckActions(std::span<const SCorporateAction> actions)
{
    for (std::size_t i = 0; i < actions.size(); ++i) {
        const SCorporateAction& a = actions[i];
        auto bad = [&](const char* message) { return SActionProblem{i, message}; };
        if (i > 0 && a.exDate <= actions[i - 1].exDate)
            return bad("除权除息日必须逐条递增（同一天的送转派息请写在一行）");
        if (!Amount(a.cashPerShare) || !Amount(a.bonusPerShare) || !Amount(a.transferPerShare) ||
            !Amount(a.rightsPerShare) || !Amount(a.rightsPrice))
            return bad("每股派息、送股、转增、配股和配股价不能为负数或非数字");
        if (a.cashPerShare == 0 && a.bonusPerShare == 0 && a.transferPerShare == 0 &&
            a.rightsPerShare == 0)
            return bad("这一行既无派息也无送转配股");
        if ((a.rightsPerShare > 0) != (a.rightsPrice > 0))
            return bad("配股比例和配股价须同时给出");
        if (a.payDate != 0 && a.payDate < a.exDate)
            return bad("派息日不能早于除权除息日");
        if (a.bonusPerShare + a.transferPerShare + a.rightsPerShare > 100)
            return bad("每股送转配股合计超过 100 股，请检查单位（应为每股，不是每 10 股）");
    }
    return {};
}

double ExRightsPrice(const SCorporateAction& a, double prevClose)
{
    return (prevClose - a.cashPerShare + a.rightsPrice * a.rightsPerShare) /
           (1 + a.bonusPerShare + a.transferPerShare + a.rightsPerShare);
}

std::vector<double> BackwardFactors(const SDayBars& bars,
                                    std::span<const SCorporateAction> actions)
{
    std::vector<double> factors(bars.size(), 1.0);
    double product = 1.0;
    std::size_t next = 0;
    for (std::size_t bar = 0; bar < bars.size(); ++bar) {
        while (next < actions.size() && actions[next].exDate <= bars.dates[bar]) {
            if (bar > 0) {
                double prev = bars.close[bar - 1];
                double ref = ExRightsPrice(actions[next], prev);
                if (ref > 0 && prev > 0)
                    product *= prev / ref;
            }
            ++next;
        }
        factors[bar] = product;
    }
    return factors;
}

SDayBars AdjustedBars(const SDayBars& bars, std::span<const SCorporateAction> actions,
                      EPriceAdjust adjust)
{
    SDayBars out = bars;
    if (adjust == EPriceAdjust::none || bars.size() == 0)
        return out;
    const std::vector<double> factors = BackwardFactors(bars, actions);
    const double last = factors.back();
    for (std::size_t i = 0; i < bars.size(); ++i) {
        double f = adjust == EPriceAdjust::backward ? factors[i] : factors[i] / last;
        for (auto* field : {&out.open, &out.high, &out.low, &out.close})
            (*field)[i] = static_cast<float>((*field)[i] * f);
    }
    return out;
}

std::vector<double> ClosesAsOf(const SDayBars& bars, const std::vector<double>& factors,
                               std::size_t asOf)
{
    std::vector<double> closes;
    if (bars.size() == 0)
        return closes;
    asOf = std::min(asOf, bars.size() - 1);
    closes.reserve(asOf + 1);
    for (std::size_t i = 0; i <= asOf; ++i)
        closes.push_back(double(bars.close[i]) * factors[i] / factors[asOf]);
    return closes;
}

} // namespace terminal
