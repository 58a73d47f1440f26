// Deviation rebalancing: the periodic and total-asset checks that move money
// between the equity and fixed-income parts, and the single-stock check that
// trims the heaviest holdings and tops up the lightest.
//
// Every cost and proceed is a single-precision product widened to double;
// the fee fraction and 1 + f, 1 - f are single-precision values. Share counts
// are worked in 64 bits so that a very low price cannot overflow them, and
// fitted back into a holding's 32-bit count before they are stored.
#include "engine/CalcEngine.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace {

// Truncates toward zero to whole lots of 100 shares.
int64_t CutToLots(int64_t shares)
{
    return (shares / 100) * 100;
}

// The integer part of money ÷ ((1 + f) × price), as the rebalancers size a
// position.
int64_t SharesFor(double money, float onePlusF, float price)
{
    const double shares = money / static_cast<double>(onePlusF * price);
    if (!(std::fabs(shares) < 9.0e18))
        return shares < 0 ? INT64_MIN / 2 : INT64_MAX / 2;
    return static_cast<int64_t>(shares);
}

// The target count t of a top-up to the money per position, and the two
// counts near it that keep the holding's odd shares: whole lots below t, and
// the next lot up.
struct STopUpChoices {
    int64_t t, o1, o2;
};

STopUpChoices TopUpChoices(double per, float onePlusF, const SHoldItem& q)
{
    const int64_t t = SharesFor(per, onePlusF, q.price);
    const int64_t r = CutToLots(t);
    const int64_t up = t == r ? r : r + 100;
    return {t, r + q.shares % 100, up + q.shares % 100};
}

// The reduced share count closest to t: whole lots below t, the next lot up
// (not beyond the holding), or the lots below t with the odd remainder kept.
// Ties keep the earlier choice.
int64_t ReducedShares(int64_t t, int32_t shares)
{
    const int64_t r = CutToLots(t);
    const int64_t up = std::min<int64_t>(t == r ? r : r + 100, shares);
    const int64_t o = r + shares % 100;
    int64_t n = r;
    if (std::llabs(r - t) > std::llabs(up - t))
        n = up;
    if (std::llabs(n - t) > std::llabs(o - t))
        n = o;
    return n;
}

// A holding counts its shares in 32 bits: a count that would not fit stops
// at the largest one that does, keeping the holding's odd remainder so the
// shares moved stay whole lots. A count below zero (a single-precision
// deviation can ask for a little more than the whole equity) holds nothing.
int64_t FitShares(int64_t n, int32_t shares)
{
    const int32_t odd = shares % 100;
    const int64_t most = (int64_t{INT32_MAX} - odd) / 100 * 100 + odd;
    return std::clamp<int64_t>(n, 0, most);
}

// Whether selling qty of a holding of `shares` keeps to whole lots, or to
// whole lots plus the holding's odd remainder.
bool IsSellableQuantity(int64_t qty, int32_t shares)
{
    const int64_t rest = qty % 100;
    return rest == 0 || rest == shares % 100;
}

float SingleProduct(int64_t shares, float price)
{
    return static_cast<float>(shares) * price;
}

void SortByValue(CCalcEngine::HoldList& holdings, bool largestFirst)
{
    if (largestFirst)
        std::stable_sort(holdings.begin(), holdings.end(),
                         [](const SHoldItem& a, const SHoldItem& b) { return a.value > b.value; });
    else
        std::stable_sort(holdings.begin(), holdings.end(),
                         [](const SHoldItem& a, const SHoldItem& b) { return a.value < b.value; });
}

} // namespace

bool CCalcEngine::MayTopUp(const SHoldItem& q, int32_t day, bool limitRule, bool onlySelected,
                           const HoldList& targets)
{
    if (limitRule && (IsLimitDownOn(q.goods, day) || IsLimitUpOn(q.goods, day)))
        return false;
    if (onlySelected && !IsInTargets(q.goods, targets))
        return false;
    return q.price > 0.0f;
}

void CCalcEngine::SelectOnDemand(int32_t day, const char* boardName, const History& history,
                                 HoldList& targets)
{
    // Both rebalancers may ask on the same day; the answer cannot change.
    if (m_nOnDemandDay == day)
        return;
    m_nOnDemandDay = day;
    const SCalcCondition& condition = m_settings.condition;
    if (condition.switchOnConstituentChange && boardName && IsHistoryBoard(boardName)) {
        GoodsList members;
        GetBoardMembers(day, history, members);
        SelectStocks(day, condition, members, targets);
    } else {
        SelectStocks(day, condition, m_arrBoardGoods, targets);
    }
}

