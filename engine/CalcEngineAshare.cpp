// The A-share mode's side of the trade step, the rebalancers and the
// settlement: the orders the plain steps decide are placed through the
// mode's account (engine/AshareTrader.h), which applies the dated rulebook
// (limits by board, status and date, lots, fees to the fen, T+1) and writes
// the fill log. The settled cash is the account's, to the fen.
#include "engine/AshareRules.h"
#include "engine/AshareTrader.h"
#include "engine/CalcEngine.h"
#include "engine/HoldingActions.h"

#include "common/TempFile.h"
#include "common/Text.h"

#include <algorithm>
#include <cmath>

namespace {

SHoldItem BoughtAt(host::IGoodsInfo* goods, int32_t day, double price, int32_t shares, int32_t slot,
                   uint8_t state)
{
    SHoldItem bought;
    bought.goods = goods;
    bought.buyDate = day;
    bought.buyPrice = static_cast<float>(price);
    bought.shares = shares;
    bought.slot = slot;
    bought.state = state;
    bought.price = static_cast<float>(price);
    return bought;
}

// A price as the exchange quotes it: stocks in fen, funds in tenths of a fen.
// The series keeps it as a float (16.55 as 16.5499992...), whose turnover
// and fees would part from the ones on paper at half a fen.
double TickPrice(float price)
{
    return std::round(static_cast<double>(price) * 1000.0) / 1000.0;
}

constexpr const char* kFallbackFund = "SHHQ510050";
// Why money enters or leaves the free cash outside an order (the log's notes).
constexpr const char* kNoteBudget = "新开仓位的预算";
constexpr const char* kNoteBudgetRest = "仓位预算分到分后的零头";
constexpr const char* kNoteTransfer = "总资产均衡";

} // namespace

bool CCalcEngine::AshareNextOpen() const
{
    return AshareOn() && m_settings.ashare.fills == kFillsNextOpen;
}

void CCalcEngine::OpenAshareAccount(double cash)
{
    const engine::SCommission commission{m_settings.ashare.commissionRate,
                                         m_settings.ashare.minCommission};
    m_pTrader = std::make_unique<engine::CAshareTrader>(engine::Rulebook::Builtin(), commission,
                                                        m_fills);
    m_pTrader->Credit(cash);
}

void CCalcEngine::AshareBeginRun()
{
    m_fills.clear();
    m_pTrader.reset();
    m_tradeField = host::kFieldClose;
    m_calendarStart = 0;
    if (engine::AshareRulesOn(m_settings.ashare))
        OpenAshareAccount(0);
}

void CCalcEngine::AshareEndRun()
{
    m_pTrader.reset();
    m_tradeField = host::kFieldClose;
}

void CCalcEngine::AshareDayStart(SDayLoop& loop, int32_t day)
{
    m_pTrader->BeginDay(day);
    m_tradeDay = day;
    if (m_calendarStart == 0 && loop.calendar != nullptr && loop.calendar->GetCount() > 0)
        m_calendarStart = loop.calendar->GetDate(0);
    if (AshareNextOpen()) {
        // Today's selection waits for tomorrow's open; yesterday's trades now.
        std::swap(loop.targets, loop.pendingTargets);
        m_tradeField = host::kFieldOpen;
    }
}

void CCalcEngine::AshareStartTrades(double cash)
{
    // The account trades from the cash the day's trades start with: its own
    // settled cash, and whatever came in before them (a dividend paid today).
    m_pTrader->Credit(cash - m_pTrader->Cash());
}

double CCalcEngine::AshareReferenceClose(host::IGoodsInfo* goods, int32_t prevBarDate, int32_t day,
                                         double prevClose)
{
    // On an ex-date the limits start from the ex-rights reference price.
    return engine::ReferencePrevClose(ActionsOf(goods), prevBarDate, day, prevClose);
}

