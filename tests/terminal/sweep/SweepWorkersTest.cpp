// The order a sweep's runs are worked in: the costliest first, so that no
// worker is left with a long run at the end; the grid's order among equals.
// That a sweep's results do not depend on it is shown by the sweep command's
// tests (1 and 4 workers, a reversed grid).
#include "terminal/sweep/SweepWorkers.h"

#include <gtest/gtest.h>

#include <vector>

namespace terminal::sweep {
namespace {

SGridPoint Point(int64_t position, uint8_t period, uint32_t positions, uint16_t customDays = 0)
{
    SGridPoint p;
    p.position = position;
    p.valid = true;
    SCalcSettings settings{};
    settings.condition.switchPeriod = period;
    settings.condition.customSwitchDays = customDays;
    settings.configure.positionCount = positions;
    p.cost = RunCost(settings);
    return p;
}

std::vector<int64_t> OrderOf(const std::vector<SGridPoint>& points)
{
    std::vector<const SGridPoint*> in;
    for (const SGridPoint& p : points)
        in.push_back(&p);
    std::vector<int64_t> out;
    for (const SGridPoint* p : CSweepWorkers::LongestFirst(in))
        out.push_back(p->position);
    return out;
}

TEST(SweepWorkersTest, LongestRunsFirstAndGridOrderAmongEquals)
{
    const std::vector<SGridPoint> points = {
        Point(0, kPeriodMonthly, 10),   Point(1, kPeriodQuarterly, 10), Point(2, kPeriodWeekly, 10),
        Point(3, kPeriodDaily, 10),     Point(4, kPeriodMonthly, 30),   Point(5, kPeriodWeekly, 10),
        Point(6, kPeriodDaily, 5),      Point(7, kPeriodMonthly, 10),   Point(8, kPeriodCustom, 10, 20),
        Point(9, kPeriodWeekly, 50),
    };
    // Daily, then weekly, then every 20 days (four switches a quarter),
    // monthly, quarterly; more positions first; equal runs as in the grid.
    EXPECT_EQ(OrderOf(points), (std::vector<int64_t>{3, 6, 9, 2, 5, 8, 4, 0, 7, 1}));
    // Every point once, whatever the order: none lost, none twice.
    EXPECT_EQ(OrderOf({}), std::vector<int64_t>{});
    const std::vector<SGridPoint> equal = {Point(4, kPeriodWeekly, 8), Point(2, kPeriodWeekly, 8),
                                           Point(9, kPeriodWeekly, 8)};
    EXPECT_EQ(OrderOf(equal), (std::vector<int64_t>{4, 2, 9}));
}

} // namespace
} // namespace terminal::sweep
