// The terminal's market panels against the panels made from the series'
// own calls: byte for byte over a table of hand-built markets (suspensions,
// late listings, delistings, bars off the calendar, report lags, ties, -0,
// renamed ST goods, ratios that follow the close), for several day lists
// and fields, their rows at calendar places or not, every cell read back
// through the running row as the calls give it; a series whose dates do
// not rise is refused by both, naming its goods; a caller's own copy of a
// series is left to the calls; and a panel asked for twice is made once.
#include "engine/MarketPanel.h"
#include "terminal/host/MarketPanelService.h"
#include "terminal/host/TerminalHost.h"
#include "terminal/model/DayKline.h"
#include "terminal/model/Market.h"
#include "terminal/model/MarketBuilder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

using terminal::CMarketBuilder;

std::vector<int32_t> Weekdays(int32_t first, int count)
{
    std::vector<int32_t> out;
    int32_t d = first;
    while (static_cast<int>(out.size()) < count) {
        const int y = d / 10000, m = d / 100 % 100, day = d % 100;
        std::tm tm{};
        tm.tm_year = y - 1900;
        tm.tm_mon = m - 1;
        tm.tm_mday = day;
        tm.tm_hour = 12;
        std::mktime(&tm);
        if (tm.tm_wday != 0 && tm.tm_wday != 6)
            out.push_back(d);
        tm.tm_mday += 1;
        std::mktime(&tm);
        d = (tm.tm_year + 1900) * 10000 + (tm.tm_mon + 1) * 100 + tm.tm_mday;
    }
    return out;
}

int32_t Field(const char* name)
{
    return terminal::kFirstIndicatorId + CMarketBuilder::IndicatorIndex(name);
}

std::vector<float> Closes(std::size_t n, float base)
{
    std::vector<float> out;
    for (std::size_t i = 0; i < n; ++i)
        out.push_back(base + 0.25f * static_cast<float>(i % 7));
    return out;
}

// One market of the table: its builder steps after the calendar.
struct SMarketCase {
    const char* name;
    std::function<void(CMarketBuilder&, const std::vector<int32_t>&)> build;
};

const float kNoBar = CMarketBuilder::kNoBar;

