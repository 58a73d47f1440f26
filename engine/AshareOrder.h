// The order rules of the A-share mode for one stock on one day, read from
// the rulebook: the limit prices of the day, whether an order may go at a
// price, the shares a budget buys after every fee, the shares a holding may
// sell under T+1, and the order's fees. Pure functions: the run keeps the
// holdings and the cash.
#pragma once

#include "engine/Rulebook.h"

#include <cstdint>
#include <string>

namespace engine {

// The limit prices of a day: the previous close times 1 ± the board's
// fraction, rounded to the fen (half up), as the exchanges publish them.
// Unlimited sides (a listing's first days) have no price.
struct SLimitPrices {
    bool upLimited = false, downLimited = false;
    double up = 0, down = 0;
};
SLimitPrices LimitPricesOf(const Rulebook& rules, int32_t date, EBoard board, EListingStatus status,
                           double prevClose);

// Why an order does not go; none: it goes.
enum class ERefusal : uint8_t {
    none,
    limitUp,    // "涨停不买": a buy at the upper limit
    limitDown,  // "跌停不卖": a sale at the lower limit
    tPlusOne,   // "T+1 未到可卖日": shares bought today
    belowLot,   // "不足一手": less than the board's minimum order
    noCash,     // "资金不足"
};
const char* RefusalText(ERefusal refusal); // UTF-8

// Whether a buy (sell) at price may go on a day with these limits: not at
// or beyond the upper (lower) limit price.
ERefusal CheckLimit(const SLimitPrices& limits, ESide side, double price);

// The most shares cash buys at price after commission (with its minimum),
// stamp duty and transfer fee, in the board's lots: at least the minimum,
// then whole steps. 0 when not even the minimum is affordable.
int32_t SharesFor(const Rulebook& rules, int32_t date, EBoard board, double cash, double price,
                  const SCommission& commission);

// The shares of a sale of `wanted` out of a holding of `held` of which
// `boughtToday` came today: T+1 keeps today's shares; the rest sells in the
// board's lots, or whole when all of it goes (odd lots may only be sold at
// once). 0 when nothing may go.
int32_t SellableShares(const Rulebook& rules, int32_t date, EBoard board, int32_t held,
                       int32_t boughtToday, int32_t wanted);

} // namespace engine
