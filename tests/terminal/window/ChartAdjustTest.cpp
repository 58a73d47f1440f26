// The chart's prices adjusted for corporate actions: a 10-for-10 bonus issue
// draws as a fall as traded and as a flat line forward or backward adjusted
// (in the last or the first bar's terms), from the host's market; the chart
// command's --adjust and its refusal.
#include "terminal/host/TerminalHost.h"
#include "terminal/model/MarketBuilder.h"
#include "terminal/window/ChartCommand.h"
#include "terminal/window/WindowCommands.h"

#include <gtest/gtest.h>

namespace {

using namespace terminal;

TEST(ChartAdjust, ABonusIssueAsTradedForwardAndBackward)
{
    auto market = CMarketBuilder()
                      .Calendar({20200102, 20200103, 20200106, 20200107})
                      .Stock("SHHQ600000", "浦发银行", {20, 20, 10, 10})
                      .Build();
    for (auto& g : market->goods)
        if (g->fullCode() == "SHHQ600000")
            g->actions = {{20200106, 0, 0, 1.0, 0, 0, 0}};
    STerminalOptions options;
    options.homeDir = ::testing::TempDir();
    auto host = CTerminalHost::Create(std::move(market), options);
    CChartDataSource source = MakeHostChartSource(*host);
    struct Case {
        EPriceAdjust adjust;
        std::vector<float> closes;
    };
    for (const Case& c : {Case{EPriceAdjust::none, {20, 20, 10, 10}}, Case{EPriceAdjust::forward, {10, 10, 10, 10}},
                          Case{EPriceAdjust::backward, {20, 20, 20, 20}}}) {
        source.SetAdjust(c.adjust);
        std::string error;
        auto series = source.Load("SHHQ600000", {}, &error);
        ASSERT_TRUE(series) << error;
        EXPECT_EQ(series->close, c.closes) << int(c.adjust);
        EXPECT_EQ(series->high, c.closes) << int(c.adjust);
    }
    // A range shows its part of the adjusted series, in the same terms.
    source.SetAdjust(EPriceAdjust::forward);
    std::string error;
    auto part = source.Load("SHHQ600000", {20200102, 20200103}, &error);
    ASSERT_TRUE(part) << error;
    EXPECT_EQ(part->close.back(), 10.0f);
}

TEST(ChartAdjust, TheCommandsOption)
{
    SChartRequest r;
    std::string error;
    ASSERT_TRUE(ParseChartArgs({"600000", "--png", "a.png", "--adjust", "前复权"}, &r, &error)) << error;
    EXPECT_EQ(r.adjust, EPriceAdjust::forward);
    ASSERT_TRUE(ParseChartArgs({"600000", "--png", "a.png", "--adjust", "backward"}, &r, &error)) << error;
    EXPECT_EQ(r.adjust, EPriceAdjust::backward);
    EXPECT_FALSE(ParseChartArgs({"600000", "--png", "a.png", "--adjust", "sideways"}, &r, &error));
    EXPECT_NE(error.find("--adjust takes none, forward or backward"), std::string::npos) << error;
}

} // namespace