const SMarketCase kMarkets[] = {
    {"suspensions, late listing, delisting",
     [](CMarketBuilder& b, const std::vector<int32_t>& days) {
         std::vector<float> suspended = Closes(days.size(), 10);
         for (std::size_t i : {3u, 4u, 5u, 17u})
             suspended[i] = kNoBar;
         b.Stock("SHHQ600000", "甲", suspended);
         std::vector<float> late = Closes(days.size(), 12);
         std::fill(late.begin(), late.begin() + 11, kNoBar);
         b.Stock("SHHQ600001", "乙", late);
         std::vector<float> gone = Closes(15, 8);
         b.Stock("SHHQ600002", "丙", gone).Delist("SHHQ600002", days[15]);
         for (const char* code : {"SHHQ600000", "SHHQ600001", "SHHQ600002"})
             b.ReportByName(code, 20231231, days[2], {{"净资产收益率", 5.0f}, {"资产负债率", 40.0f}});
     }},
    {"bars off the calendar and a goods without bars",
     [](CMarketBuilder& b, const std::vector<int32_t>& days) {
         std::vector<terminal::SBarSpec> bars;
         for (std::size_t i = 0; i < days.size(); ++i) {
             const float c = 9.0f + 0.1f * static_cast<float>(i);
             bars.push_back({days[i], c, c, c, c, 1000.0f, 1000.0f * c});
             if (i == 3 || i == 13) // a Saturday bar after a Friday
                 bars.push_back({days[i] + 1, c, c, c, c, 1000.0f, 1000.0f * c});
         }
         b.GoodsBars("SHHQ600003", "周六股", terminal::EGoodsKind::Stock, bars);
         b.Stock("SHHQ600004", "无行情", {});
         b.ReportByName("SHHQ600003", 20231231, days[6], {{"净资产收益率", 3.0f}});
     }},
    {"report lags: before the first bar, on a bar, between bars, after the last",
     [](CMarketBuilder& b, const std::vector<int32_t>& days) {
         b.Stock("SHHQ600005", "丁", Closes(days.size(), 20));
         b.ReportByName("SHHQ600005", 20230930, days[0] - 30, {{"净资产收益率", 1.0f}, {"市盈率", 2.0f}});
         b.ReportByName("SHHQ600005", 20231231, days[7], {{"净资产收益率", 2.0f}, {"市盈率", 2.5f}});
         b.ReportByName("SHHQ600005", 20240331, days[13] + 1, {{"净资产收益率", 4.0f}, {"市盈率", 0.0f}});
         b.ReportByName("SHHQ600005", 20240630, days.back() + 40, {{"净资产收益率", 8.0f}});
         b.Stock("SHHQ600006", "戊", Closes(days.size(), 21)); // never reported
     }},
    {"ties, -0 and values beyond any range",
     [](CMarketBuilder& b, const std::vector<int32_t>& days) {
         const float values[] = {0.0f, -0.0f, 7.0f, 7.0f, 1e30f, -1e30f};
         for (int k = 0; k < 6; ++k) {
             const std::string code = "SHHQ60001" + std::to_string(k);
             b.Stock(code, "股" + std::to_string(k), Closes(days.size(), 5.0f + static_cast<float>(k)));
             b.ReportByName(code, 20231231, days[1], {{"净资产收益率", values[k]}, {"净利润率", -values[k]}});
             b.ReportByName(code, 20240331, days[9], {{"净资产收益率", values[5 - k]}});
         }
     }},
    {"ST names and renamed goods",
     [](CMarketBuilder& b, const std::vector<int32_t>& days) {
         b.Stock("SHHQ600020", "*ST己", Closes(days.size(), 3));
         b.Stock("SHHQ600021", "庚", Closes(days.size(), 4)).NameChange("SHHQ600021", days[8], "ST庚");
         for (const char* code : {"SHHQ600020", "SHHQ600021"})
             b.ReportByName(code, 20231231, days[3], {{"净资产收益率", -2.0f}, {"市盈率", 1.5f}});
     }},
};

// The day lists a panel is asked for.
std::vector<std::vector<int32_t>> DayLists(const std::vector<int32_t>& days)
{
    std::vector<int32_t> everyThird, withOthers;
    for (std::size_t i = 0; i < days.size(); i += 3)
        everyThird.push_back(days[i]);
    // A Saturday, a day before the first bar and one after the last.
    withOthers = {days[0] - 5, days[2], days[3] + 1, days[10], days[13] + 1, days.back(), days.back() + 3};
    return {days, everyThird, withOthers, {days[7]}, {}};
}

const std::vector<std::vector<int32_t>> kFieldLists = {
    {},
    {Field("净资产收益率")},
    {Field("净资产收益率"), Field("资产负债率"), Field("净利润率")},
    {Field("市盈率"), host::kFieldClose, Field("净资产收益率")},
};

struct SBoardOf {
    std::vector<host::IGoodsInfo*> goods;
    std::vector<host::IKlineChain*> series;
};

SBoardOf MarketGoods(terminal::CTerminalHost& host, const std::vector<std::string>& codes)
{
    SBoardOf board;
    for (const std::string& code : codes) {
        host::IGoodsInfo* goods = host.GoodsDirectory()->FindGoods(code.c_str());
        board.goods.push_back(goods);
        board.series.push_back(goods ? goods->GetDayKline(0, -1) : nullptr);
    }
    return board;
}

