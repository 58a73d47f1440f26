// The financing-versus-redemption comparison on the default ladder and on
// hand-built ladders.
#include "fixincome/FixItemsFile.h"
#include "fixincome/Redemption.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

using namespace fixincome;

namespace {

// Checks ComputeRedemption, which prices borrowing a needed amount and works out which products of
// a ladder to redeem instead, and at what loss. A test builds a ladder, passes the need, yearly
// rate, days and usage percent with today's date, then reads two outputs: the returned totals and
// the redemption fields written back into the items. The vector is therefore input and output at
// once, and expectations read from it hold for the latest call. Amounts are in units of ten
// thousand, while costs, incomes and losses come out in single units.
constexpr int32_t kToday = 20240110;

// Zeroes the whole struct before setting the inputs, so the result fields start at 0 and a mark
// seen after the call was put there by ComputeRedemption.
SFixYieldItem Product(int32_t days, double fund, float yield, int32_t endDate, float rate)
{
    SFixYieldItem p;
    std::memset(&p, 0, sizeof p);
    p.nDays = days;
    p.dFund = fund;
    p.fYield = yield;
    p.nEndDate = endDate;
    p.fRedeemRate = rate;
    return p;
}

TEST(RedemptionTest, WorkedExampleOnDefaultLadder)
{
    auto items = DefaultFixItems(kToday);
    const auto r = ComputeRedemption({25, 5, 30, 100}, items, kToday);

    // 25 * 10000 * 5% * 30 / 365 * 100% = 1027.397.
    EXPECT_NEAR(r.dCost, 1027.397, 0.001);
    EXPECT_EQ(std::lround(std::floor(r.dCost + 0.5)), 1027);
    EXPECT_DOUBLE_EQ(r.dTotalFund, 100.0);

    ASSERT_EQ(items.size(), 5u);
    EXPECT_EQ(items[0].nDays, 1);
    EXPECT_EQ(items[0].bRedeem, 1);
    // The need of 25 fits into the 30 held by the next-day product, so it is redeemed in part and
    // the other four stay untouched.
    EXPECT_DOUBLE_EQ(items[0].dRedeem, 25.0);
    EXPECT_NEAR(items[0].dEndIncome, 8.219, 0.001);
    EXPECT_EQ(items[0].dRedeemIncome, 0.0);
    EXPECT_NEAR(items[0].dRedeemLoss, 8.219, 0.001);

    EXPECT_NEAR(items[1].dEndIncome, 410.96, 0.01);
    EXPECT_NEAR(items[1].dRedeemIncome, 82.19, 0.01);
    for (std::size_t i = 1; i < 5; ++i) {
        EXPECT_EQ(items[i].bRedeem, 0) << i;
        EXPECT_EQ(items[i].dRedeem, 0.0) << i;
    }
    // dRedeemLoss is the loss on the product's whole amount; the total takes the redeemed share,
    // 8.219 * 25 / 30 = 6.849.
    EXPECT_NEAR(r.dLoss, items[0].dRedeemLoss * 25 / 30, 1e-9);
    EXPECT_LE(r.dLoss, r.dCost);
}

TEST(RedemptionTest, FormulaOrderMatchesSinglePrecisionInputs)
{
    auto items = DefaultFixItems(kToday);
    ComputeRedemption({25, 5, 30, 100}, items, kToday);
    // The yields are single precision and widened, not decimal.
    const double expected = 20.0 * 10000 * 0.025f * 30 / 365;
    // Compared exactly: 0.025f widens to slightly more than 0.025, and multiplying or dividing in
    // another order could round the last bit differently.
    EXPECT_EQ(items[1].dEndIncome, expected);
}

TEST(RedemptionTest, MaturedProductIsRedeemedFirst)
{
    std::vector<SFixYieldItem> items = {
        Product(1, 30, 0.01f, 0, 0.005f),
        Product(30, 20, 0.025f, kToday, 0.005f),          // matures today
        Product(100, 20, 0.03f, AddDays(kToday, -5), 0.005f), // already matured
    };
    ComputeRedemption({10, 5, 30, 100}, items, kToday);
    EXPECT_EQ(items[1].dEndIncome, 0.0);
    EXPECT_EQ(items[1].dRedeemIncome, 0.0);
    EXPECT_EQ(items[1].dRedeemLoss, 0.0);
    EXPECT_EQ(items[2].dRedeemLoss, 0.0);
    // Both matured products have key 0; the shorter term goes first and covers
    // the whole need.
    EXPECT_EQ(items[1].bRedeem, 1);
    EXPECT_DOUBLE_EQ(items[1].dRedeem, 10.0);
    EXPECT_EQ(items[2].bRedeem, 0);
    EXPECT_EQ(items[0].bRedeem, 0);
}

TEST(RedemptionTest, NeedAboveAllAmountsRedeemsEveryProductWholly)
{
    auto items = DefaultFixItems(kToday);
    // The need of 250 exceeds the ladder's total of 100, so each product gives its full amount and
    // the rest of the need stays uncovered.
    const auto r = ComputeRedemption({250, 5, 30, 100}, items, kToday);
    double loss = 0;
    for (const auto& p : items) {
        EXPECT_EQ(p.bRedeem, 1) << p.nDays;
        EXPECT_EQ(p.dRedeem, p.dFund) << p.nDays;
        loss += p.dRedeemLoss;
    }
    EXPECT_NEAR(r.dLoss, loss, 1e-9);
    // The list comes back in term order.
    for (std::size_t i = 1; i < items.size(); ++i)
        EXPECT_LT(items[i - 1].nDays, items[i].nDays);
}

// The 0.00005 product sorts early but is passed over, so the need of 40 takes 30 from the next-day
// product and 10 from the 100-day one. Its amount still counts in dTotalFund.
TEST(RedemptionTest, TinyAmountIsNeverMarkedAndSortsWithKeyZero)
{
    std::vector<SFixYieldItem> items = {
        Product(1, 30, 0.01f, 0, 0.005f),
        Product(30, 0.00005, 0.025f, AddDays(kToday, 30), 0.005f),
        Product(100, 20, 0.03f, AddDays(kToday, 100), 0.005f),
    };
    const auto r = ComputeRedemption({40, 5, 30, 100}, items, kToday);
    EXPECT_EQ(items[1].bRedeem, 0);
    EXPECT_EQ(items[1].dRedeem, 0.0);
    EXPECT_EQ(items[0].bRedeem, 1);
    EXPECT_DOUBLE_EQ(items[0].dRedeem, 30.0);
    EXPECT_EQ(items[2].bRedeem, 1);
    EXPECT_DOUBLE_EQ(items[2].dRedeem, 10.0);
    EXPECT_NEAR(r.dLoss, items[0].dRedeemLoss + items[2].dRedeemLoss * 10 / 20, 1e-9);
    EXPECT_NEAR(r.dTotalFund, 50.00005, 1e-9);
}

TEST(RedemptionTest, PartialRedemptionOfLastProduct)
{
    auto items = DefaultFixItems(kToday);
    const auto r = ComputeRedemption({40, 5, 30, 100}, items, kToday);
    // The next-day product goes first (30), then the 30-day product for 10 of 20.
    EXPECT_DOUBLE_EQ(items[0].dRedeem, 30.0);
    EXPECT_EQ(items[1].bRedeem, 1);
    EXPECT_DOUBLE_EQ(items[1].dRedeem, 10.0);
    EXPECT_EQ(items[2].bRedeem, 0);
    EXPECT_NEAR(r.dLoss, items[0].dRedeemLoss + items[1].dRedeemLoss / 2, 1e-9);
}

// The first call marks the whole ladder. The second needs just 1, so marks left on the later items
// would show that old results were not cleared.
TEST(RedemptionTest, PreviousResultsAreReset)
{
    auto items = DefaultFixItems(kToday);
    ComputeRedemption({250, 5, 30, 100}, items, kToday);
    ComputeRedemption({1, 5, 30, 100}, items, kToday);
    EXPECT_EQ(items[0].bRedeem, 1);
    for (std::size_t i = 1; i < items.size(); ++i) {
        EXPECT_EQ(items[i].bRedeem, 0);
        EXPECT_EQ(items[i].dRedeem, 0.0);
    }
}

// The last row by hand: 1 * 10000 * 36.5% * 1 / 365 = 10.
struct SCostCase {
    double need, rate;
    int32_t days;
    double usage, cost;
};

class FinancingCostTest : public ::testing::TestWithParam<SCostCase> {};

TEST_P(FinancingCostTest, IsNeedTimesRateDaysUsage)
{
    const SCostCase& c = GetParam();
    auto items = DefaultFixItems(kToday);
    EXPECT_NEAR(ComputeRedemption({c.need, c.rate, c.days, c.usage}, items, kToday).dCost,
                c.cost, 1e-6);
}

INSTANTIATE_TEST_SUITE_P(Terms, FinancingCostTest,
                         ::testing::Values(SCostCase{25, 5, 30, 100, 1027.3972602739725},
                                           SCostCase{100, 3.65, 365, 100, 36500},
                                           SCostCase{100, 3.65, 365, 50, 18250},
                                           SCostCase{1, 36.5, 1, 100, 10}));

} // namespace
