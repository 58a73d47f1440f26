// Trading rules: price limits, the ST test, valuation, the trade step that
// turns a target list into holdings (with the fallback fund for delisted
// stocks) and the settlement of a day's trades.
//
// Every per-trade amount is a single-precision product widened to double;
// the fee fraction and 1 + f, 1 - f are single-precision values.
#include "engine/CalcEngine.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace {

constexpr const char* kFallbackFund = "SHHQ510050";

uint64_t KeyOf(const SHoldItem& item)
{
    // Records without goods sort last.
    return item.goods ? item.goods->GetKey() : std::numeric_limits<uint64_t>::max();
}

void SortBySlot(CCalcEngine::HoldList& list)
{
    std::stable_sort(list.begin(), list.end(),
                     [](const SHoldItem& a, const SHoldItem& b) { return a.slot < b.slot; });
}

// Whole lots that money buys at unitCost a share. A holding counts its shares
// in 32 bits, so a purchase stops at the largest whole-lot count that fits
// rather than wrapping around. Money below zero buys nothing: a negative lot
// count would book a short position the portfolio cannot hold.
int32_t LotsFor(double money, float unitCost)
{
    constexpr double kMaxLots = std::numeric_limits<int32_t>::max() / 100;
    const double lots = money / static_cast<double>(unitCost) / 100.0;
    if (!(lots < kMaxLots))
        return lots >= kMaxLots ? static_cast<int32_t>(kMaxLots) : 0;
    if (!(lots > 0))
        return 0;
    return static_cast<int32_t>(lots);
}

// A holding bought today at the day's close: its price and its purchase
// price are that close.
SHoldItem Bought(host::IGoodsInfo* goods, int32_t day, float close, int32_t shares, int32_t slot,
                 uint8_t state)
{
    SHoldItem bought;
    bought.goods = goods;
    bought.buyDate = day;
    bought.buyPrice = close;
    bought.shares = shares;
    bought.slot = slot;
    bought.state = state;
    bought.price = close;
    return bought;
}

const SHoldItem* FindSlot(const CCalcEngine::HoldList& list, int32_t slot)
{
    for (const SHoldItem& item : list)
        if (item.slot == slot)
            return &item;
    return nullptr;
}

} // namespace

float CCalcEngine::FeeFraction() const
{
    // The A-share mode sizes orders by its commission; the account books the real fees.
    if (AshareOn())
        return static_cast<float>(m_settings.ashare.commissionRate);
    return static_cast<float>(m_settings.condition.equityFeeBp) / 10000.0f;
}

bool CCalcEngine::IsLimitUp(float prevClose, float close, bool st)
{
    const float u = st ? 1.05f : 1.1f;
    const float bracket = u * prevClose + 0.005f;
    return static_cast<double>(close) - static_cast<double>(bracket) > -0.01;
}

bool CCalcEngine::IsLimitDown(float prevClose, float close, bool st)
{
    const float w = st ? 0.95f : 0.9f;
    const float bracket = w * prevClose + 0.005f;
    return static_cast<double>(close) - static_cast<double>(bracket) <= 0.01;
}

bool CCalcEngine::IsSTStock(host::IGoodsInfo* goods, int32_t day)
{
    if (!goods)
        return false;
    host::IGoodsNameHistory* history = goods->GetNameHistory();
    if (!history)
        return false;
    std::string name = goods->GetName() ? goods->GetName() : "";
    const int32_t count = history->GetCount();
    for (int32_t i = 0; i < count; ++i) {
        const host::SNameHistoryItem* item = history->GetAt(i);
        if (item && static_cast<uint32_t>(item->nDate) >= static_cast<uint32_t>(day))
            name.assign(item->szName, strnlen(item->szName, sizeof item->szName));
    }
    goods->ReleaseNameHistory(history);
    return name.find("ST") != std::string::npos;
}

