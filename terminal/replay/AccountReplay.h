// An account replayed from its trade statement on the market: cash and
// holdings day by day, valued at each trading day's close, as an index of
// the account's time-weighted return (deposits and withdrawals do not move
// it) beside its money-weighted return, with funds and holdings rows in the
// back-test's own forms so that the same figures and reports apply.
#pragma once

#include "analytics/RunData.h"
#include "terminal/model/Market.h"
#include "terminal/replay/Statement.h"

#include <optional>
#include <string>
#include <vector>

namespace terminal::replay {

struct SReplayOptions {
    double startingCash = 0; // in the account before the statement's first row
    int32_t lastDate = 0;    // the last day replayed; 0: the market's last trading day
};

struct SReplayResult {
    // The index from 1000: each day r = value / (value before + the day's
    // net deposits) - 1, the deposits counted at the start of the day.
    analytics::SRunData run;
    double deposits = 0;       // net money paid in, starting cash included
    double moneyWeighted = 0;  // annual internal rate of return of the flows (NaN: none)
    // Corporate actions of the store applied where the statement has no row
    // for them, and differences between the statement's balances and the
    // replay's cash, one line each (UTF-8).
    std::vector<std::string> notes;
};

// The replay on market, whose calendar is the goods "SHHQ000001". Rows dated
// on a day without trading count on the next trading day. Refused (nullopt,
// error "<file>:<line>: reason"): a stock the market does not hold, a sale
// of more shares than held, cash that goes below zero, a statement that
// starts after the market's last day.
std::optional<SReplayResult> ReplayStatement(const SStatement& statement, const CMarket& market,
                                             const SReplayOptions& options, std::string& error);

// The annual rate r at which the flows (date yyyymmdd, amount; paid in
// negative) are worth nothing today: sum amount × (1 + r)^(-days / 365) = 0.
// NaN when no rate in (-99.99 %, 10 000 %) does it.
double InternalRateOfReturn(const std::vector<std::pair<int32_t, double>>& flows);

} // namespace terminal::replay