engine::EListingStatus CCalcEngine::AshareStatus(host::IGoodsInfo* goods, host::IKlineChain* series, int32_t p,
                                                 int32_t day)
{
    if (IsSTStock(goods, day))
        return engine::EListingStatus::st;
    // The host keeps no listing date. A series that starts after the
    // calendar does shows its listing: its first five bars are the listing's
    // days. One that trades from the calendar's first day shows none.
    if (p < 5 && m_calendarStart > 0 && series->GetDate(0) > m_calendarStart)
        return p == 0 ? engine::EListingStatus::ipoFirst : engine::EListingStatus::ipoEarly;
    return engine::EListingStatus::normal;
}

bool CCalcEngine::AshareQuote(host::IGoodsInfo* goods, int32_t day, engine::SQuote& quote)
{
    int32_t p = -1;
    host::IKlineChain* series = goods ? SeriesOnDay(goods, day, p) : nullptr;
    if (!series || p < 0 || p >= series->GetCount() || series->GetDate(p) != day)
        return false;
    const char* code = goods->GetFullCode();
    const char* name = goods->GetName();
    quote.date = day;
    quote.code = code ? code : "";
    quote.name = name ? common::GbkToUtf8(name) : std::string();
    quote.board = engine::BoardOfCode(quote.code);
    quote.status = AshareStatus(goods, series, p, day);
    quote.price = TickPrice(series->GetValue(p, m_tradeField));
    const double prev = p > 0 ? TickPrice(series->GetValue(p - 1, host::kFieldClose)) : 0.0;
    quote.prevClose = p > 0 ? AshareReferenceClose(goods, series->GetDate(p - 1), day, prev) : 0.0;
    return quote.price > 0;
}

void CCalcEngine::AshareStartBudget(int32_t day, double equity, uint32_t positionCount)
{
    // Budgets to the fen; the fen left over starts as free cash.
    if (positionCount == 0)
        return;
    m_run.budget = std::floor(equity / positionCount * 100.0) / 100.0;
    m_pTrader->Move(day, equity - m_run.budget * positionCount, kNoteBudgetRest);
    m_run.cash = m_pTrader->Cash();
}

bool CCalcEngine::AshareReplace(const SHoldItem& a, const SHoldItem* target, int32_t day,
                                double& cash, HoldList& out)
{
    engine::SQuote sell, buy;
    if (!AshareQuote(a.goods, day, sell))
        return false; // suspended: it stays until it trades again
    host::IGoodsInfo* goods = target ? target->goods : nullptr;
    if (!target) {
        // Leaving the market today with no target: the fallback fund.
        if (!a.goods || a.goods->GetDelistDate() != day || !m_host.goodsDirectory)
            return false;
        goods = m_host.goodsDirectory->FindGoods(kFallbackFund);
    }
    if (!AshareQuote(goods, day, buy))
        return false;
    engine::CAshareTrader& trader = *m_pTrader;
    // A holding is sold only when its replacement is bought.
    if (const engine::ERefusal why = trader.SellLimit(sell); why != engine::ERefusal::none) {
        trader.Refuse(sell, a.shares, why);
        return false;
    }
    if (const engine::ERefusal why = trader.BuyLimit(buy); why != engine::ERefusal::none) {
        trader.Refuse(buy, 0, why);
        return false;
    }
    const int32_t shares = trader.SharesFor(buy, trader.Cash() + trader.SaleProceeds(sell, a.shares));
    if (shares == 0) {
        trader.Refuse(buy, 0, engine::ERefusal::belowLot);
        return false;
    }
    if (trader.Sell(sell, a.shares, a.shares) == 0)
        return false;
    const int32_t bought = trader.Buy(buy, shares);
    out.push_back(BoughtAt(goods, day, buy.price, bought, a.slot, kHoldReplaced));
    cash = trader.Cash();
    return true;
}

