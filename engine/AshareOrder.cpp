// The order rules of the A-share mode.
#include "engine/AshareOrder.h"

#include <algorithm>
#include <cmath>

namespace engine {

SLimitPrices LimitPricesOf(const Rulebook& rules, int32_t date, EBoard board, EListingStatus status,
                           double prevClose)
{
    SLimitPrices p;
    const SPriceLimit up = rules.LimitUp(date, board, status);
    const SPriceLimit down = rules.LimitDown(date, board, status);
    p.upLimited = up.limited;
    p.downLimited = down.limited;
    if (up.limited)
        p.up = RoundToFen(prevClose * (1 + up.fraction));
    if (down.limited)
        p.down = RoundToFen(prevClose * (1 - down.fraction));
    return p;
}

const char* RefusalText(ERefusal refusal)
{
    switch (refusal) {
    case ERefusal::limitUp:
        return "涨停不买";
    case ERefusal::limitDown:
        return "跌停不卖";
    case ERefusal::tPlusOne:
        return "T+1 未到可卖日";
    case ERefusal::belowLot:
        return "不足一手";
    case ERefusal::noCash:
        return "资金不足";
    case ERefusal::none:
        break;
    }
    return "";
}

ERefusal CheckLimit(const SLimitPrices& limits, ESide side, double price)
{
    // Prices are in fen: half a fen decides.
    if (side == ESide::buy && limits.upLimited && price >= limits.up - 0.005)
        return ERefusal::limitUp;
    if (side == ESide::sell && limits.downLimited && price <= limits.down + 0.005)
        return ERefusal::limitDown;
    return ERefusal::none;
}

int32_t SharesFor(const Rulebook& rules, int32_t date, EBoard board, double cash, double price,
                  const SCommission& commission)
{
    if (!(price > 0) || !(cash > 0))
        return 0;
    const SLotRule lots = rules.Lots(date, board);
    auto cost = [&](int32_t shares) {
        return double(shares) * price +
               rules.FeesOf(date, board, ESide::buy, shares, price, commission).Total();
    };
    const double perShare = price * (1 + commission.rate + rules.StampDutyRate(date, ESide::buy));
    double estimate = std::floor(cash / perShare);
    estimate = std::min(estimate, 2e9);
    int32_t shares = int32_t(estimate);
    if (lots.step > 1)
        shares = shares / lots.step * lots.step;
    // The minimum commission and the rounding of each fee can take a few
    // shares (steps) more than the estimate leaves.
    while (shares >= lots.minimum && cost(shares) > cash + 1e-9)
        shares -= lots.step;
    return shares >= lots.minimum ? shares : 0;
}

int32_t SellableShares(const Rulebook& rules, int32_t date, EBoard board, int32_t held,
                       int32_t boughtToday, int32_t wanted)
{
    const int32_t free = std::max(0, held - std::max(0, boughtToday));
    int32_t n = std::min(std::max(0, wanted), free);
    if (n == 0)
        return 0;
    if (n == held)
        return n; // the whole holding, odd lots and all
    const SLotRule lots = rules.Lots(date, board);
    if (lots.step > 1) {
        // Whole lots, with the holding's odd shares going along at once.
        const int32_t odd = held % lots.step;
        if (n % lots.step == odd && n >= odd)
            return n;
        n = n / lots.step * lots.step;
        return n >= lots.minimum ? n : 0;
    }
    return n >= lots.minimum ? n : 0;
}

} // namespace engine