SRebalanceResult CCalcEngine::RebalanceDay(int32_t day, host::IKlineChain* calendar,
                                           double budget, double& cash, double fixedIncome,
                                           double benchEquity, double benchFixed,
                                           HoldList& holdings, HoldList& targets,
                                           const char* boardName, const History& history)
{
    const SCalcCondition& condition = m_settings.condition;
    const uint32_t positionCount = m_settings.configure.positionCount;
    SRebalanceResult result;
    m_nOnDemandDay = 0;

    bool due = false;
    float threshold = 0.0f;
    if ((condition.rebalanceFlags & kRebalancePeriodic) &&
        !IsSamePeriod(m_settings.beginDate, m_run.lastPeriodicDate, day, calendar,
                      condition.rebalancePeriod, condition.customRebalanceDays)) {
        due = true;
        threshold = condition.periodicMinDeviationPct;
        m_run.lastPeriodicDate = day;
    }
    const bool totalRule = (condition.rebalanceFlags & kRebalanceTotal) != 0;
    if (totalRule)
        threshold = due ? std::min(condition.totalDeviationPct, condition.periodicMinDeviationPct)
                        : condition.totalDeviationPct;

    if (due || totalRule) {
        const double equity = CalcEquityValue(budget, positionCount, cash, day, holdings);
        const double dev = equity / (equity + fixedIncome) - benchEquity / (benchFixed + benchEquity);
        if (std::fabs(dev) > static_cast<double>(threshold / 100.0f)) {
            result.transfer = (equity + fixedIncome) * dev;
            result.changed = true;
            double workFixed = fixedIncome;
            if (dev > 0) {
                ReduceEquity(equity, workFixed, cash, static_cast<float>(dev), day, holdings);
                if (AshareOn())
                    result.transfer = AshareTransfer(result.transfer);
            } else {
                // Money entering the equity part is there before the top-ups buy with it.
                if (AshareOn())
                    result.transfer = AshareTransfer(result.transfer);
                IncreaseEquity(equity, workFixed, cash, static_cast<float>(dev), day, boardName,
                               history, holdings, targets);
            }
            if (AshareOn())
                cash = AshareCash();
        }
    }

    if (condition.rebalanceFlags & kRebalanceSingle) {
        const double equity = CalcEquityValue(budget, positionCount, cash, day, holdings);
        BalanceSingleStocks(equity, cash, day, boardName, history, holdings, targets);
        if (AshareOn())
            cash = AshareCash();
        result.changed = true;
    }
    return result;
}

void CCalcEngine::ReduceEquity(double equity, double& fixedIncome, double& cash, float dev,
                               int32_t day, HoldList& holdings)
{
    const double target = (fixedIncome + equity) * static_cast<double>(dev);
    SortByValue(holdings, true);
    const double per = (equity - target) / m_settings.configure.positionCount;
    const float f = FeeFraction();
    const float onePlusF = 1.0f + f;
    const float oneMinusF = 1.0f - f;
    // The A-share mode's account refuses at the limits itself.
    const bool limitRule = m_settings.condition.limitPriceRule != 0 && !AshareOn();

    double raised = cash;
    for (SHoldItem& q : holdings) {
        if (!(raised < target))
            break;
        if (limitRule && IsLimitDownOn(q.goods, day))
            continue;
        if (!(q.price > 0.0f))
            continue;
        const int64_t t = SharesFor(per, onePlusF, q.price);
        const int64_t n = FitShares(ReducedShares(t, q.shares), q.shares);
        if (n == 0)
            continue;
        const int64_t qty = q.shares - n;
        if (!IsSellableQuantity(qty, q.shares))
            continue;
        if (AshareOn()) {
            raised += AshareResize(q, n, day);
            continue;
        }
        q.shares = static_cast<int32_t>(n);
        raised += static_cast<double>(oneMinusF * SingleProduct(qty, q.price));
    }
    if (raised >= target) {
        fixedIncome += target;
        cash = raised - target;
    } else {
        fixedIncome += raised;
        cash = 0;
    }
}