bool CCalcEngine::IsAtLimitOn(host::IGoodsInfo* goods, int32_t day,
                              bool (*rule)(float, float, bool))
{
    int32_t p = -1;
    host::IKlineChain* series = SeriesOnDay(goods, day, p);
    if (!series)
        return true;
    if (p <= 0)
        return false;
    const float c1 = series->GetValue(p, host::kFieldClose);
    const float c0 = series->GetValue(p - 1, host::kFieldClose);
    return rule(c0, c1, IsSTStock(goods, day));
}

bool CCalcEngine::IsLimitUpOn(host::IGoodsInfo* goods, int32_t day)
{
    return IsAtLimitOn(goods, day, &IsLimitUp);
}

bool CCalcEngine::IsLimitDownOn(host::IGoodsInfo* goods, int32_t day)
{
    return IsAtLimitOn(goods, day, &IsLimitDown);
}

bool CCalcEngine::IsInTargets(host::IGoodsInfo* goods, const HoldList& targets)
{
    for (const SHoldItem& t : targets)
        if (t.goods == goods)
            return true;
    return false;
}

CCalcEngine::SDayPrice CCalcEngine::DayPrice(host::IGoodsInfo* goods, int32_t day)
{
    SDayPrice price;
    if (!goods)
        return price;
    int32_t p = -1;
    host::IKlineChain* series = SeriesOnDay(goods, day, p);
    if (!series || p < 0 || p >= series->GetCount() || series->GetDate(p) != day)
        return price;
    price.hasBar = true;
    price.close = series->GetValue(p, host::kFieldClose);
    price.prevClose = p > 0 ? series->GetValue(p - 1, host::kFieldClose) : 0.0f;
    return price;
}

double CCalcEngine::CalcEquityValue(double budget, uint32_t positionCount, double cash,
                                    int32_t day, HoldList& holdings)
{
    double sum = 0;
    for (SHoldItem& h : holdings) {
        int32_t p = -1;
        host::IKlineChain* series = SeriesOnDay(h.goods, day, p);
        if (!series)
            continue;
        // A holding always has a bar on or before the day it is valued on.
        h.price = p >= 0 ? series->GetValue(p, m_tradeField) : 0.0f;
        h.value = static_cast<double>(h.price * static_cast<float>(h.shares));
        sum += h.value;
    }
    double total = sum + cash;
    if (holdings.size() < positionCount)
        total += static_cast<double>(positionCount - holdings.size()) * budget;
    return total;
}

void CCalcEngine::TradeToTargets(double budget, int32_t day, double& cash,
                                 const HoldList& holdings, const HoldList& targets,
                                 HoldList& out)
{
    if (AshareOn())
        AshareStartTrades(cash);
    out.clear();
    HoldList toSell, toBuy;
    KeepHeldTargets(holdings, targets, out, toSell, toBuy);
    // The k-th sold holding is replaced by the k-th best new target.
    for (std::size_t k = 0; k < toSell.size(); ++k) {
        SHoldItem& a = toSell[k];
        a.adjusted = 0;
        if (!ReplaceHolding(a, k < toBuy.size() ? &toBuy[k] : nullptr, day, cash, out)) {
            a.state = kHoldKept;
            out.push_back(a);
        }
    }
    OpenPositions(budget, day, cash, toBuy, toSell.size(), out);
}

