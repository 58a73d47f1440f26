// The trading figures of a replayed statement: the fees by kind, the
// turnover, and the round trips (each sale matched first-in first-out with
// the buys it closes): how many won, and how long each was held.
#pragma once

#include "analytics/RunData.h"
#include "terminal/replay/Statement.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <vector>

namespace terminal::replay {

struct SRoundTrip {
    std::string code;
    int32_t bought = 0, sold = 0; // yyyymmdd
    int64_t shares = 0;
    double profit = 0;            // proceeds less cost, both after their fees' share
    int32_t days = 0;             // calendar days held
};

struct STradeStats {
    double commission = 0, stampDuty = 0, transferFee = 0, otherFees = 0;
    double bought = 0, sold = 0;       // traded amounts, yuan
    std::vector<SRoundTrip> roundTrips;
    double winRate = 0;                // share of round trips with a profit; NaN without any
    double meanDays = 0, medianDays = 0; // NaN without any
    // (bought + sold) / 2 over the mean account value, per year of the replay.
    double turnoverPerYear = 0;
};

// meanValue: the account's mean daily value; years: the replay's length.
STradeStats TradeStatsOf(const SStatement& statement, double meanValue, double years);
// Of a replay's own days (their mean value, 252 trading days a year).
STradeStats TradeStatsOf(const SStatement& statement, const std::vector<analytics::SIndexDay>& days);

// The figures as JSON: fees by kind, amounts, turnover, win rate, holding
// days and every round trip.
nlohmann::ordered_json TradeStatsJson(const STradeStats& stats);

} // namespace terminal::replay
