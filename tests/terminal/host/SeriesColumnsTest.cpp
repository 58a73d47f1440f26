// The engine's direct reads of the terminal's day series: the arrays are the
// series' own, every bar of a value run reads what the series reads there, a
// batch of row reads gives what the series' own calls give whatever the
// caller's hints, and the calendar runs are made once per series and only
// for series that live as long as the host.
#include "engine/CalendarRuns.h"
#include "engine/CalcSettings.h"
#include "engine/EngineHost.h"
#include "engine/RowValueRuns.h"
#include "terminal/host/SeriesColumns.h"
#include "terminal/host/TerminalHost.h"
#include "terminal/model/DayKline.h"
#include "terminal/model/MarketBuilder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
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
                      .Stock("SHHQ600002", "乙股份", closes) // no report at all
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

// A market series' reader as the engine keeps it: its host handle and its
// own place in the series' reports.
struct SReader {
    host::IKlineChain* series = nullptr;
    void* reader = nullptr;
    int32_t place = 0;
};

SReader ReaderOf(terminal::CTerminalHost& host, const char* code)
{
    SReader r;
    r.series = host.GoodsDirectory()->FindGoods(code)->GetDayKline(0, -1);
    SDayColumns columns;
    if (r.series && host.SeriesColumns()->DayColumns(r.series, columns))
        r.reader = columns.reader;
    return r;
}