void CCalcEngine::KeepHeldTargets(const HoldList& holdings, const HoldList& targets, HoldList& out,
                                  HoldList& toSell, HoldList& toBuy)
{
    HoldList sell = holdings;
    HoldList buy = targets;
    // Both by the goods' key; a cursor walks the targets down once.
    auto byKey = [](const SHoldItem& a, const SHoldItem& b) { return KeyOf(a) < KeyOf(b); };
    std::stable_sort(sell.begin(), sell.end(), byKey);
    std::stable_sort(buy.begin(), buy.end(), byKey);
    std::vector<bool> sellGone(sell.size(), false), buyGone(buy.size(), false);
    std::ptrdiff_t j = static_cast<std::ptrdiff_t>(buy.size()) - 1;
    for (std::ptrdiff_t i = static_cast<std::ptrdiff_t>(sell.size()) - 1; i >= 0; --i) {
        SHoldItem& a = sell[static_cast<std::size_t>(i)];
        a.adjusted = 0;
        while (j >= 0) {
            const SHoldItem& t = buy[static_cast<std::size_t>(j)];
            if (a.goods && t.goods && KeyOf(t) == KeyOf(a)) {
                a.state = kHoldKept;
                out.push_back(a);
                sellGone[static_cast<std::size_t>(i)] = true;
                buyGone[static_cast<std::size_t>(j)] = true;
                --j;
                break;
            }
            if (KeyOf(a) > KeyOf(t))
                break;
            --j;
        }
    }
    for (std::size_t i = 0; i < sell.size(); ++i)
        if (!sellGone[i])
            toSell.push_back(sell[i]);
    for (std::size_t i = 0; i < buy.size(); ++i)
        if (!buyGone[i])
            toBuy.push_back(buy[i]);
    SortBySlot(toSell);
    SortBySlot(toBuy);
}

bool CCalcEngine::ReplaceHolding(const SHoldItem& a, const SHoldItem* target, int32_t day,
                                 double& cash, HoldList& out)
{
    if (AshareOn())
        return AshareReplace(a, target, day, cash, out);
    const float f = FeeFraction();
    const float onePlusF = 1.0f + f;
    const float oneMinusF = 1.0f - f;
    const SDayPrice pa = DayPrice(a.goods, day);
    // A holding without a bar today (suspended) cannot be sold: it stays
    // until it trades again, and its replacement waits.
    if (!pa.hasBar)
        return false;
    if (target) {
        const SDayPrice pt = DayPrice(target->goods, day);
        bool allowed = true;
        if (m_settings.condition.limitPriceRule != 0)
            allowed = !(IsLimitDown(pa.prevClose, pa.close, IsSTStock(a.goods, day)) ||
                        IsLimitDown(pt.prevClose, pt.close, IsSTStock(target->goods, day)) ||
                        IsLimitUp(pt.prevClose, pt.close, IsSTStock(target->goods, day)));
        const double proceeds =
            cash + static_cast<double>(static_cast<float>(a.shares) * pa.close * oneMinusF);
        int32_t lots = 0;
        if (pt.close > 0.0001f)
            lots = LotsFor(proceeds, onePlusF * pt.close);
        if (lots == 0 || !allowed)
            return false;
        const SHoldItem bought = Bought(target->goods, day, pt.close, lots * 100, a.slot, kHoldReplaced);
        out.push_back(bought);
        cash = proceeds - static_cast<double>(onePlusF * pt.close * static_cast<float>(bought.shares));
        return true;
    }
    // Leaving the market today with no target to replace it: the fallback
    // fund, whatever the limit rule.
    if (!a.goods || a.goods->GetDelistDate() != day)
        return false;
    host::IGoodsInfo* fund =
        m_host.goodsDirectory ? m_host.goodsDirectory->FindGoods(kFallbackFund) : nullptr;
    if (!fund)
        return false;
    const double proceeds =
        cash + static_cast<double>(oneMinusF * (static_cast<float>(a.shares) * pa.close));
    const float q = DayPrice(fund, day).close;
    if (!(q > 0.0001f))
        return false;
    const int32_t n = LotsFor(proceeds, onePlusF * q) * 100;
    if (n <= 0)
        return false;
    out.push_back(Bought(fund, day, q, n, a.slot, kHoldReplaced));
    cash = proceeds - static_cast<double>(onePlusF * q * static_cast<float>(n));
    return true;
}

