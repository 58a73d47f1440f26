// Closes adjusted as of a day: where a stock's prices step, that a window is
// scaled only by the ex-dates inside it up to its last bar (nothing a reader
// on that bar could not know), and that in the A-share mode the selection's
// moving averages and more conditions read such closes, so a filter is not
// fooled by an ex-rights gap.
#include "engine/CalcEngine.h"
#include "engine/MoreConditions.h"
#include "engine/PointInTimeAdjust.h"
#include "index/YieldItem.h"
#include "tests/support/CapturedRun.h"
#include "tests/support/Builders.h"
#include "tests/support/CommandStreams.h"
#include "tests/support/EngineTestMarket.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using enginetest::CEngineTestMarket;
using enginetest::kNoBar;
using host::SCorporateActionItem;

SCorporateActionItem Bonus(int32_t exDate, double perShare)
{
    SCorporateActionItem a;
    a.exDate = exDate;
    a.bonusPerShare = perShare;
    return a;
}

TEST(PriceSteps, OneStepPerExDateAtItsFirstBar)
{
    CEngineTestMarket market;
    const auto dates = enginetest::Weekdays(20240102, 10); // 2 Jan .. 15 Jan
    market.Calendar(dates);
    market.Stock("SHHQ600036", "招商银行", {10, 10, 10, 10, 10, 5, 5, 5, 5, 5});
    host::IKlineChain* series = market.Series("SHHQ600036");

    SCorporateActionItem cash;
    cash.exDate = 20240110;
    cash.cashPerShare = 0.5;
    struct SCase {
        const char* what;
        std::vector<SCorporateActionItem> actions;
        std::vector<engine::SPriceStep> expected;
    };
    const std::vector<SCase> cases = {
        {"on a trading day", {Bonus(20240109, 1.0)}, {{5, 0.5}}},
        {"on a Saturday: the Monday after", {Bonus(20240106, 1.0)}, {{4, 0.5}}},
        {"before the first bar: no close before it", {Bonus(20240101, 1.0)}, {}},
        {"after the last bar", {Bonus(20240120, 1.0)}, {}},
        {"a dividend: (10 - 0.5) / 10", {Bonus(20240109, 1.0), cash}, {{5, 0.5}, {6, 0.9}}},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<engine::SPriceStep> steps = engine::PriceSteps(series, c.actions);
        ASSERT_EQ(steps.size(), c.expected.size());
        for (std::size_t i = 0; i < steps.size(); ++i) {
            EXPECT_EQ(steps[i].bar, c.expected[i].bar);
            EXPECT_NEAR(steps[i].scale, c.expected[i].scale, 1e-12);
        }
    }
    // Two ex-dates between the same two bars (the stock did not trade).
    CEngineTestMarket gap;
    gap.Calendar(dates);
    gap.Stock("SHHQ600036", "招商银行", {10, 10, 10, kNoBar, kNoBar, 4, 4, 4, 4, 4});
    SCorporateActionItem second = Bonus(20240109, 0.25);
    const auto steps = engine::PriceSteps(gap.Series("SHHQ600036"), std::vector{Bonus(20240105, 1.0), second});
    ASSERT_EQ(steps.size(), 1u);
    EXPECT_EQ(steps[0].bar, 3);
    EXPECT_NEAR(steps[0].scale, 0.5 / 1.25, 1e-12);
}

