// The optimal split of a fixed-income amount over the ladder's products for
// a stated liquidity need: the largest expected yield net of the expected
// early-redemption losses, with every need covered when it falls due and no
// more than a bound redeemed early. A small linear programme, solved by GLPK.
#pragma once

#include "fixincome/FixYieldItem.h"

#include <cstdint>
#include <string>
#include <vector>

namespace fixincome {

// Cash that must be in hand by a day: `amount` 万 on the `days`-th day from
// today (at least 1), needed with `probability` (0 < p <= 1; 1 is certain).
struct SLiquidityNeed {
    double amount = 0;
    int32_t days = 0;
    double probability = 1;
};

struct SLadderRequest {
    double total = 0;            // the amount to split, 万
    std::vector<SLiquidityNeed> needs;
    double maxRedeem = 0;        // at most this much redeemed early over all needs, 万
};

// What redeeming early for one need takes from one product.
struct SPlannedRedemption {
    int need = 0;          // index into the request's needs
    int product = 0;       // index into the products
    double amount = 0;     // 万
    double loss = 0;       // the liquidity page's early-redemption loss of that amount, yuan
};

struct SLadderPlan {
    bool ok = false;
    std::string message;               // why there is no plan (UTF-8), when not ok
    std::vector<double> amounts;       // per product, in the products' order, 万
    std::vector<SPlannedRedemption> redemptions;
    double annualYield = 0;            // yuan a year at the products' yields
    double expectedLoss = 0;           // probability-weighted early-redemption loss, yuan
    double NetYield() const { return annualYield - expectedLoss; }
};

// Which products can pay out on a day without an early redemption: the
// next-day product always, a dated one once it has matured (or has no date).
bool IsLiquidBy(const SFixYieldItem& product, int32_t todayYmd, int32_t days);

// The request's own faults (a need without amount or day, a probability
// outside (0, 1], a negative bound or total); empty when it is sound.
std::string CheckLadderRequest(const SLadderRequest& request);

// The split that maximises the products' annual yield (their yields, none for
// a matured product, as the liquidity page counts them) less each need's
// probability times the loss of the early redemptions it plans, the losses
// being those the liquidity page computes for a redemption on the need's day.
// Every need is covered, all of them coming: by its day the needs so far are
// paid from products then liquid and from early redemptions planned for
// them; a need redeems no more than its amount; all redemptions stay within
// maxRedeem. A request that cannot be met gives ok = false with the first
// day whose needs cannot be covered named.
SLadderPlan OptimiseLadder(const std::vector<SFixYieldItem>& products,
                           const SLadderRequest& request, int32_t todayYmd);

} // namespace fixincome
