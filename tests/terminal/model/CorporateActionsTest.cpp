// Corporate actions worked by hand: the ex-rights price of each kind, a
// 10-for-10 bonus issue whose adjusted closes stay flat, forward and
// backward adjustment, point-in-time closes that do not see a later action,
// and the checks that refuse inconsistent rows.
#include "terminal/model/CorporateActions.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using terminal::SCorporateAction;
using terminal::SDayBars;

SDayBars Bars(std::vector<int32_t> dates, std::vector<float> closes)
{
    SDayBars b;
    b.dates = std::move(dates);
    b.close = closes;
    b.open = closes;
    b.high = closes;
    b.low = closes;
    b.volume.assign(b.dates.size(), 1000.0f);
    b.amount.assign(b.dates.size(), 5000.0f);
    return b;
}

SCorporateAction Action(int32_t exDate, double cash, double bonus, double transfer = 0,
                        double rights = 0, double rightsPrice = 0)
{
    return {exDate, 0, cash, bonus, transfer, rights, rightsPrice};
}

TEST(CorporateActions, ExRightsPriceOfEachKind)
{
    struct Case {
        SCorporateAction action;
        double prevClose, expected;
    };
    const Case cases[] = {
        {Action(20200102, 0.5, 0), 10.0, 9.5},                 // cash dividend
        {Action(20200102, 0, 1.0), 20.0, 10.0},                // 10 送 10
        {Action(20200102, 0, 0.3, 0.5), 18.0, 10.0},           // 10 送 3 转 5
        {Action(20200102, 0.2, 0, 1.0), 10.2, 5.0},            // 10 转 10 派 2
        {Action(20200102, 0, 0, 0, 0.3, 5.0), 10.0, 11.5 / 1.3}, // 10 配 3 at 5
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(terminal::ExRightsPrice(c.action, c.prevClose), c.expected);
}

TEST(CorporateActions, ABonusIssueAdjustsToAFlatLine)
{
    // 10-for-10 on the third bar: the traded price halves.
    auto bars = Bars({20200102, 20200103, 20200106, 20200107}, {20, 20, 10, 10});
    std::vector<SCorporateAction> actions{Action(20200106, 0, 1.0)};

    auto backward = terminal::AdjustedBars(bars, actions, terminal::EPriceAdjust::backward);
    auto forward = terminal::AdjustedBars(bars, actions, terminal::EPriceAdjust::forward);
    auto none = terminal::AdjustedBars(bars, actions, terminal::EPriceAdjust::none);
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(backward.close[i], 20) << i;
        EXPECT_FLOAT_EQ(forward.close[i], 10) << i;
        EXPECT_FLOAT_EQ(forward.low[i], 10) << i;
        EXPECT_FLOAT_EQ(none.close[i], bars.close[i]) << i;
        EXPECT_FLOAT_EQ(backward.volume[i], 1000) << i;
    }

    // An action dated on a day without a bar (a weekend) counts from the
    // next bar; one before the first bar has no close to adjust from.
    std::vector<SCorporateAction> weekend{Action(20191201, 0, 1.0), Action(20200104, 0, 1.0)};
    auto f = terminal::BackwardFactors(bars, weekend);
    EXPECT_EQ(f, (std::vector<double>{1, 1, 2, 2}));
}

TEST(CorporateActionsAsOf, AReaderSeesOnlyTheActionsUpToItsDay)
{
    auto bars = Bars({20200102, 20200103, 20200106, 20200107, 20200108}, {10, 10, 9.5f, 9.5f, 9.5f});
    std::vector<SCorporateAction> actions{Action(20200106, 0.5, 0)};
    auto factors = terminal::BackwardFactors(bars, actions);

    // On the day before the ex-date the closes are as traded.
    auto before = terminal::ClosesAsOf(bars, factors, 1);
    EXPECT_EQ(before, (std::vector<double>{10, 10}));
    // From the ex-date on, the earlier closes carry the dividend's ratio.
    auto after = terminal::ClosesAsOf(bars, factors, 3);
    ASSERT_EQ(after.size(), 4u);
    EXPECT_DOUBLE_EQ(after[0], 9.5);
    EXPECT_DOUBLE_EQ(after[1], 9.5);
    EXPECT_DOUBLE_EQ(after[3], 9.5);
    EXPECT_EQ(terminal::ClosesAsOf(bars, factors, 99).size(), 5u);
}

TEST(CorporateActions, InconsistentRowsAreRefusedWithTheirPlace)
{
    struct Case {
        std::vector<SCorporateAction> actions;
        std::size_t index;
        const char* starts;
    };
    SCorporateAction paidEarly = Action(20200106, 0.5, 0);
    paidEarly.payDate = 20200103;
    const Case cases[] = {
        {{Action(20200106, 0.5, 0), Action(20200106, 0, 1)}, 1, "除权除息日必须逐条递增"},
        {{Action(20200106, -0.5, 0)}, 0, "每股派息"},
        {{Action(20200106, 0, NAN)}, 0, "每股派息"},
        {{Action(20200106, 0, 0)}, 0, "这一行既无派息"},
        {{Action(20200106, 0, 0, 0, 0.3, 0)}, 0, "配股比例和配股价"},
        {{Action(20200106, 0, 0, 0, 0, 5.0)}, 0, "这一行既无派息"},
        {{Action(20200106, 0, 0, 0.1, 0, 5.0)}, 0, "配股比例和配股价"},
        {{paidEarly}, 0, "派息日不能早于"},
        {{Action(20200106, 0, 10), Action(20200107, 0, 150)}, 1, "每股送转配股合计超过"},
    };
    for (const Case& c : cases) {
        auto p = terminal::CheckActions(c.actions);
        EXPECT_FALSE(p.ok());
        EXPECT_EQ(p.index, c.index);
        EXPECT_EQ(p.message.rfind(c.starts, 0), 0u) << p.message;
    }
    EXPECT_TRUE(terminal::CheckActions(std::vector<SCorporateAction>{Action(20200106, 0.5, 0.3)}).ok());
    EXPECT_TRUE(terminal::CheckActions({}).ok());
}

} // namespace
