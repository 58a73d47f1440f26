// The cost comparison of the liquidity page: what financing a cash need
// costs against what redeeming fixed-income products early would lose.
#pragma once

#include "fixincome/FixYieldItem.h"

#include <cstdint>
#include <vector>

namespace fixincome {

// The financing terms as the user entered them.
struct SFinancingTerms {
    double dNeed;   // cash needed, 万
    double dRate;   // annual financing rate, %
    int32_t nDays;  // financing days
    double dUsage;  // share of the financing actually used, %
};

struct SRedemptionResult {
    double dTotalFund;  // total of all product amounts, 万
    double dCost;       // financing cost, yuan
    double dLoss;       // early-redemption loss of the suggested products, yuan
};

// The income at maturity, the income on early redemption and the loss by
// early redemption of the product's amount, were it redeemed on dayYmd. A
// product matured by then earns nothing either way.
void FillRedemptionIncome(SFixYieldItem& item, int32_t dayYmd);

// Fills the result fields of every product and marks the products to redeem,
// cheapest loss per amount first, the last one possibly in part. The list
// comes back ordered by term.
SRedemptionResult ComputeRedemption(const SFinancingTerms& terms,
                                    std::vector<SFixYieldItem>& items,
                                    int32_t todayYmd);

} // namespace fixincome
