// A stock's corporate actions (除权除息): cash dividends, bonus and
// capitalisation shares and rights issues by ex-date, their checks, and the
// price adjustment they imply: the ex-rights reference price, forward
// (前复权) and backward (后复权) adjusted bars, and closes adjusted as of a
// day, reading only the actions up to that day.
#pragma once

#include "terminal/model/Market.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace terminal {

// SCorporateAction is declared with the goods in Market.h.

// Why the actions of one goods cannot be used, with the position of the
// first bad one; empty when they can. Ex-dates rise strictly, every amount is
// finite and not negative, an action moves something, a rights issue has a
// price and a price has a rights issue, and a pay date is not before its
// ex-date.
struct SActionProblem {
    std::size_t index = 0;
    std::string message; // UTF-8
    bool ok() const { return message.empty(); }
};
SActionProblem CheckActions(std::span<const SCorporateAction> actions);

// The reference price of the first day on or after the ex-date given the
// close before it: (prevClose - cash + rightsPrice × rights) /
// (1 + bonus + transfer + rights).
double ExRightsPrice(const SCorporateAction& action, double prevClose);

enum class EPriceAdjust : uint8_t {
    none,     // 不复权: the bars as traded
    forward,  // 前复权: earlier prices scaled to the last bar's terms
    backward, // 后复权: later prices scaled to the first bar's terms
};

// Per bar of bars, the product of the ratios prevClose / exRightsPrice of
// every action whose ex-date falls on or before the bar's date (an action
// dated between two bars counts from the later one). 1 before the first
// action. An action whose ex-rights price is not positive, or that has no
// bar before it, is left out.
std::vector<double> BackwardFactors(const SDayBars& bars,
                                    std::span<const SCorporateAction> actions);

// The bars with open, high, low and close adjusted (volume and amount as
// they are).
SDayBars AdjustedBars(const SDayBars& bars, std::span<const SCorporateAction> actions,
                      EPriceAdjust adjust);

// Closes of bars 0..asOf adjusted as of bar asOf: the forward adjustment a
// reader on that day could make, from the actions known by then only.
std::vector<double> ClosesAsOf(const SDayBars& bars, const std::vector<double>& backwardFactors,
                               std::size_t asOf);

} // namespace terminal
