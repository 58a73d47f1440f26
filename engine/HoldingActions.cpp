// Corporate actions on a run's holdings.
#include "engine/HoldingActions.h"

#include "common/Text.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

namespace engine {

namespace {

// Whole shares of held x perShare: a fraction of a share is not credited.
int64_t WholeShares(int64_t held, double perShare)
{
    return static_cast<int64_t>(std::floor(static_cast<double>(held) * perShare + 1e-9));
}

// A ratio per 10 shares as the announcements write it ("10送3" for 0.3).
std::string PerTen(double perShare)
{
    std::string text = common::FixedText(perShare * 10, 4);
    while (!text.empty() && text.back() == '0')
        text.pop_back();
    if (!text.empty() && text.back() == '.')
        text.pop_back();
    return text;
}

SFill EventOf(int32_t day, host::IGoodsInfo* goods, EFillKind kind)
{
    SFill fill;
    fill.date = day;
    const char* code = goods->GetFullCode();
    const char* name = goods->GetName();
    fill.code = code ? code : "";
    fill.name = common::GbkToUtf8(name ? name : "");
    fill.kind = kind;
    return fill;
}

int32_t ClampShares(int64_t shares)
{
    return static_cast<int32_t>(std::min<int64_t>(shares, std::numeric_limits<int32_t>::max()));
}

} // namespace

double ExRightsReferencePrice(const host::SCorporateActionItem& a, double prevClose)
{
    return (prevClose - a.cashPerShare + a.rightsPrice * a.rightsPerShare) /
           (1 + a.bonusPerShare + a.transferPerShare + a.rightsPerShare);
}

double ReferencePrevClose(std::span<const host::SCorporateActionItem> actions, int32_t prevBarDate,
                          int32_t day, double prevClose)
{
    double close = prevClose;
    for (const host::SCorporateActionItem& a : actions) {
        if (a.exDate <= prevBarDate || a.exDate > day)
            continue;
        const double reference = RoundToFen(ExRightsReferencePrice(a, close));
        if (reference > 0)
            close = reference;
    }
    return close;
}

void CHoldingActions::Reset(bool takeUpRights)
{
    m_takeUpRights = takeUpRights;
    m_lastDay = 0;
    m_lots.clear();
    m_owed.clear();
}

const std::deque<CHoldingActions::SLot>* CHoldingActions::LotsOf(host::IGoodsInfo* goods) const
{
    auto found = m_lots.find(goods);
    return found == m_lots.end() ? nullptr : &found->second;
}

void CHoldingActions::StartDay(int32_t day, std::vector<SHoldItem>& holdings, double& cash,
                               std::vector<SFill>& fills, const ActionsOf& actionsOf)
{
    BookChanges(m_lastDay ? m_lastDay : day, holdings);
    // Nothing was held before the run's first day.
    if (m_lastDay == 0) {
        m_lastDay = day;
        return;
    }
    // Each stock once, in the holdings' order.
    std::vector<host::IGoodsInfo*> held;
    for (const SHoldItem& h : holdings)
        if (h.goods && h.shares > 0 && std::find(held.begin(), held.end(), h.goods) == held.end())
            held.push_back(h.goods);
    for (host::IGoodsInfo* goods : held)
        for (const host::SCorporateActionItem& a : actionsOf(goods))
            if (a.exDate > m_lastDay && a.exDate <= day)
                Apply(day, a, goods, holdings, cash, fills);
    PayOwed(day, cash, fills);
    m_lastDay = day;
}

void CHoldingActions::BookChanges(int32_t booked, const std::vector<SHoldItem>& holdings)
{
    std::unordered_map<host::IGoodsInfo*, int64_t> held;
    for (const SHoldItem& h : holdings)
        if (h.goods && h.shares > 0)
            held[h.goods] += h.shares;
    for (auto it = m_lots.begin(); it != m_lots.end();)
        it = held.count(it->first) ? std::next(it) : m_lots.erase(it);
    for (const auto& [goods, shares] : held) {
        std::deque<SLot>& lots = m_lots[goods];
        int64_t inLots = 0;
        for (const SLot& lot : lots)
            inLots += lot.shares;
        if (shares > inLots) {
            lots.push_back({booked, shares - inLots});
            continue;
        }
        // Sold: the oldest shares go first.
        for (int64_t gone = inLots - shares; gone > 0;) {
            const int64_t take = std::min(gone, lots.front().shares);
            lots.front().shares -= take;
            gone -= take;
            if (lots.front().shares == 0)
                lots.pop_front();
        }
    }
}

void CHoldingActions::AddShares(host::IGoodsInfo* goods, int64_t shares,
                                std::vector<SHoldItem>& holdings)
{
    for (SHoldItem& h : holdings)
        if (h.goods == goods && h.shares > 0) {
            h.shares = ClampShares(int64_t(h.shares) + shares);
            return;
        }
}

void CHoldingActions::Apply(int32_t day, const host::SCorporateActionItem& a,
                            host::IGoodsInfo* goods, std::vector<SHoldItem>& holdings, double& cash,
                            std::vector<SFill>& fills)
{
    std::deque<SLot>& lots = m_lots[goods];
    int64_t held = 0;
    for (const SLot& lot : lots)
        held += lot.shares;
    if (held <= 0)
        return;

    if (a.cashPerShare > 0)
        m_owed.push_back({goods, a.payDate ? a.payDate : a.exDate, a.cashPerShare,
                          std::vector<SLot>(lots.begin(), lots.end())});

    // New shares keep the dates of the shares they were given on.
    const double ratio = a.bonusPerShare + a.transferPerShare;
    const int64_t added = ratio > 0 ? WholeShares(held, ratio) : 0;
    if (added > 0) {
        int64_t given = 0;
        for (SLot& lot : lots) {
            const int64_t part = WholeShares(lot.shares, ratio);
            lot.shares += part;
            given += part;
        }
        lots.back().shares += added - given;
        AddShares(goods, added, holdings);
        SFill fill = EventOf(day, goods, EFillKind::bonusShares);
        fill.shares = added;
        fill.cashAfter = cash;
        fill.note = "10";
        if (a.bonusPerShare > 0)
            fill.note += "送" + PerTen(a.bonusPerShare);
        if (a.transferPerShare > 0)
            fill.note += "转增" + PerTen(a.transferPerShare);
        fills.push_back(std::move(fill));
    }

    if (a.rightsPerShare > 0 && a.rightsPrice > 0) {
        const int64_t offered = WholeShares(held, a.rightsPerShare);
        int64_t taken = 0;
        if (m_takeUpRights && offered > 0) {
            taken = std::min<int64_t>(offered, static_cast<int64_t>(std::floor(cash / a.rightsPrice + 1e-9)));
            while (taken > 0 && RoundToFen(double(taken) * a.rightsPrice) > cash + 1e-9)
                --taken;
        }
        if (taken > 0) {
            const double cost = RoundToFen(double(taken) * a.rightsPrice);
            cash -= cost;
            lots.push_back({day, taken});
            AddShares(goods, taken, holdings);
            SFill fill = EventOf(day, goods, EFillKind::buy);
            fill.shares = taken;
            fill.price = a.rightsPrice;
            fill.net = -cost;
            fill.cashAfter = cash;
            fill.note = kNoteRightsTaken;
            fills.push_back(std::move(fill));
        }
        if (offered > taken) {
            SFill fill = EventOf(day, goods, EFillKind::refused);
            fill.shares = offered - taken;
            fill.price = a.rightsPrice;
            fill.cashAfter = cash;
            fill.note = m_takeUpRights ? kNoteRightsNoCash : kNoteRightsDeclined;
            fills.push_back(std::move(fill));
        }
    }
}

void CHoldingActions::PayOwed(int32_t day, double& cash, std::vector<SFill>& fills)
{
    const Rulebook& book = Rulebook::Builtin();
    for (auto it = m_owed.begin(); it != m_owed.end();) {
        if (it->payDate > day) {
            ++it;
            continue;
        }
        int64_t shares = 0;
        double taxable = 0;
        for (const SLot& lot : it->lots) {
            shares += lot.shares;
            taxable += double(lot.shares) * it->cashPerShare *
                       book.DividendTaxRate(it->payDate, lot.date ? lot.date : it->payDate);
        }
        const double gross = RoundToFen(double(shares) * it->cashPerShare);
        const double tax = RoundToFen(taxable);
        cash += gross - tax;
        SFill fill = EventOf(day, it->goods, EFillKind::dividend);
        fill.shares = shares;
        fill.price = it->cashPerShare;
        fill.net = gross - tax;
        fill.cashAfter = cash;
        fill.note = "10派" + PerTen(it->cashPerShare) + "，税前" + common::FixedText(gross, 2) +
                    "元，扣税" + common::FixedText(tax, 2) + "元";
        fills.push_back(std::move(fill));
        it = m_owed.erase(it);
    }
}

} // namespace engine