// Every cell of panel as its running row reads it, row by row and then
// backwards (each row from the first again), against the series' own calls.
void ExpectCellsAreTheCalls(const std::shared_ptr<const host::SMarketPanel>& panel, const SBoardOf& board,
                            const std::vector<int32_t>& days, const std::vector<int32_t>& fields)
{
    host::CPanelRow running, again;
    const std::size_t rows = days.size();
    for (std::size_t i = 0; i < 2 * rows; ++i) {
        const std::size_t row = i < rows ? i : 2 * rows - 1 - i;
        host::CPanelRow& cells = i < rows ? running : again;
        cells.Seek(panel, row);
        for (std::size_t g = 0; g < board.series.size(); ++g) {
            host::IKlineChain* series = board.series[g];
            const int32_t p = series ? series->IndexOfDate(days[row]) : -1;
            const bool onDay = series && p >= 0 && p < series->GetCount() && series->GetDate(p) == days[row];
            ASSERT_EQ(cells.HasBar(g), onDay) << "row " << row << ", goods " << g;
            ASSERT_EQ(cells.Bar(g), onDay ? p : -1) << "row " << row << ", goods " << g;
            for (std::size_t k = 0; k < fields.size() && onDay; ++k) {
                const float want = series->GetValue(p, fields[k]);
                const float got = cells.Values(static_cast<int32_t>(k))[g];
                ASSERT_EQ(std::memcmp(&got, &want, sizeof got), 0)
                    << "row " << row << ", goods " << g << ", field " << k << ": " << got << " for " << want;
            }
        }
    }
}

host::SPanelRequest Request(const SBoardOf& board, const std::vector<int32_t>& days,
                            const std::vector<int32_t>& fields)
{
    host::SPanelRequest request;
    request.days = days.data();
    request.dayCount = days.size();
    request.goods = board.goods.data();
    request.series = board.series.data();
    request.goodsCount = board.goods.size();
    request.fields = fields.data();
    request.fieldCount = static_cast<int32_t>(fields.size());
    return request;
}

TEST(MarketPanelService, PanelsAreTheSeriesCallsByteForByte)
{
    const std::vector<int32_t> days = Weekdays(20240102, 20);
    for (const SMarketCase& market : kMarkets) {
        SCOPED_TRACE(market.name);
        CMarketBuilder builder;
        builder.Calendar(days);
        market.build(builder, days);
        auto built = builder.Build();
        std::vector<std::string> codes;
        for (const auto& goods : built->goods)
            codes.push_back(goods->fullCode());
        codes.push_back("SHHQ999999"); // not in the market: no goods, no series
        auto host = terminal::CTerminalHost::Create(std::move(built));
        const SBoardOf board = MarketGoods(*host, codes);
        terminal::CMarketPanelService service;
        for (const auto& list : DayLists(days)) {
            // The rows at their places in the calendar, or at 0, 1, 2, ...
            std::vector<int32_t> places;
            for (const int32_t day : list)
                places.push_back(static_cast<int32_t>(std::lower_bound(days.begin(), days.end(), day) - days.begin()));
            for (std::size_t c = 0; c < 2 * kFieldLists.size(); ++c) {
                const std::vector<int32_t>& fields = kFieldLists[c / 2];
                const bool placed = c % 2 == 1;
                SCOPED_TRACE(placed ? "at calendar places" : "at 0, 1, 2, ...");
                host::SPanelRequest request = Request(board, list, fields);
                if (placed)
                    request.places = places.data();
                std::size_t notRising = 0;
                const auto made = service.Panel(request, notRising);
                ASSERT_NE(made, nullptr);
                EXPECT_EQ(notRising, host::kEveryDateRises);
                const auto reference = engine::PanelFromCalls(request);
                EXPECT_TRUE(engine::SamePanels(*made, *reference))
                    << list.size() << " days, " << fields.size() << " fields";
                ExpectCellsAreTheCalls(made, board, list, fields);
                // The closes the averages read and the amounts of the
                // turnover condition are the series' own.
                for (std::size_t g = 0; g < board.series.size(); ++g) {
                    if (!board.series[g])
                        continue;
                    ASSERT_EQ(made->barCounts[g], board.series[g]->GetCount());
                    for (int32_t i = 0; i < made->barCounts[g]; ++i) {
                        ASSERT_EQ(made->barCloses[g][i], board.series[g]->GetValue(i, host::kFieldClose));
                        ASSERT_EQ(made->barAmounts[g][i], board.series[g]->GetValue(i, host::kFieldAmount));
                    }
                }
            }
        }
    }
}