bool SameBits(float a, float b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// One ReadRows batch of (reader, bar) reads, each checked against the
// series' GetValue of every field and the meet of their SameValueBars.
using SBatch = std::vector<std::pair<SReader*, int32_t>>; // a reader and its bar, per read

void ExpectBatchReadsAsTheSeries(ISeriesColumns* direct, const SBatch& batch,
                                 const std::vector<int32_t>& fields, const std::string& what)
{
    const auto n = static_cast<int32_t>(fields.size());
    ASSERT_LE(n, kMaxValueIndicators);
    std::vector<std::array<float, kMaxValueIndicators>> values(batch.size());
    std::vector<int32_t> from(batch.size(), -1), until(batch.size(), -1);
    std::vector<SRowRead> reads;
    for (std::size_t i = 0; i < batch.size(); ++i)
        reads.push_back({batch[i].first->reader, batch[i].second, values[i].data(), &from[i], &until[i],
                         &batch[i].first->place});
    direct->ReadRows(reads.data(), reads.size(), fields.data(), n);
    for (std::size_t i = 0; i < batch.size(); ++i) {
        host::IKlineChain* series = batch[i].first->series;
        const int32_t index = batch[i].second;
        int32_t meetFrom = 0, meetUntil = series->GetCount();
        for (std::size_t r = 0; r < fields.size(); ++r) {
            const float expected = series->GetValue(index, fields[r]);
            EXPECT_TRUE(SameBits(values[i][r], expected))
                << what << ": bar " << index << " field " << fields[r] << " read " << values[i][r]
                << ", the series reads " << expected;
            int32_t f = -1, u = -1;
            direct->SameValueBars(series, index, fields[r], f, u);
            meetFrom = std::max(meetFrom, f);
            meetUntil = std::min(meetUntil, u);
        }
        EXPECT_EQ(from[i], meetFrom) << what << ": bar " << index;
        EXPECT_EQ(until[i], meetUntil) << what << ": bar " << index;
    }
}

TEST(SeriesColumns, RowReadsAreTheSeriesValuesWhateverTheOrderAndHints)
{
    auto host = HostWithReports();
    ISeriesColumns* direct = host->SeriesColumns();
    const char* codes[] = {"SHHQ600000", "SHHQ600001", "SHHQ600002"};
    const std::vector<std::vector<int32_t>> rowSets = {
        {Field("净资产收益率")},
        {Field("净资产收益率"), Field("市盈率")}, // a ratio row: one bar at a time
        {host::kFieldClose, Field("净资产收益率")},
        {Field("市盈率"), Field("市净率"), host::kFieldClose},
        // A row never reported, and a row twice.
        {Field("资产负债率"), Field("净资产收益率"), Field("资产负债率")},
    };
    for (const std::vector<int32_t>& fields : rowSets) {
        const std::string rows = "rows from " + std::to_string(fields[0]);
        std::vector<SReader> readers;
        for (const char* code : codes) {
            readers.push_back(ReaderOf(*host, code));
            ASSERT_NE(readers.back().reader, nullptr) << code;
        }
        const int32_t count = readers[0].series->GetCount();
        // A batch per bar with every stock, places kept from batch to batch:
        // bar after bar, then back from the last bar to the first.
        for (int32_t index = 0; index < count; ++index) {
            SBatch batch;
            for (SReader& r : readers)
                batch.push_back({&r, index});
            ExpectBatchReadsAsTheSeries(direct, batch, fields, rows + ", forward");
        }
        for (int32_t index = count; index-- > 0;) {
            SBatch batch;
            for (SReader& r : readers)
                batch.push_back({&r, index});
            ExpectBatchReadsAsTheSeries(direct, batch, fields, rows + ", backward");
        }
        // One batch of every bar of a series in reverse, all on one place.
        SBatch whole;
        for (int32_t index = count; index-- > 0;)
            whole.push_back({&readers[0], index});
        ExpectBatchReadsAsTheSeries(direct, whole, fields, rows + ", one batch");
        // Places far off the series' reports, or another series' place.
        for (const int32_t place : {-5, 3, 1000000}) {
            for (int32_t index : {0, 3, count - 1, 5, 4}) {
                SBatch batch;
                for (SReader& r : readers) {
                    r.place = place;
                    batch.push_back({&r, index});
                }
                ExpectBatchReadsAsTheSeries(direct, batch, fields,
                                            rows + ", place " + std::to_string(place));
            }
        }
    }
}

TEST(SeriesColumns, MarketSeriesAreAscending)
{
    auto host = HostWithReports();
    for (const char* code : {"SHHQ600000", "SHHQ600001", "SHHQ600002", "SHHQ000001"}) {
        SDayColumns columns;
        host::IKlineChain* series = host->GoodsDirectory()->FindGoods(code)->GetDayKline(0, -1);
        ASSERT_TRUE(host->SeriesColumns()->DayColumns(series, columns)) << code;
        EXPECT_TRUE(columns.ascending) << code;
        EXPECT_EQ(columns.reader, static_cast<void*>(dynamic_cast<terminal::CDayKline*>(series)))
            << code;
    }
}

bool SameRuns(const SCalendarRuns& a, const SCalendarRuns& b)
{
    auto same = [](const SCalendarRun& x, const SCalendarRun& y) {
        return x.begin == y.begin && x.end == y.end && x.offset == y.offset;
    };
    return a.calendar == b.calendar && a.runs.size() == b.runs.size() &&
           std::equal(a.runs.begin(), a.runs.end(), b.runs.begin(), same);
}

SCalendarRuns RunsOf(host::IKlineChain* series, host::IKlineChain* calendar)
{
    const auto* s = dynamic_cast<const terminal::CDayKline*>(series);
    const auto* c = dynamic_cast<const terminal::CDayKline*>(calendar);
    return SCalendarRuns::Of(SDateArray{s->Dates(), s->Count()}, SDateArray{c->Dates(), c->Count()});
}

TEST(SeriesColumns, CalendarRunsAreMadeOncePerSeriesAndCalendar)
{
    // A stock suspended on two days and listed a day late, so that it has
    // several runs.
    const std::vector<int32_t> days = {20240102, 20240103, 20240104, 20240105, 20240108,
                                       20240109, 20240110, 20240111, 20240112, 20240115};
    const float x = CMarketBuilder::kNoBar;
    auto host = terminal::CTerminalHost::Create(
        CMarketBuilder()
            .Calendar(days)
            .Stock("SHHQ600000", "浦发银行", {x, 10, 11, x, 12, x, 13, 14, 15, 16})
            .Stock("SHHQ600001", "甲股份", {1, 2, 3, 4, 5, 6, 7})
            .Build());
    ISeriesColumns* direct = host->SeriesColumns();
    auto series = [&](const char* code) {
        return host->GoodsDirectory()->FindGoods(code)->GetDayKline(0, -1);
    };
    host::IKlineChain* calendar = series("SHHQ000001");
    host::IKlineChain* stock = series("SHHQ600000");
    host::IKlineChain* other = series("SHHQ600001");

    const auto runs = direct->CalendarRuns(stock, calendar);
    ASSERT_NE(runs, nullptr);
    EXPECT_EQ(runs->runs.size(), 3u);
    EXPECT_TRUE(SameRuns(*runs, RunsOf(stock, calendar)));
    EXPECT_EQ(direct->CalendarRuns(stock, calendar), runs); // the same object, shared
    // Each series and each calendar its own.
    const auto otherRuns = direct->CalendarRuns(other, calendar);
    ASSERT_NE(otherRuns, nullptr);
    EXPECT_NE(otherRuns, runs);
    EXPECT_TRUE(SameRuns(*otherRuns, RunsOf(other, calendar)));
    const auto alongOther = direct->CalendarRuns(stock, other);
    ASSERT_NE(alongOther, nullptr);
    EXPECT_NE(alongOther, runs);
    EXPECT_TRUE(SameRuns(*alongOther, RunsOf(stock, other)));
    // Another host keeps its own.
    auto second = HostWithReports();
    EXPECT_NE(second->SeriesColumns(), direct);

    // Nothing is kept for a series another host made, nor for a caller's
    // copy, which goes with its Release.
    SForeignSeries foreign;
    EXPECT_EQ(direct->CalendarRuns(&foreign, calendar), nullptr);
    EXPECT_EQ(direct->CalendarRuns(stock, &foreign), nullptr);
    terminal::CDayKline copy(std::vector<int32_t>(days.begin(), days.end()), {});
    ASSERT_TRUE(copy.CallerOwned());
    EXPECT_EQ(direct->CalendarRuns(&copy, calendar), nullptr);
    EXPECT_EQ(direct->CalendarRuns(stock, &copy), nullptr);
}

TEST(SeriesColumns, ASeriesWhoseDatesDoNotRiseHasNoCalendarRuns)
{
    const std::vector<int32_t> days = {20240102, 20240103, 20240104, 20240105, 20240108};
    auto market = CMarketBuilder()
                      .Calendar(days)
                      .Stock("SHHQ600000", "浦发银行", {10, 11, 12, 13, 14})
                      .Stock("SHHQ600001", "甲股份", {10, 11, 12, 13, 14})
                      .Build();
    // A stored series with a date twice and one with a date that falls:
    // the builder refuses both, a damaged store need not.
    for (auto& goods : market->goods) {
        if (goods->fullCode() == "SHHQ600000")
            goods->bars.dates[2] = goods->bars.dates[1];
        if (goods->fullCode() == "SHHQ600001")
            std::swap(goods->bars.dates[3], goods->bars.dates[4]);
    }
    auto host = terminal::CTerminalHost::Create(std::move(market));
    host::IKlineChain* calendar = host->GoodsDirectory()->FindGoods("SHHQ000001")->GetDayKline(0, -1);
    for (const char* code : {"SHHQ600000", "SHHQ600001"}) {
        host::IKlineChain* series = host->GoodsDirectory()->FindGoods(code)->GetDayKline(0, -1);
        SDayColumns columns;
        ASSERT_TRUE(host->SeriesColumns()->DayColumns(series, columns)) << code;
        EXPECT_FALSE(columns.ascending) << code;
        EXPECT_EQ(host->SeriesColumns()->CalendarRuns(series, calendar), nullptr) << code;
        EXPECT_EQ(host->SeriesColumns()->CalendarRuns(calendar, series), nullptr) << code;
    }
}

} // namespace