void CCalcEngine::IncreaseEquity(double equity, double& fixedIncome, double& cash, float dev,
                                 int32_t day, const char* boardName, const History& history,
                                 HoldList& holdings, HoldList& targets)
{
    const SCalcCondition& condition = m_settings.condition;
    const double amount = static_cast<double>(std::fabs(dev)) * (fixedIncome + equity);
    SortByValue(holdings, false);
    const bool onlySelected = condition.addOnlyIfSelected != 0;
    if (onlySelected && targets.empty())
        SelectOnDemand(day, boardName, history, targets);

    const double per = (amount + equity) / m_settings.configure.positionCount;
    const float onePlusF = 1.0f + FeeFraction();
    const bool limitRule = condition.limitPriceRule != 0 && !AshareOn();
    double spent = 0;
    for (SHoldItem& q : holdings) {
        if (!MayTopUp(q, day, limitRule, onlySelected, targets))
            continue;
        const STopUpChoices c = TopUpChoices(per, onePlusF, q);
        const int64_t n = FitShares(std::llabs(c.o1 - c.t) > std::llabs(c.o2 - c.t) ? c.o2 : c.o1, q.shares);
        const double cost = static_cast<double>(SingleProduct(n - q.shares, q.price) * onePlusF);
        // The first top-up that would overspend ends the round.
        if (spent + cost > amount + cash)
            break;
        if (AshareOn()) {
            spent -= AshareResize(q, n, day);
            continue;
        }
        spent += cost;
        q.shares = static_cast<int32_t>(n);
    }
    cash = cash + amount - spent;
    fixedIncome -= amount;
}

void CCalcEngine::BalanceSingleStocks(double equity, double& cash, int32_t day,
                                      const char* boardName, const History& history,
                                      HoldList& holdings, HoldList& targets)
{
    if (equity < 0.0001)
        return;
    const SCalcCondition& condition = m_settings.condition;
    const uint32_t positionCount = m_settings.configure.positionCount;
    const double per = equity / positionCount;
    const double equalShare = 1.0 / positionCount;
    const float threshold = condition.stockDeviationPct / 100.0f;
    const float f = FeeFraction();
    const float onePlusF = 1.0f + f;
    const float oneMinusF = 1.0f - f;
    const bool limitRule = condition.limitPriceRule != 0 && !AshareOn();
    const bool onlySelected = condition.addOnlyIfSelected != 0;
    SortByValue(holdings, true);

    double sold = 0;
    for (SHoldItem& q : holdings) {
        const double w = q.value / equity - equalShare;
        if (w < static_cast<double>(threshold))
            break;
        if (limitRule && IsLimitDownOn(q.goods, day))
            continue;
        if (!(q.price > 0.0f))
            continue;
        const int64_t t = SharesFor(per, onePlusF, q.price);
        const int64_t n = ReducedShares(t, q.shares);
        if (n == 0 || n >= q.shares)
            continue;
        const int64_t qty = q.shares - n;
        if (!IsSellableQuantity(qty, q.shares))
            continue;
        if (AshareOn()) {
            q.adjusted = 1;
            sold += AshareResize(q, n, day);
            continue;
        }
        q.shares = static_cast<int32_t>(n);
        q.adjusted = 1;
        sold += static_cast<double>(oneMinusF * SingleProduct(qty, q.price));
    }
    cash += sold;

    // Distance of a share count's market value from the equal share.
    auto distance = [per](int64_t shares, float price) {
        return std::fabs(static_cast<double>(SingleProduct(shares, price)) - per);
    };
    double spent = 0;
    for (auto it = holdings.rbegin(); it != holdings.rend(); ++it) {
        SHoldItem& q = *it;
        if (q.adjusted == 1 || cash < 1.0)
            break;
        if (equalShare - q.value / equity < static_cast<double>(threshold) && spent > sold)
            break;
        if (onlySelected && targets.empty())
            SelectOnDemand(day, boardName, history, targets);
        if (!MayTopUp(q, day, limitRule, onlySelected, targets))
            continue;
        const STopUpChoices c = TopUpChoices(per, onePlusF, q);
        int64_t n = q.shares;
        if (distance(q.shares, q.price) > distance(c.o1, q.price))
            n = c.o1;
        if (distance(c.o1, q.price) > distance(c.o2, q.price))
            n = c.o2;
        n = FitShares(n, q.shares);
        if (n <= q.shares)
            continue;
        double cost = static_cast<double>(SingleProduct(n - q.shares, q.price) * onePlusF);
        if (cost > cash) {
            int64_t lots = CutToLots(SharesFor(cash, onePlusF, q.price));
            if (lots < 100)
                continue;
            n = FitShares(q.shares + lots, q.shares);
            lots = n - q.shares;
            cost = static_cast<double>(SingleProduct(lots, q.price) * onePlusF);
        }
        if (AshareOn()) {
            q.adjusted = 1;
            const double moved = AshareResize(q, n, day);
            cash += moved;
            spent -= moved;
            continue;
        }
        q.shares = static_cast<int32_t>(n);
        q.adjusted = 1;
        cash -= cost;
        spent += cost;
    }
}
