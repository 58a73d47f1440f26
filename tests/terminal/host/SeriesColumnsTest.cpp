// The engine's direct reads of the terminal's day series: the arrays are the
// series' own, and every bar of a value run reads what the series reads there.
#include "engine/EngineHost.h"
#include "terminal/host/SeriesColumns.h"
#include "terminal/host/TerminalHost.h"
#include "terminal/model/MarketBuilder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using terminal::CMarketBuilder;

// A stock over ten bars (one suspended) with reports published before the
// first bar, on a bar, between two bars and after the last.
std::unique_ptr<terminal::CTerminalHost> HostWithReports()
{
    const std::vector<int32_t> days = {20240102, 20240103, 20240104, 20240105, 20240108,
                                       20240109, 20240110, 20240111, 20240112, 20240115};
    std::vector<float> closes;
    for (std::size_t i = 0; i < days.size(); ++i)
        closes.push_back(10.0f + static_cast<float>(i));
    auto market = CMarketBuilder()
                      .Calendar(days)
                      .Stock("SHHQ600000", "浦发银行", closes)
                      .Stock("SHHQ600001", "甲股份", closes)
                      .ReportByName("SHHQ600000", 20230930, 20231030,
                                    {{"净资产收益率", 5.0f}, {"市盈率", 2.0f}})
                      .ReportByName("SHHQ600000", 20231231, 20240105,
                                    {{"净资产收益率", 7.0f}, {"市盈率", 2.5f}})
                      .ReportByName("SHHQ600000", 20240331, 20240113,
                                    {{"净资产收益率", 9.0f}, {"市盈率", 3.0f}})
                      .ReportByName("SHHQ600000", 20240630, 20240301, {{"净资产收益率", 11.0f}})
                      .ReportByName("SHHQ600001", 20231231, 20240109, {{"净资产收益率", 4.0f}})
                      .Build();
    return terminal::CTerminalHost::Create(std::move(market));
}

int32_t Field(const char* name)
{
    return terminal::kFirstIndicatorId + CMarketBuilder::IndicatorIndex(name);
}

TEST(SeriesColumns, ArraysAreTheSeriesDatesAndCloses)
{
    auto host = HostWithReports();
    host::IKlineChain* series =
        host->GoodsDirectory()->FindGoods("SHHQ600000")->GetDayKline(0, -1);
    ASSERT_NE(series, nullptr);
    SDayColumns columns;
    ASSERT_TRUE(host->SeriesColumns()->DayColumns(series, columns));
    ASSERT_EQ(columns.count, series->GetCount());
    for (int32_t i = 0; i < columns.count; ++i) {
        EXPECT_EQ(columns.dates[i], series->GetDate(i)) << i;
        EXPECT_EQ(columns.closes[i], series->GetValue(i, host::kFieldClose)) << i;
    }
    series->Release();
}

TEST(SeriesColumns, EveryBarOfAValueRunReadsTheSeriesValue)
{
    auto host = HostWithReports();
    struct SRow {
        const char* code;
        int32_t field;
        bool byReport; // runs span a report's bars; else one bar each
    };
    const SRow rows[] = {
        {"SHHQ600000", Field("净资产收益率"), true},
        {"SHHQ600001", Field("净资产收益率"), true}, // no report before the sixth bar
        {"SHHQ600000", Field("市盈率"), false},      // follows the close
        {"SHHQ600000", Field("市净率"), false},
        {"SHHQ600000", host::kFieldClose, false},
    };
    ISeriesColumns* direct = host->SeriesColumns();
    for (const SRow& row : rows) {
        host::IKlineChain* series = host->GoodsDirectory()->FindGoods(row.code)->GetDayKline(0, -1);
        ASSERT_NE(series, nullptr);
        const int32_t count = series->GetCount();
        int32_t longest = 0;
        for (int32_t index = 0; index < count; ++index) {
            int32_t from = -1, until = -1;
            direct->SameValueBars(series, index, row.field, from, until);
            ASSERT_LE(0, from);
            ASSERT_LE(from, index);
            ASSERT_LT(index, until);
            ASSERT_LE(until, count);
            for (int32_t bar = from; bar < until; ++bar)
                EXPECT_EQ(series->GetValue(bar, row.field), series->GetValue(index, row.field))
                    << row.code << " field " << row.field << " bar " << bar << " of " << index;
            // A run ends where the value may change: the bar after it reads
            // another report's value.
            if (row.byReport && until < count) {
                EXPECT_NE(series->GetValue(until, row.field), series->GetValue(index, row.field));
            }
            longest = std::max(longest, until - from);
        }
        EXPECT_EQ(longest > 1, row.byReport) << row.code << " field " << row.field;
        series->Release();
    }
}

// A series another host made has no arrays here: the engine reads its calls.
struct SForeignSeries final : host::IKlineChain {
    int32_t GetCount() override { return 1; }
    int32_t GetDate(int32_t) override { return 20240102; }
    float GetValue(int32_t, int32_t) override { return 1.0f; }
    void Release() override {}
    int32_t IndexOfDate(int32_t) override { return 0; }
};

TEST(SeriesColumns, SeriesOfAnotherHostAreReadThroughTheirCalls)
{
    terminal::CSeriesColumns direct;
    SForeignSeries foreign;
    SDayColumns columns;
    EXPECT_FALSE(direct.DayColumns(&foreign, columns));
    int32_t from = -1, until = -1;
    direct.SameValueBars(&foreign, 0, terminal::kFirstIndicatorId, from, until);
    EXPECT_EQ(from, 0);
    EXPECT_EQ(until, 1);
}

} // namespace