namespace {

// The rows' value runs of a series give at every bar what the series reads
// there, over stretches that cover the bars in order; they are made only for
// rows that hold over a report's bars, once per series and rows.
TEST(SeriesColumns, RowValueRunsReadAsTheSeriesAtEveryBar)
{
    auto host = HostWithReports();
    ISeriesColumns* direct = host->SeriesColumns();
    const std::vector<int32_t> stored = {Field("净资产收益率"), Field("资产负债率")};
    for (const char* code : {"SHHQ600000", "SHHQ600001"}) {
        host::IKlineChain* series = host->GoodsDirectory()->FindGoods(code)->GetDayKline(0, -1);
        const auto table = direct->RowValueRuns(series, stored.data(), 2);
        ASSERT_NE(table, nullptr) << code;
        EXPECT_EQ(direct->RowValueRuns(series, stored.data(), 2), table); // shared
        int32_t bar = 0;
        for (const SRowValueRun& run : table->runs) {
            EXPECT_EQ(run.from, bar) << code;
            ASSERT_LT(run.from, run.until) << code;
            for (; bar < run.until; ++bar)
                for (std::size_t r = 0; r < stored.size(); ++r)
                    EXPECT_TRUE(SameBits(run.values[r], series->GetValue(bar, stored[r])))
                        << code << " bar " << bar << " field " << stored[r];
        }
        EXPECT_EQ(bar, series->GetCount()) << code;
        // Other rows have their own; a row that follows the close, or the
        // close itself, has none.
        EXPECT_NE(direct->RowValueRuns(series, stored.data(), 1), table);
        for (const int32_t bad : {Field("市盈率"), Field("市净率"), int32_t{host::kFieldClose}}) {
            const int32_t rows[] = {stored[0], bad};
            EXPECT_EQ(direct->RowValueRuns(series, rows, 2), nullptr) << bad;
        }
        EXPECT_EQ(direct->RowValueRuns(series, stored.data(), 0), nullptr);
        series->Release();
    }
    // None for a series another host made.
    SForeignSeries foreign;
    EXPECT_EQ(direct->RowValueRuns(&foreign, stored.data(), 2), nullptr);
}

} // namespace