TEST(MarketPanelService, ASeriesWhoseDatesDoNotRiseIsRefusedByBoth)
{
    const std::vector<int32_t> days = Weekdays(20240102, 12);
    for (int change = 0; change < 2; ++change) {
        CMarketBuilder builder;
        builder.Calendar(days).Stock("SHHQ600000", "甲", Closes(days.size(), 10))
            .Stock("SHHQ600001", "乙", Closes(days.size(), 11));
        auto built = builder.Build();
        for (auto& goods : built->goods)
            if (goods->fullCode() == "SHHQ600001") {
                if (change == 0)
                    goods->bars.dates[6] = goods->bars.dates[5]; // a date twice
                else
                    std::swap(goods->bars.dates[6], goods->bars.dates[7]); // a date falls
            }
        auto host = terminal::CTerminalHost::Create(std::move(built));
        const SBoardOf board = MarketGoods(*host, {"SHHQ600000", "SHHQ600001"});
        const std::vector<int32_t> fields = {Field("净资产收益率")};
        terminal::CMarketPanelService service;
        std::size_t notRising = host::kEveryDateRises;
        EXPECT_EQ(service.Panel(Request(board, days, fields), notRising), nullptr);
        EXPECT_EQ(notRising, 1u);
        EXPECT_TRUE(engine::DatesRise(board.series[0]));
        EXPECT_FALSE(engine::DatesRise(board.series[1]));
        const std::string message = engine::FallingDatesMessage(board.goods[1]);
        EXPECT_NE(message.find("SHHQ600001"), std::string::npos) << message;
    }
}

TEST(MarketPanelService, ACallersOwnSeriesIsLeftToTheCalls)
{
    const std::vector<int32_t> days = Weekdays(20240102, 5);
    CMarketBuilder builder;
    builder.Calendar(days).Stock("SHHQ600000", "甲", Closes(days.size(), 10));
    auto host = terminal::CTerminalHost::Create(builder.Build());
    SBoardOf board = MarketGoods(*host, {"SHHQ600000"});
    // A copy that its caller gives back: nothing may be kept for it.
    terminal::CDayKline copy({days.begin(), days.end()}, {});
    board.series[0] = &copy;
    terminal::CMarketPanelService service;
    std::size_t notRising = 0;
    EXPECT_EQ(service.Panel(Request(board, days, {}), notRising), nullptr);
    EXPECT_EQ(notRising, host::kEveryDateRises);
}

TEST(MarketPanelService, APanelAskedForAgainIsTheOneMadeFirstWhileItFits)
{
    const std::vector<int32_t> days = Weekdays(20240102, 30);
    CMarketBuilder builder;
    builder.Calendar(days).Stock("SHHQ600000", "甲", Closes(days.size(), 10));
    auto host = terminal::CTerminalHost::Create(builder.Build());
    const SBoardOf board = MarketGoods(*host, {"SHHQ600000"});
    const std::vector<int32_t> fields = {Field("净资产收益率")};
    const std::vector<int32_t> first(days.begin(), days.begin() + 10);
    const std::vector<int32_t> second(days.begin() + 10, days.begin() + 20);
    std::size_t notRising = 0;
    terminal::CMarketPanelService roomy;
    const auto made = roomy.Panel(Request(board, first, fields), notRising);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(roomy.Panel(Request(board, first, fields), notRising), made);
    EXPECT_NE(roomy.Panel(Request(board, second, fields), notRising), made);
    EXPECT_EQ(roomy.Panel(Request(board, first, fields), notRising), made);
    // Room for one panel of ten days only: the second drops the first.
    terminal::CMarketPanelService tight(made->Bytes());
    const auto once = tight.Panel(Request(board, first, fields), notRising);
    EXPECT_EQ(tight.Panel(Request(board, first, fields), notRising), once);
    tight.Panel(Request(board, second, fields), notRising);
    const auto again = tight.Panel(Request(board, first, fields), notRising);
    EXPECT_NE(again, once);
    EXPECT_TRUE(engine::SamePanels(*again, *once));
}

