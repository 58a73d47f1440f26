// Fees, turnover and round trips of a statement.
#include "terminal/replay/TradeStats.h"

#include "common/CivilDate.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <limits>
#include <map>

namespace terminal::replay {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Shares bought and not yet sold, with their cost per share (fees in).
struct SLot {
    int32_t date = 0;
    int64_t shares = 0;
    double costPerShare = 0;
};

} // namespace

STradeStats TradeStatsOf(const SStatement& statement, double meanValue, double years)
{
    STradeStats stats;
    std::map<std::string, std::deque<SLot>> open;
    for (const SStatementRow& r : statement.rows) {
        const double fees = r.commission + r.stampDuty + r.transferFee + r.otherFees;
        if (r.op == EStatementOp::buy || r.op == EStatementOp::sell) {
            stats.commission += r.commission;
            stats.stampDuty += r.stampDuty;
            stats.transferFee += r.transferFee;
            stats.otherFees += r.otherFees;
        }
        if (r.op == EStatementOp::buy && r.shares > 0) {
            stats.bought += r.amount;
            open[r.code].push_back({r.date, r.shares, (r.amount + fees) / double(r.shares)});
        } else if (r.op == EStatementOp::bonusShares && r.shares > 0) {
            // New shares cost nothing; they share the holding's first lot's date.
            auto& lots = open[r.code];
            lots.push_back({lots.empty() ? r.date : lots.front().date, r.shares, 0});
        } else if (r.op == EStatementOp::sell && r.shares > 0) {
            stats.sold += r.amount;
            const double perShare = (r.amount - fees) / double(r.shares);
            int64_t left = r.shares;
            auto& lots = open[r.code];
            while (left > 0 && !lots.empty()) {
                SLot& lot = lots.front();
                const int64_t n = std::min(left, lot.shares);
                SRoundTrip trip;
                trip.code = r.code;
                trip.bought = lot.date;
                trip.sold = r.date;
                trip.shares = n;
                trip.profit = double(n) * (perShare - lot.costPerShare);
                trip.days = static_cast<int32_t>(common::DaysFromCivil(r.date) - common::DaysFromCivil(lot.date));
                stats.roundTrips.push_back(trip);
                lot.shares -= n;
                left -= n;
                if (lot.shares == 0)
                    lots.pop_front();
            }
        }
    }
    if (stats.roundTrips.empty()) {
        stats.winRate = stats.meanDays = stats.medianDays = kNaN;
    } else {
        std::vector<int32_t> days;
        double wins = 0, sum = 0;
        for (const SRoundTrip& t : stats.roundTrips) {
            wins += t.profit > 0 ? 1 : 0;
            sum += t.days;
            days.push_back(t.days);
        }
        const double n = double(stats.roundTrips.size());
        stats.winRate = wins / n;
        stats.meanDays = sum / n;
        std::sort(days.begin(), days.end());
        const std::size_t mid = days.size() / 2;
        stats.medianDays = days.size() % 2 ? days[mid] : (days[mid - 1] + days[mid]) / 2.0;
    }
    stats.turnoverPerYear = meanValue > 0 && years > 0 ? (stats.bought + stats.sold) / 2 / meanValue / years : kNaN;
    return stats;
}

STradeStats TradeStatsOf(const SStatement& statement, const std::vector<analytics::SIndexDay>& days)
{
    double sum = 0;
    for (const analytics::SIndexDay& d : days)
        sum += d.equity;
    const double mean = days.empty() ? 0 : sum / double(days.size());
    return TradeStatsOf(statement, mean, double(days.size()) / analytics::kTradingDaysPerYear);
}

nlohmann::ordered_json TradeStatsJson(const STradeStats& s)
{
    auto num = [](double v) { return std::isfinite(v) ? nlohmann::ordered_json(v) : nlohmann::ordered_json(); };
    nlohmann::ordered_json j;
    j["commission"] = s.commission;
    j["stampDuty"] = s.stampDuty;
    j["transferFee"] = s.transferFee;
    j["otherFees"] = s.otherFees;
    j["bought"] = s.bought;
    j["sold"] = s.sold;
    j["turnoverPerYear"] = num(s.turnoverPerYear);
    j["roundTripCount"] = s.roundTrips.size();
    j["winRate"] = num(s.winRate);
    j["meanHoldingDays"] = num(s.meanDays);
    j["medianHoldingDays"] = num(s.medianDays);
    nlohmann::ordered_json trips = nlohmann::ordered_json::array();
    for (const SRoundTrip& t : s.roundTrips)
        trips.push_back({{"code", t.code}, {"bought", t.bought}, {"sold", t.sold}, {"shares", t.shares},
                         {"profit", t.profit}, {"days", t.days}});
    j["roundTrips"] = trips;
    return j;
}

} // namespace terminal::replay
