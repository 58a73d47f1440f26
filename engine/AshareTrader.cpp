// The A-share mode's account and its orders.
#include "engine/AshareTrader.h"

#include <algorithm>

namespace engine {

CAshareTrader::CAshareTrader(const Rulebook& rules, const SCommission& commission,
                             std::vector<SFill>& fills)
    : m_rules(rules), m_commission(commission), m_fills(fills)
{
}

void CAshareTrader::BeginDay(int32_t date)
{
    if (date != m_day)
        m_boughtToday.clear();
    m_day = date;
}

void CAshareTrader::Credit(double yuan)
{
    m_cash = RoundToFen(m_cash + yuan);
}

void CAshareTrader::Move(int32_t date, double yuan, const char* note)
{
    const double before = m_cash;
    Credit(yuan);
    if (m_cash == before)
        return;
    SFill fill;
    fill.date = date;
    fill.kind = m_cash > before ? EFillKind::moneyIn : EFillKind::moneyOut;
    fill.net = m_cash - before;
    fill.cashAfter = m_cash;
    fill.note = note;
    m_fills.push_back(std::move(fill));
}

int32_t CAshareTrader::BoughtToday(const std::string& code) const
{
    const auto it = m_boughtToday.find(code);
    return it == m_boughtToday.end() ? 0 : it->second;
}

double CAshareTrader::Cost(const SQuote& quote, int32_t shares) const
{
    const SOrderFees fees =
        m_rules.FeesOf(quote.date, quote.board, ESide::buy, shares, quote.price, m_commission);
    return RoundToFen(double(shares) * quote.price) + fees.Total();
}

int32_t CAshareTrader::SharesFor(const SQuote& quote, double money) const
{
    int32_t shares =
        engine::SharesFor(m_rules, quote.date, quote.board, money, quote.price, m_commission);
    // The turnover is booked to the fen, which can cost half a fen more.
    const SLotRule lots = m_rules.Lots(quote.date, quote.board);
    while (shares >= lots.minimum && Cost(quote, shares) > money + 1e-9)
        shares -= lots.step;
    return shares >= lots.minimum ? shares : 0;
}

double CAshareTrader::SaleProceeds(const SQuote& quote, int32_t shares) const
{
    const SOrderFees fees =
        m_rules.FeesOf(quote.date, quote.board, ESide::sell, shares, quote.price, m_commission);
    return RoundToFen(double(shares) * quote.price) - fees.Total();
}

ERefusal CAshareTrader::BuyLimit(const SQuote& quote) const
{
    if (!(quote.prevClose > 0))
        return ERefusal::none;
    const SLimitPrices limits =
        LimitPricesOf(m_rules, quote.date, quote.board, quote.status, quote.prevClose);
    return CheckLimit(limits, ESide::buy, quote.price);
}

ERefusal CAshareTrader::SellLimit(const SQuote& quote) const
{
    if (!(quote.prevClose > 0))
        return ERefusal::none;
    const SLimitPrices limits =
        LimitPricesOf(m_rules, quote.date, quote.board, quote.status, quote.prevClose);
    return CheckLimit(limits, ESide::sell, quote.price);
}

int32_t CAshareTrader::Buy(const SQuote& quote, int32_t shares)
{
    const ERefusal limit = BuyLimit(quote);
    if (limit != ERefusal::none) {
        Refuse(quote, shares, limit);
        return 0;
    }
    const SLotRule lots = m_rules.Lots(quote.date, quote.board);
    if (shares < lots.minimum) {
        Refuse(quote, shares, ERefusal::belowLot);
        return 0;
    }
    // Whole steps above the minimum, and no more than the cash pays for.
    int32_t n = lots.minimum + (shares - lots.minimum) / lots.step * lots.step;
    if (Cost(quote, n) > m_cash + 1e-9)
        n = std::min(n, SharesFor(quote, m_cash));
    if (n == 0) {
        Refuse(quote, shares, ERefusal::noCash);
        return 0;
    }
    const SOrderFees fees =
        m_rules.FeesOf(quote.date, quote.board, ESide::buy, n, quote.price, m_commission);
    const double net = -(RoundToFen(double(n) * quote.price) + fees.Total());
    m_cash = RoundToFen(m_cash + net);
    m_fees += fees.Total();
    m_boughtToday[quote.code] += n;
    Log(quote, EFillKind::buy, n, fees, net, "");
    return n;
}

int32_t CAshareTrader::Sell(const SQuote& quote, int32_t held, int32_t wanted)
{
    const ERefusal limit = SellLimit(quote);
    if (limit != ERefusal::none) {
        Refuse(quote, wanted, limit);
        return 0;
    }
    const int32_t today = BoughtToday(quote.code);
    const int32_t n = SellableShares(m_rules, quote.date, quote.board, held, today, wanted);
    if (n == 0) {
        const bool allToday = today > 0 && held - today < std::min(wanted, held);
        Refuse(quote, wanted, allToday ? ERefusal::tPlusOne : ERefusal::belowLot);
        return 0;
    }
    const SOrderFees fees =
        m_rules.FeesOf(quote.date, quote.board, ESide::sell, n, quote.price, m_commission);
    const double net = RoundToFen(double(n) * quote.price) - fees.Total();
    m_cash = RoundToFen(m_cash + net);
    m_fees += fees.Total();
    Log(quote, EFillKind::sell, n, fees, net, "");
    return n;
}

void CAshareTrader::Refuse(const SQuote& quote, int32_t shares, ERefusal why)
{
    SFill fill;
    fill.date = quote.date;
    fill.code = quote.code;
    fill.name = quote.name;
    fill.kind = EFillKind::refused;
    fill.shares = std::max(shares, 0);
    fill.price = quote.price;
    fill.cashAfter = m_cash;
    fill.note = RefusalText(why);
    m_fills.push_back(std::move(fill));
}

void CAshareTrader::Log(const SQuote& quote, EFillKind kind, int32_t shares, const SOrderFees& fees,
                        double net, const char* note)
{
    SFill fill;
    fill.date = quote.date;
    fill.code = quote.code;
    fill.name = quote.name;
    fill.kind = kind;
    fill.shares = shares;
    fill.price = quote.price;
    fill.commission = fees.commission;
    fill.stampDuty = fees.stampDuty;
    fill.transferFee = fees.transferFee;
    fill.net = net;
    fill.cashAfter = m_cash;
    fill.note = note;
    m_fills.push_back(std::move(fill));
}

} // namespace engine