// A panel is kept for the goods asked for, not for where the caller keeps
// its list: the same list storage with other goods gets their own panel, and
// the same goods in another list get the panel kept.
TEST(MarketPanelService, APanelIsKeptForItsGoodsNotForTheCallersList)
{
    const std::vector<int32_t> days = Weekdays(20240102, 10);
    CMarketBuilder builder;
    builder.Calendar(days)
        .Stock("SHHQ600000", "甲", Closes(days.size(), 10))
        .Stock("SHHQ600001", "乙", Closes(days.size(), 20))
        .ReportByName("SHHQ600000", 20231231, days[0], {{"净资产收益率", 1.0f}})
        .ReportByName("SHHQ600001", 20231231, days[0], {{"净资产收益率", 2.0f}});
    auto host = terminal::CTerminalHost::Create(builder.Build());
    const std::vector<int32_t> fields = {Field("净资产收益率")};
    terminal::CMarketPanelService service;
    SBoardOf board = MarketGoods(*host, {"SHHQ600000"});
    std::size_t notRising = 0;
    const auto first = service.Panel(Request(board, days, fields), notRising);
    const SBoardOf other = MarketGoods(*host, {"SHHQ600001"});
    board.goods[0] = other.goods[0]; // the same storage, another goods
    board.series[0] = other.series[0];
    const auto second = service.Panel(Request(board, days, fields), notRising);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    host::CPanelRow row;
    row.Seek(first, 0);
    EXPECT_EQ(row.Values(0)[0], 1.0f);
    row.Seek(second, 0);
    EXPECT_EQ(row.Values(0)[0], 2.0f);
    const SBoardOf again = MarketGoods(*host, {"SHHQ600000"});
    EXPECT_EQ(service.Panel(Request(again, days, fields), notRising), first);
}

// The engines of a sweep ask for the same panels at once, from threads of
// their own: every one gets the same bytes, and the panel kept is one.
TEST(MarketPanelService, EnginesAskingAtOnceGetTheSamePanel)
{
    const std::vector<int32_t> days = Weekdays(20240102, 40);
    CMarketBuilder builder;
    builder.Calendar(days);
    std::vector<std::string> codes;
    for (int k = 0; k < 50; ++k) {
        codes.push_back("SHHQ6" + std::to_string(10000 + k));
        builder.Stock(codes.back(), "股", Closes(days.size(), 5.0f + static_cast<float>(k)));
        builder.ReportByName(codes.back(), 20231231, days[k % 20], {{"净资产收益率", static_cast<float>(k % 7)}});
    }
    auto host = terminal::CTerminalHost::Create(builder.Build());
    const SBoardOf board = MarketGoods(*host, codes);
    const std::vector<int32_t> fields = {Field("净资产收益率")};
    const auto reference = engine::PanelFromCalls(Request(board, days, fields));
    terminal::CMarketPanelService service;
    std::vector<std::shared_ptr<const host::SMarketPanel>> got(8);
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < got.size(); ++t)
        threads.emplace_back([&, t] {
            std::size_t notRising = 0;
            for (int i = 0; i < 20; ++i)
                got[t] = service.Panel(Request(board, days, fields), notRising);
        });
    for (std::thread& thread : threads)
        thread.join();
    std::size_t notRising = 0;
    const auto kept = service.Panel(Request(board, days, fields), notRising);
    for (const auto& panel : got) {
        ASSERT_NE(panel, nullptr);
        EXPECT_TRUE(engine::SamePanels(*panel, *reference));
        EXPECT_EQ(panel, kept);
    }
}

} // namespace
