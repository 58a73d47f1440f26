// The optimal ladder on the default products: splits known by hand, the
// break-even of an uncertain need, losses that agree with the liquidity
// page's own comparison, and the needs that are refused.
#include "fixincome/LadderOptimiser.h"

#include "fixincome/FixItemsFile.h"
#include "fixincome/Redemption.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace fixincome;

namespace {

constexpr int32_t kToday = 20240110;

// Default ladder: T+1 1 %, T+30 2.5 %, T+100 3 %, T+180 3.5 %, T+365 5 %,
// early redemption at 0.5 %, 100 万 in all.
std::vector<SFixYieldItem> Ladder()
{
    return DefaultFixItems(kToday);
}

struct SSplitCase {
    const char* name;
    std::vector<SLiquidityNeed> needs;
    double maxRedeem;
    double expected[5]; // 万 per product, in term order
};

TEST(LadderOptimiserTest, SplitsKnownByHand)
{
    const SSplitCase cases[] = {
        {"no need: everything earns the longest yield", {}, 0, {0, 0, 0, 0, 100}},
        {"all of it certain tomorrow", {{100, 1, 1}}, 0, {100, 0, 0, 0, 0}},
        {"30 万 on day 100: the best product maturing by then", {{30, 100, 1}}, 0, {0, 0, 30, 0, 70}},
        {"a schedule", {{20, 30, 1}, {30, 180, 1}}, 0, {0, 20, 0, 30, 50}},
        {"a schedule given out of order", {{30, 180, 1}, {20, 30, 1}}, 0, {0, 20, 0, 30, 50}},
        {"two needs on one day", {{10, 100, 1}, {15, 100, 1}}, 0, {0, 0, 25, 0, 75}},
        {"a need between maturities waits for the earlier one", {{40, 99, 1}}, 0, {0, 40, 0, 0, 60}},
        {"an unlikely need is met by redeeming the longest product", {{30, 30, 0.1}}, 30, {0, 0, 0, 0, 100}},
        {"a likely one is kept liquid", {{30, 30, 0.9}}, 30, {0, 30, 0, 0, 70}},
        {"an unlikely need without leave to redeem is kept liquid", {{30, 30, 0.1}}, 0, {0, 30, 0, 0, 70}},
    };
    for (const SSplitCase& c : cases) {
        SLadderRequest request{100, c.needs, c.maxRedeem};
        const SLadderPlan plan = OptimiseLadder(Ladder(), request, kToday);
        ASSERT_TRUE(plan.ok) << c.name << ": " << plan.message;
        ASSERT_EQ(plan.amounts.size(), 5u) << c.name;
        for (int k = 0; k < 5; ++k)
            EXPECT_NEAR(plan.amounts[k], c.expected[k], 1e-6) << c.name << ", product " << k;
    }
}

TEST(LadderOptimiserTest, YieldAndLossAreThoseOfThePlan)
{
    SLadderRequest request{100, {{30, 30, 0.1}}, 30};
    const SLadderPlan plan = OptimiseLadder(Ladder(), request, kToday);
    ASSERT_TRUE(plan.ok) << plan.message;
    EXPECT_NEAR(plan.annualYield, 100 * 10000 * 0.05, 0.01);
    ASSERT_EQ(plan.redemptions.size(), 1u);
    const SPlannedRedemption& r = plan.redemptions[0];
    EXPECT_EQ(r.need, 0);
    EXPECT_EQ(r.product, 4);
    EXPECT_NEAR(r.amount, 30, 1e-6);
    // The full year's income lost, less 0.5 % for the 335 days left.
    EXPECT_NEAR(r.loss, 30 * 10000 * 0.05 - 0.005 * 300000 * 335 / 365.0, 0.01);
    EXPECT_NEAR(plan.expectedLoss, 0.1 * r.loss, 1e-6);
    EXPECT_NEAR(plan.NetYield(), plan.annualYield - plan.expectedLoss, 1e-9);
}

TEST(LadderOptimiserTest, LossAgreesWithThePagesComparisonOnTheNeedsDay)
{
    SLadderRequest request{100, {{30, 30, 0.1}}, 30};
    std::vector<SFixYieldItem> products = Ladder();
    const SLadderPlan plan = OptimiseLadder(products, request, kToday);
    ASSERT_TRUE(plan.ok) << plan.message;
    for (int k = 0; k < 5; ++k)
        products[k].dFund = plan.amounts[k];
    // The page's comparison on the need's day, with the split in place.
    const SRedemptionResult page = ComputeRedemption({30, 5, 30, 100}, products, AddDays(kToday, 30));
    ASSERT_EQ(plan.redemptions.size(), 1u);
    EXPECT_NEAR(page.dLoss, plan.redemptions[0].loss, 1e-6);
}

TEST(LadderOptimiserTest, BreakEvenOfAnUncertainNeed)
{
    // Keeping 30 万 in the 30-day product gives up 2.5 % a year against the
    // 365-day one; redeeming the latter on day 30 loses L. Below p = 7500 / L
    // the plan redeems, above it keeps the money liquid (the 100- and
    // 180-day products lie between and win a band around the point).
    SFixYieldItem unit = Ladder()[4];
    unit.dFund = 30;
    FillRedemptionIncome(unit, AddDays(kToday, 30));
    const double loss = unit.dRedeemLoss;
    // Only the 30- and 365-day products, so the two choices meet at one point.
    std::vector<SFixYieldItem> two = {Ladder()[1], Ladder()[4]};
    const double point = 30 * 10000 * (two[1].fYield - two[0].fYield) / loss;
    for (double p : {point - 0.01, point + 0.01}) {
        SLadderRequest request{100, {{30, 30, p}}, 30};
        const SLadderPlan plan = OptimiseLadder(two, request, kToday);
        ASSERT_TRUE(plan.ok) << plan.message;
        const double kept = p < point ? 0 : 30;
        EXPECT_NEAR(plan.amounts[0], kept, 1e-6) << "p = " << p << ", point " << point;
        EXPECT_NEAR(plan.amounts[1], 100 - kept, 1e-6) << "p = " << p;
    }
}

struct SRefusedCase {
    const char* name;
    std::vector<SFixYieldItem> products;
    SLadderRequest request;
    const char* message;
};

TEST(LadderOptimiserTest, NeedsThatCannotBeMetAreRefusedWithTheirDay)
{
    std::vector<SFixYieldItem> dated = Ladder();
    dated.erase(dated.begin()); // no next-day product
    const SRefusedCase cases[] = {
        {"more than the total", Ladder(), {100, {{60, 30, 1}, {50, 200, 1}}, 0},
         "200天内累计需要110.00万，超过全部固收金额100.00万，无法满足！"},
        {"nothing liquid by then and no leave to redeem", dated, {100, {{10, 20, 1}}, 0},
         "20天内累计需要10.00万，提前赎回不超过0.00万时无法备足，请调高最多提前赎回金额！"},
        {"redeeming too little", dated, {100, {{10, 20, 1}, {5, 25, 0.5}}, 12},
         "25天内累计需要15.00万，提前赎回不超过12.00万时无法备足，请调高最多提前赎回金额！"},
        {"no amount", Ladder(), {100, {{0, 30, 1}}, 0}, "第1项需求的金额必须大于0！"},
        {"no day", Ladder(), {100, {{10, 30, 1}, {10, 0, 1}}, 0}, "第2项需求的天数至少为1天！"},
        {"probability 0", Ladder(), {100, {{10, 30, 0}}, 0}, "第1项需求的概率必须大于0且不超过100%！"},
        {"probability above 1", Ladder(), {100, {{10, 30, 1.5}}, 0}, "第1项需求的概率必须大于0且不超过100%！"},
        {"negative bound", Ladder(), {100, {}, -1}, "最多提前赎回金额不能小于0！"},
        {"no products", {}, {100, {}, 0}, "没有固收产品！"},
    };
    for (const SRefusedCase& c : cases) {
        const SLadderPlan plan = OptimiseLadder(c.products, c.request, kToday);
        EXPECT_FALSE(plan.ok) << c.name;
        EXPECT_EQ(plan.message, c.message) << c.name;
    }
}

TEST(LadderOptimiserTest, RedemptionWithinTheBoundCoversWhatIsLocked)
{
    std::vector<SFixYieldItem> dated = Ladder();
    dated.erase(dated.begin());
    SLadderRequest request{100, {{10, 20, 1}}, 10};
    const SLadderPlan plan = OptimiseLadder(dated, request, kToday);
    ASSERT_TRUE(plan.ok) << plan.message;
    double redeemed = 0;
    for (const SPlannedRedemption& r : plan.redemptions)
        redeemed += r.amount;
    EXPECT_NEAR(redeemed, 10, 1e-6);
    // The 30-day product loses least on day 20 per 万 redeemed.
    ASSERT_EQ(plan.redemptions.size(), 1u);
    EXPECT_EQ(plan.redemptions[0].product, 0);
    EXPECT_GE(plan.amounts[0], 10 - 1e-6);
}

TEST(LadderOptimiserTest, LiquidityByDay)
{
    const std::vector<SFixYieldItem> ladder = Ladder();
    EXPECT_TRUE(IsLiquidBy(ladder[0], kToday, 1));
    EXPECT_FALSE(IsLiquidBy(ladder[1], kToday, 29));
    EXPECT_TRUE(IsLiquidBy(ladder[1], kToday, 30));
    SFixYieldItem matured = ladder[2];
    matured.nEndDate = kToday;
    EXPECT_TRUE(IsLiquidBy(matured, kToday, 1));
}

} // namespace