void CCalcEngine::OpenPositions(double budget, int32_t day, double& cash, const HoldList& toBuy,
                                std::size_t sold, HoldList& out)
{
    if (AshareOn()) {
        AshareOpen(budget, day, cash, toBuy, sold, out);
        return;
    }
    const float onePlusF = 1.0f + FeeFraction();
    const auto m = static_cast<int32_t>(out.size());
    int32_t opened = 0;
    for (std::size_t k = sold; k < toBuy.size(); ++k) {
        const SHoldItem& t = toBuy[k];
        const SDayPrice pt = DayPrice(t.goods, day);
        if (!pt.hasBar)
            continue;
        // Whatever the limit rule: a free position is never bought at a limit.
        const bool st = IsSTStock(t.goods, day);
        if (IsLimitDown(pt.prevClose, pt.close, st) || IsLimitUp(pt.prevClose, pt.close, st))
            continue;
        const double available = cash + budget;
        if (!(pt.close > 0.0001f))
            continue;
        const int32_t lots = LotsFor(available, onePlusF * pt.close);
        if (lots == 0)
            continue;
        out.push_back(Bought(t.goods, day, pt.close, lots * 100, m + opened, kHoldNew));
        cash = available - static_cast<double>(static_cast<float>(lots * 100) * (onePlusF * pt.close));
        ++opened;
    }
}

void CCalcEngine::SettleDay(int32_t day, double budget, double transfer, double& cash,
                            double& fixedIncome, double& equity, HoldList& oldHoldings,
                            HoldList& newHoldings)
{
    if (AshareOn()) {
        AshareSettle(day, budget, transfer, cash, fixedIncome, equity, newHoldings);
        return;
    }
    const uint32_t positionCount = m_settings.configure.positionCount;
    CalcEquityValue(budget, positionCount, cash, day, oldHoldings);
    SortBySlot(oldHoldings);
    SortBySlot(newHoldings);

    const float f = FeeFraction();
    const float onePlusF = 1.0f + f;
    const float oneMinusF = 1.0f - f;
    // Fees are summed for the run's summary only; the books below do not use them.
    auto fee = [f](int32_t shares, float price) {
        return static_cast<double>(f) * static_cast<double>(price) * static_cast<double>(shares);
    };

    equity = 0;
    double bought = 0, sold = 0;
    for (SHoldItem& q : newHoldings) {
        int32_t p = -1;
        host::IKlineChain* series = SeriesOnDay(q.goods, day, p);
        if (!series)
            continue;
        q.price = p >= 0 ? series->GetValue(p, host::kFieldClose) : 0.0f;
        if (q.state == kHoldKept) {
            if (const SHoldItem* o = FindSlot(oldHoldings, q.slot)) {
                if (q.shares > o->shares) {
                    bought += static_cast<double>(static_cast<float>(q.shares - o->shares) * q.price * onePlusF);
                    m_run.feesPaid += fee(q.shares - o->shares, q.price);
                } else if (q.shares < o->shares) {
                    sold += static_cast<double>(static_cast<float>(o->shares - q.shares) * q.price * oneMinusF);
                    m_run.feesPaid += fee(o->shares - q.shares, q.price);
                }
            }
        } else if (q.state == kHoldReplaced) {
            if (const SHoldItem* o = FindSlot(oldHoldings, q.slot)) {
                sold += static_cast<double>(static_cast<float>(o->shares) * o->price * oneMinusF);
                m_run.feesPaid += fee(o->shares, o->price);
            }
            bought += static_cast<double>(static_cast<float>(q.shares) * q.price * onePlusF);
            m_run.feesPaid += fee(q.shares, q.price);
        } else if (q.state == kHoldNew) {
            sold += budget;
            bought += static_cast<double>(static_cast<float>(q.shares) * q.price * onePlusF);
            m_run.feesPaid += fee(q.shares, q.price);
        }
        equity += static_cast<double>(static_cast<float>(q.shares) * q.price);
    }

    if (transfer > 0) {
        const double available = cash + sold - bought;
        if (available >= transfer) {
            fixedIncome += transfer;
            cash = available - transfer;
        } else {
            fixedIncome += available;
            cash = 0;
        }
    } else {
        const double amount = -transfer;
        fixedIncome -= amount;
        cash = amount + cash + sold - bought;
    }

    if (newHoldings.size() < positionCount)
        equity += static_cast<double>(positionCount - newHoldings.size()) * budget;
    equity += cash;
}