// A window ending before an ex-date is read as it is, whatever comes later;
// one ending on or after it has the closes before the step scaled.
TEST(PriceSteps, AWindowIsAdjustedOnlyByTheStepsUpToItsLastBar)
{
    const std::vector<engine::SPriceStep> steps = {{3, 0.5}, {6, 0.8}};
    struct SCase {
        const char* what;
        int32_t from, pos;
        std::vector<float> expected; // from the closes 10, 11, ... of bars from..pos
        bool adjusted;
    };
    const SCase cases[] = {
        {"before the first step: no look-ahead", 0, 2, {10, 11, 12}, false},
        {"on the first step", 0, 3, {5, 5.5f, 6, 13}, true},
        {"across both", 2, 6, {12 * 0.4f, 13 * 0.8f, 14 * 0.8f, 15 * 0.8f, 16}, true},
        {"starting on a step: nothing before it inside", 3, 5, {13, 14, 15}, false},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<float> close;
        for (int32_t bar = c.from; bar <= c.pos; ++bar)
            close.push_back(static_cast<float>(10 + bar));
        EXPECT_EQ(engine::AdjustAsOf(close.data(), c.from, c.pos, steps), c.adjusted);
        ASSERT_EQ(close.size(), c.expected.size());
        for (std::size_t i = 0; i < close.size(); ++i)
            EXPECT_FLOAT_EQ(close[i], c.expected[i]) << i;
    }
}

// A rising stock with a 10-for-10 bonus issue: read as traded, its 10-day
// average falls below the 60-day one two days after the ex-date and the
// momentum of the last 20 days is -45 %; as of the day it is still rising.
class PointInTimeSelectionTest : public ::testing::Test {
protected:
    static constexpr int kDays = 80;
    static constexpr int kExDay = 60;

    void SetUp() override
    {
        dates = enginetest::Weekdays(20240102, kDays);
        std::vector<float> closes;
        for (int i = 0; i < kDays; ++i)
            closes.push_back((10.0f + 0.05f * static_cast<float>(i)) / (i >= kExDay ? 2.0f : 1.0f));
        market.Calendar(dates);
        market.Stock("SHHQ600036", "招商银行", closes);
        market.Value("SHHQ600036", builders::kValueField, 1.0f);
        market.AddToBoard("SHHQ600036");
        terminal::SCorporateAction bonus;
        bonus.exDate = dates[kExDay];
        bonus.bonusPerShare = 1.0;
        market.Action("SHHQ600036", bonus);
    }

    // Whether the run starting two days after the ex-date buys the stock.
    bool Selected(SCalcSettings settings, bool mode)
    {
        settings.beginDate = dates[kExDay + 2];
        settings.condition.writeHoldingsReport = 1;
        if (mode) {
            settings.ashare.version = kAshareRulesVersion;
            settings.ashare.enabled = 1;
        }
        CCalcEngine engine(market.Services());
        engine.SetSettings(settings);
        engine.SetBoard(market.Board());
        return support::RunCapturing(engine).holdings.find(",600036,") != std::string::npos;
    }

    CEngineTestMarket market;
    std::vector<int32_t> dates;
};

TEST_F(PointInTimeSelectionTest, AFilterIsNotFooledByTheExRightsGap)
{
    struct SCase {
        const char* what;
        uint8_t method;
        uint8_t techFlags;
        SMoreCondition more; // kind 0: none
    };
    SMoreCondition momentum{};
    momentum.kind = kMoreMomentum;
    momentum.n = 20;
    momentum.low = -10.0f;
    momentum.high = 100.0f;
    SMoreCondition aboveMa{};
    aboveMa.kind = kMoreCloseAboveMa;
    aboveMa.n = 20;
    const SCase cases[] = {
        {"技术排除后价值选股, MA10 above MA60", kSelectTechThenValue, kTechMa10AboveMa60, {}},
        {"价值选股后技术增强, MA10 above MA240", kSelectValueThenTech, kTechMa10AboveMa240, {}},
        {"more conditions: 20-day momentum", kSelectValueThenTech, 0, momentum},
        {"more conditions: close above its 20-day average", kSelectValueThenTech, 0, aboveMa},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        SCalcSettings s = builders::BasicSettings(dates[0], 1);
        s.condition.selectMethod = c.method;
        s.condition.techFlags = c.techFlags;
        if (c.more.kind != 0) {
            s.more.version = kMoreConditionsVersion;
            s.more.count = 1;
            s.more.items[0] = c.more;
        }
        EXPECT_FALSE(Selected(s, false)) << "read as traded, the gap fails the filter";
        EXPECT_TRUE(Selected(s, true)) << "as of the day, the stock is still rising";
    }
}

} // namespace
