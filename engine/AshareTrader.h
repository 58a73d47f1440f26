// The account of a run in the A-share mode: its free cash to the fen and the
// orders placed against it. Every order is checked against the day's price
// limits, the board's lots and T+1, priced with the rulebook's fees and the
// user's commission, booked into the cash, and written to the fill log with
// the cash after it; an order the rules refuse is written with its reason.
// The engine decides what to trade; this class only trades it.
#pragma once

#include "engine/AshareOrder.h"
#include "engine/FillLog.h"
#include "engine/Rulebook.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace engine {

// One stock on one trading day, as an order sees it.
struct SQuote {
    int32_t date = 0;
    std::string code;    // full code
    std::string name;    // UTF-8
    EBoard board = EBoard::unknown;
    EListingStatus status = EListingStatus::normal;
    double price = 0;     // the price orders go at (the close, or the open)
    double prevClose = 0; // the reference price of the limits; 0: none known
};

class CAshareTrader {
public:
    // fills is the run's fill log; not owned, appended to.
    CAshareTrader(const Rulebook& rules, const SCommission& commission, std::vector<SFill>& fills);

    // A new trading day: shares bought before it may be sold.
    void BeginDay(int32_t date);
    double Cash() const { return m_cash; }
    // Money that enters (+) or leaves (-) the free cash outside an order: a
    // position's budget, a transfer; kept to the fen. Move writes it to the
    // log (as a statement's 银证转入 / 银证转出) with why; Credit does not.
    void Credit(double yuan);
    void Move(int32_t date, double yuan, const char* note);

    // The shares `money` buys at the quote after every fee, in the board's lots.
    int32_t SharesFor(const SQuote& quote, double money) const;
    // What the sale of `shares` brings in after its fees (no order placed).
    double SaleProceeds(const SQuote& quote, int32_t shares) const;
    // Why a buy (a sale) at the quote would be refused by its limit; none.
    ERefusal BuyLimit(const SQuote& quote) const;
    ERefusal SellLimit(const SQuote& quote) const;

    // Buys up to `shares` (fewer when the cash does not reach), in lots;
    // returns the shares bought, 0 with the refusal logged.
    int32_t Buy(const SQuote& quote, int32_t shares);
    // Sells up to `wanted` of a holding of `held`; T+1 keeps today's shares
    // and odd lots go only with the whole holding. Returns the shares sold,
    // 0 with the refusal logged.
    int32_t Sell(const SQuote& quote, int32_t held, int32_t wanted);
    // Writes a refusal of an order the engine did not place.
    void Refuse(const SQuote& quote, int32_t shares, ERefusal why);

    double FeesTotal() const { return m_fees; }
    int32_t BoughtToday(const std::string& code) const;

private:
    double Cost(const SQuote& quote, int32_t shares) const;
    void Log(const SQuote& quote, EFillKind kind, int32_t shares, const SOrderFees& fees, double net,
             const char* note);

    const Rulebook& m_rules;
    SCommission m_commission;
    std::vector<SFill>& m_fills;
    double m_cash = 0;
    double m_fees = 0;
    int32_t m_day = 0;
    std::map<std::string, int32_t> m_boughtToday; // full code -> shares
};

} // namespace engine
