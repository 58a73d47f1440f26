// The market model and the test-market builder.
#include "terminal/model/MarketBuilder.h"

#include <gtest/gtest.h>

#include <cmath>

namespace terminal {
namespace {

// Checks the market container and the fluent builder that fills it by reading back ids, bars,
// names and reports. Goods go into CMarket directly through AddGoods, or through CMarketBuilder,
// whose chained calls end in Build and yield a finished market. The calendar comes first in each
// chain, because the prices given to Stock carry no dates and are matched to calendar days by
// position.
TEST(MarketTest, IndicatorDictionaryHasTheTwentyTwoNamesInOrder)
{
    EXPECT_STREQ(kIndicatorNames.front(), "净资产收益率");
    EXPECT_STREQ(kIndicatorNames[5], "市盈率");
    EXPECT_STREQ(kIndicatorNames[6], "市净率");
    EXPECT_STREQ(kIndicatorNames.back(), "流通股本");
    // Compares the text of each pair once, so two separate strings with the same characters would
    // still fail.
    for (std::size_t i = 0; i < kIndicatorNames.size(); ++i)
        for (std::size_t j = i + 1; j < kIndicatorNames.size(); ++j)
            EXPECT_STRNE(kIndicatorNames[i], kIndicatorNames[j]);
}

TEST(MarketTest, IdsArePositionsPlusOneAndReplacementKeepsTheId)
{
    CMarket market;
    auto make = [](const char* code, const char* name) {
        auto g = std::make_unique<SGoods>();
        g->market = "SHHQ";
        g->shortCode = code;
        g->name = name;
        return g;
    };
    SGoods& a = market.AddGoods(make("600000", "A"));
    SGoods& b = market.AddGoods(make("600001", "B"));
    EXPECT_EQ(market.IdOf(&a), 1);
    EXPECT_EQ(market.IdOf(&b), 2);
    EXPECT_EQ(market.Find("SHHQ600001"), &b);
    // The lookup key is market plus short code, so the same short code under another market finds
    // nothing.
    EXPECT_EQ(market.Find("SZHQ600001"), nullptr);

    SGoods stray;
    // Zero means "not in this market", which is why ids start at 1.
    EXPECT_EQ(market.IdOf(&stray), 0);
    EXPECT_EQ(market.IdOf(nullptr), 0);

    SGoods& a2 = market.AddGoods(make("600000", "A2"));
    EXPECT_EQ(market.goods.size(), 2u);
    EXPECT_EQ(market.IdOf(&a2), 1);
    EXPECT_EQ(market.Find("SHHQ600000")->name, "A2");
}

TEST(MarketBuilderTest, BuildsCalendarStocksAndSuspensions)
{
    const float n = CMarketBuilder::kNoBar;
    // The prices 10, none, 11 fall on the first three days, so bars exist for 20200102 and
    // 20200106 only; the fourth day has no price and gets no bar.
    auto market = CMarketBuilder()
                      .Calendar({20200102, 20200103, 20200106, 20200107})
                      .Stock("SHHQ600000", "浦发银行", {10, n, 11})
                      .Ohlc("SHHQ600000", 20200106, 10.5f, 11.5f, 10.2f)
                      .NameChange("SHHQ600000", 20150101, "老名")
                      .NameChange("SHHQ600000", 20180101, "中名")
                      .Delist("SHHQ600000", 20200107)
                      .Build();
    // Calendar itself creates this index, with one bar for each of the four days.
    const SGoods* cal = market->Find("SHHQ000001");
    ASSERT_NE(cal, nullptr);
    EXPECT_EQ(cal->kind, EGoodsKind::Index);
    EXPECT_EQ(cal->bars.size(), 4u);
    EXPECT_FLOAT_EQ(cal->bars.close[3], 1000.0f);

    const SGoods* s = market->Find("SHHQ600000");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->bars.dates, (std::vector<int32_t>{20200102, 20200106}));
    EXPECT_FLOAT_EQ(s->bars.open[0], 10.0f);
    // Ohlc replaces open, high and low, while the close stays at the 11 given to Stock.
    EXPECT_FLOAT_EQ(s->bars.open[1], 10.5f);
    EXPECT_FLOAT_EQ(s->bars.high[1], 11.5f);
    EXPECT_FLOAT_EQ(s->bars.close[1], 11.0f);
    EXPECT_FLOAT_EQ(s->bars.amount[0], 10.0f * CMarketBuilder::kDefaultVolume);
    ASSERT_EQ(s->nameHistory.size(), 2u);
    // Names are kept newest first: 20180101 precedes 20150101 although it was added second.
    EXPECT_EQ(s->nameHistory[0].name, "中名");
    EXPECT_EQ(s->delistDate, 20200107);
}

TEST(MarketBuilderTest, ReportsAreOrderedByPublishDate)
{
    auto market = CMarketBuilder()
                      .Calendar({20200102})
                      .Stock("SZHQ000001", "平安银行", {10})
                      .ReportByName("SZHQ000001", 20191231, 20200420, {{"每股收益", 2.0f}})
                      .Report("SZHQ000001", 20190930, 20191030, {{0, 5.0f}})
                      .Build();
    const SGoods* s = market->Find("SZHQ000001");
    ASSERT_EQ(s->reports.size(), 2u);
    // The report published 20191030 was added last but sorts ahead of the one published 20200420.
    EXPECT_EQ(s->reports[0].publishDate, 20191030);
    EXPECT_FLOAT_EQ(s->reports[0].values[0], 5.0f);
    EXPECT_FLOAT_EQ(s->reports[1].values[8], 2.0f);
    // Without a calendar there are no days to hang prices on, so Stock throws.
    EXPECT_THROW(CMarketBuilder().Stock("SHHQ600000", "x", {1.0f}), std::invalid_argument);
    EXPECT_THROW(CMarketBuilder().Calendar({1}).ReportByName("SHHQ000001", 0, 0, {{"nope", 1}}),
                 std::invalid_argument);
}

} // namespace
} // namespace terminal