void CCalcEngine::AshareOpen(double budget, int32_t day, double& cash, const HoldList& toBuy,
                             std::size_t sold, HoldList& out)
{
    engine::CAshareTrader& trader = *m_pTrader;
    const auto m = static_cast<int32_t>(out.size());
    int32_t opened = 0;
    for (std::size_t k = sold; k < toBuy.size(); ++k) {
        engine::SQuote buy;
        if (!AshareQuote(toBuy[k].goods, day, buy))
            continue;
        if (const engine::ERefusal why = trader.BuyLimit(buy); why != engine::ERefusal::none) {
            trader.Refuse(buy, 0, why);
            continue;
        }
        const int32_t shares = trader.SharesFor(buy, trader.Cash() + budget);
        if (shares == 0) {
            trader.Refuse(buy, 0, engine::ERefusal::belowLot);
            continue;
        }
        // The position's budget joins the free cash it is bought with.
        trader.Move(day, budget, kNoteBudget);
        const int32_t bought = trader.Buy(buy, shares);
        out.push_back(BoughtAt(toBuy[k].goods, day, buy.price, bought, m + opened, kHoldNew));
        ++opened;
    }
    cash = trader.Cash();
}

double CCalcEngine::AshareResize(SHoldItem& q, int64_t n, int32_t day)
{
    engine::SQuote quote;
    if (n == q.shares || !AshareQuote(q.goods, day, quote))
        return 0;
    engine::CAshareTrader& trader = *m_pTrader;
    const double before = trader.Cash();
    if (n < q.shares)
        q.shares -= trader.Sell(quote, q.shares, static_cast<int32_t>(q.shares - n));
    else
        q.shares += trader.Buy(quote, static_cast<int32_t>(std::min<int64_t>(n - q.shares, INT32_MAX)));
    return trader.Cash() - before;
}

double CCalcEngine::AshareCash() const
{
    return m_pTrader->Cash();
}

double CCalcEngine::AshareTransfer(double transfer)
{
    engine::CAshareTrader& trader = *m_pTrader;
    double moved = engine::RoundToFen(transfer);
    if (moved > 0)
        moved = std::min(moved, trader.Cash());
    trader.Move(m_tradeDay, -moved, kNoteTransfer);
    return moved;
}

void CCalcEngine::AshareSettle(int32_t day, double budget, double transfer, double& cash,
                               double& fixedIncome, double& equity, HoldList& newHoldings)
{
    m_tradeField = host::kFieldClose;
    std::stable_sort(newHoldings.begin(), newHoldings.end(),
                     [](const SHoldItem& a, const SHoldItem& b) { return a.slot < b.slot; });
    equity = 0;
    for (SHoldItem& q : newHoldings) {
        int32_t p = -1;
        host::IKlineChain* series = SeriesOnDay(q.goods, day, p);
        if (!series)
            continue;
        q.price = p >= 0 ? series->GetValue(p, host::kFieldClose) : 0.0f;
        equity += static_cast<double>(static_cast<float>(q.shares) * q.price);
    }
    // The transfer is already in the account (AshareTransfer).
    fixedIncome += transfer;
    cash = m_pTrader->Cash();
    m_run.feesPaid = m_pTrader->FeesTotal();
    const uint32_t positionCount = m_settings.configure.positionCount;
    if (newHoldings.size() < positionCount)
        equity += static_cast<double>(positionCount - newHoldings.size()) * budget;
    equity += cash;
}

void CCalcEngine::AshareWriteFillLog()
{
    // Beside the holdings report, as the funds report is; GBK like both.
    const std::size_t sep = common::FindLastSeparator(m_strHoldReport);
    const std::string path = (sep == std::string::npos ? std::string() : m_strHoldReport.substr(0, sep + 1)) +
                             common::Utf8ToGbk(engine::kFillLogFileName);
    common::CReplacingFile file(common::GbkPathToFs(path));
    if (file.Open()) {
        const std::string text = common::Utf8ToGbk(engine::FillLogText(m_fills));
        std::fwrite(text.data(), 1, text.size(), file.Stream());
    }
    if (file.Close() && file.Commit()) {
        file.SyncFolder();
        m_summary.fillLog = path;
    } else if (m_summary.saveError.empty()) {
        m_summary.saveError = file.Error();
    }
}
