// Selection and board-history rules on small markets: the board's own list
// read day after day in any order, the order byte and cuts of a value row,
// the output list, and the constituent-change and membership rules at the
// edges of the calendar.
#include "engine/CalcEngine.h"
#include "tests/support/Builders.h"
#include "tests/support/EngineTestMarket.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

using enginetest::CEngineTestMarket;
using enginetest::kNoBar;

std::vector<std::string> Codes(const CCalcEngine::HoldList& out, std::size_t from = 0)
{
    std::vector<std::string> codes;
    for (std::size_t i = from; i < out.size(); ++i)
        codes.push_back(std::string(out[i].goods->GetFullCode()).substr(4));
    return codes;
}

// A board of five stocks whose bars come and go over a 70-day calendar.
class BoardDaysTest : public ::testing::Test {
protected:
    static constexpr int kDays = 70;

    struct SStock {
        std::string code;
        std::vector<float> closes; // kNoBar: no bar that day
        int delistDay;             // calendar index of the delisting date, -1: listed
        float value;
    };

    void SetUp() override
    {
        market.Calendar(enginetest::Weekdays(20240101, kDays));
        std::vector<float> suspended(kDays, 10.0f);
        suspended[40] = suspended[41] = kNoBar;
        std::vector<float> lateListing(kDays, 10.0f);
        std::fill(lateListing.begin(), lateListing.begin() + 20, kNoBar);
        std::vector<float> everyOther(kDays, 10.0f);
        for (int i = 1; i < kDays; i += 2)
            everyOther[static_cast<std::size_t>(i)] = kNoBar;
        m_stocks = {
            {"A", suspended, -1, 1.0f},
            {"B", lateListing, -1, 2.0f},
            {"C", std::vector<float>(kDays, 10.0f), 50, 3.0f}, // bars after its delisting
            {"D", {}, -1, 4.0f},
            {"E", everyOther, -1, 5.0f},
        };
        for (const SStock& s : m_stocks) {
            const std::string full = "SHHQ" + s.code;
            market.Stock(full, s.code, s.closes);
            market.Value(full, builders::kValueField, s.value);
            if (s.delistDay >= 0)
                market.Delist(full, market.CalendarDates()[static_cast<std::size_t>(s.delistDay)]);
            market.AddToBoard(full);
        }
    }

    // Present on calendar day i, best value first.
    std::vector<std::string> Expected(int i) const
    {
        std::vector<const SStock*> present;
        for (const SStock& s : m_stocks) {
            const auto at = static_cast<std::size_t>(i);
            if (at >= s.closes.size() || std::isnan(s.closes[at]))
                continue;
            if (s.delistDay >= 0 && i >= s.delistDay)
                continue;
            present.push_back(&s);
        }
        std::sort(present.begin(), present.end(),
                  [](const SStock* a, const SStock* b) { return a->value > b->value; });
        std::vector<std::string> codes;
        for (const SStock* s : present)
            codes.push_back(s->code);
        return codes;
    }

    CEngineTestMarket market;
    std::vector<SStock> m_stocks;
};

TEST_F(BoardDaysTest, BoardListAnswersEveryDayInAnyOrder)
{
    // The board's own list and a copy of it must agree with the bars and the
    // delisting on every day, whether the days come forward, backward or in
    // jumps around the gaps.
    std::vector<int> order;
    for (int i = 0; i < kDays; ++i)
        order.push_back(i);
    for (int i = kDays - 1; i >= 0; --i)
        order.push_back(i);
    for (int i : {5, 60, 6, 61, 41, 40, 39, 42, 19, 20, 21, 49, 50, 48, 69, 0})
        order.push_back(i);

    const SCalcCondition condition = builders::BasicSettings(0, 10).condition;
    CCalcEngine engine(market.Services());
    engine.SetBoard(market.Board());
    engine.LoadBoardGoods();
    const CCalcEngine::GoodsList copy = engine.BoardGoods();
    ASSERT_EQ(copy.size(), m_stocks.size());
    for (int i : order) {
        const int32_t day = market.CalendarDates()[static_cast<std::size_t>(i)];
        CCalcEngine::HoldList fromBoard, fromCopy;
        engine.SelectStocks(day, condition, engine.BoardGoods(), fromBoard);
        engine.SelectStocks(day, condition, copy, fromCopy);
        EXPECT_EQ(Codes(fromBoard), Expected(i)) << "board list, day " << i;
        EXPECT_EQ(Codes(fromCopy), Expected(i)) << "copied list, day " << i;
    }
}

TEST_F(BoardDaysTest, DaysBetweenTheBarsOfTheCalendar)
{
    // A weekend day lies between two bars: no stock has a bar there.
    CCalcEngine engine(market.Services());
    engine.SetBoard(market.Board());
    engine.LoadBoardGoods();
    const SCalcCondition condition = builders::BasicSettings(0, 10).condition;
    for (int32_t day : {20240106, 20240101, 20231229, 20991231}) {
        CCalcEngine::HoldList out;
        engine.SelectStocks(20240102, condition, engine.BoardGoods(), out); // a hint first
        out.clear();
        engine.SelectStocks(day, condition, engine.BoardGoods(), out);
        if (day == 20240101) // a weekday and the first bar of all but B and D
            EXPECT_EQ(Codes(out), Expected(0)) << day;
        else
            EXPECT_TRUE(out.empty()) << day;
    }
}

// A large board, each goods with its own pattern of gaps, a late listing or
// a delisting: every day asked in any order is answered alike through the
// host's panels and panels made from the calls.
TEST(BoardDaysLarge, PanelReadsAnswerEveryDayInAnyOrder)
{
    constexpr int kDays = 40;
    constexpr int kStocks = 1200;
    CEngineTestMarket market;
    market.Calendar(enginetest::Weekdays(20240101, kDays));
    std::vector<std::vector<float>> closes(kStocks, std::vector<float>(kDays, 10.0f));
    std::vector<int> delistDay(kStocks, -1);
    for (int s = 0; s < kStocks; ++s) {
        auto& c = closes[static_cast<std::size_t>(s)];
        switch (s % 4) {
        case 0: break; // every day
        case 1: // one bar in (s % 7) + 2 missing
            for (int i = 0; i < kDays; ++i)
                if (i % (s % 7 + 2) == 1)
                    c[static_cast<std::size_t>(i)] = kNoBar;
            break;
        case 2: // listed late
            std::fill(c.begin(), c.begin() + s % 30, kNoBar);
            break;
        case 3: // delisted, bars or not
            delistDay[static_cast<std::size_t>(s)] = 5 + s % 30;
            if (s % 8 == 7)
                std::fill(c.begin() + 5 + s % 30, c.end(), kNoBar);
            break;
        }
        const std::string code = "SHHQ" + std::to_string(100000 + s);
        market.Stock(code, code.substr(4), c);
        market.Value(code, builders::kValueField, float(s));
        if (delistDay[static_cast<std::size_t>(s)] >= 0)
            market.Delist(code, market.CalendarDates()[static_cast<std::size_t>(delistDay[static_cast<std::size_t>(s)])]);
        market.AddToBoard(code);
    }
    auto expected = [&](int day) {
        std::vector<std::string> codes;
        for (int s = kStocks - 1; s >= 0 && codes.size() < 30; --s) {
            const auto i = static_cast<std::size_t>(s);
            if (std::isnan(closes[i][static_cast<std::size_t>(day)]))
                continue;
            if (delistDay[i] >= 0 && day >= delistDay[i])
                continue;
            codes.push_back(std::to_string(100000 + s));
        }
        return codes;
    };
    // Backward first, so goods are first met after their delisting.
    std::vector<int> order;
    for (int i = kDays - 1; i >= 0; i -= 3)
        order.push_back(i);
    for (int i = 0; i < kDays; ++i)
        order.push_back(i);
    for (int i : {3, 30, 4, 31, 17, 16})
        order.push_back(i);
    const SCalcCondition condition = builders::BasicSettings(0, 30).condition;
    for (bool panels : {false, true}) {
        CCalcEngine engine(panels ? market.ServicesWithPanels() : market.Services());
        engine.SetBoard(market.Board());
        engine.LoadBoardGoods();
        ASSERT_EQ(engine.BoardGoods().size(), static_cast<std::size_t>(kStocks));
        for (int i : order) {
            const int32_t day = market.CalendarDates()[static_cast<std::size_t>(i)];
            CCalcEngine::HoldList out;
            engine.SelectStocks(day, condition, engine.BoardGoods(), out);
            EXPECT_EQ(Codes(out), expected(i)) << (panels ? "host panels" : "calls") << ", day " << i;
        }
    }
}

// Three stocks of distinct values on a short calendar.
class RowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        market.Calendar(enginetest::Weekdays(20240101, 5));
        for (const auto& [code, value] : {std::pair{"Low", 1.0f}, {"Mid", 2.0f}, {"High", 3.0f}}) {
            market.Stock(std::string("SHHQ") + code, code, std::vector<float>(5, 10.0f));
            market.Value(std::string("SHHQ") + code, builders::kValueField, value);
        }
    }
    CCalcEngine::GoodsList Candidates()
    {
        return {market.Find("SHHQMid"), market.Find("SHHQLow"), market.Find("SHHQHigh")};
    }
    int32_t Day() const { return market.CalendarDates().back(); }
    CEngineTestMarket market;
};

TEST_F(RowTest, OrderByteCutAndMethods)
{
    struct SCase {
        uint8_t ascending;
        int32_t topCount;
        uint8_t method, flags;
        std::vector<std::string> expected;
    };
    const SCase cases[] = {
        {1, 3, kSelectValueOnly, 0, {"Low", "Mid", "High"}},
        {0, 3, kSelectValueOnly, 0, {"High", "Mid", "Low"}},
        {2, 3, kSelectValueOnly, 0, {"High", "Mid", "Low"}}, // only 1 means ascending
        {255, 2, kSelectValueOnly, 0, {"High", "Mid"}},
        {1, 1, kSelectValueOnly, 0, {"Low"}},
        {1, 10, kSelectValueOnly, 0, {"Low", "Mid", "High"}}, // fewer than the count
        {1, 0, kSelectValueOnly, 0, {}},
        {1, -1, kSelectValueOnly, 0, {}},
        // Flat closes: every average equals MA10, so any condition fails,
        // but only methods 2 and 3 apply them.
        {1, 3, kSelectValueOnly, 3, {"Low", "Mid", "High"}},
        {1, 3, 0, 3, {"Low", "Mid", "High"}},
        {1, 3, 4, 3, {"Low", "Mid", "High"}},
        {1, 3, kSelectTechThenValue, 0, {"Low", "Mid", "High"}},
        {1, 3, kSelectTechThenValue, kTechMa10AboveMa240, {}},
        {1, 3, kSelectValueThenTech, kTechMa10AboveMa60, {}},
    };
    const CCalcEngine::GoodsList candidates = Candidates();
    for (const SCase& c : cases) {
        SCalcCondition condition = builders::BasicSettings(0, 3).condition;
        condition.valueIndicators[0].ascending = c.ascending;
        condition.valueIndicators[0].topCount = c.topCount;
        condition.selectMethod = c.method;
        condition.techFlags = c.flags;
        CCalcEngine engine(market.Services());
        CCalcEngine::HoldList out;
        engine.SelectStocks(Day(), condition, candidates, out);
        EXPECT_EQ(Codes(out), c.expected)
            << int(c.ascending) << "/" << c.topCount << "/" << int(c.method) << "/" << int(c.flags);
    }
}

TEST_F(RowTest, RowsBeyondTheCountAreNotRead)
{
    SCalcCondition condition = builders::BasicSettings(0, 3).condition;
    condition.valueIndicators[1] = condition.valueIndicators[0];
    condition.valueIndicators[1].lowBound = 100.0f; // would refuse everything
    condition.valueIndicators[1].highBound = 200.0f;
    condition.valueIndicators[1].topCount = 0;
    CCalcEngine engine(market.Services());
    CCalcEngine::HoldList out;
    engine.SelectStocks(Day(), condition, Candidates(), out);
    EXPECT_EQ(Codes(out), (std::vector<std::string>{"High", "Mid", "Low"}));
}

TEST_F(RowTest, TargetsAreAppendedWithTheirOwnRanks)
{
    SCalcCondition condition = builders::BasicSettings(0, 3).condition;
    CCalcEngine engine(market.Services());
    CCalcEngine::HoldList out(1);
    out[0].goods = market.Find("SHHQLow");
    out[0].slot = 7;
    engine.SelectStocks(Day(), condition, Candidates(), out);
    ASSERT_EQ(out.size(), 4u);
    EXPECT_EQ(out[0].slot, 7);
    EXPECT_EQ(Codes(out, 1), (std::vector<std::string>{"High", "Mid", "Low"}));
    for (std::size_t i = 1; i < out.size(); ++i) {
        EXPECT_EQ(out[i].slot, static_cast<int32_t>(i - 1));
        EXPECT_EQ(out[i].buyDate, 0);
        EXPECT_EQ(out[i].buyPrice, 0.0f);
        EXPECT_EQ(out[i].price, 0.0f);
        EXPECT_EQ(out[i].value, 0.0);
        EXPECT_EQ(out[i].adjusted, 0);
    }
}

// Index boards whose periods start and end around weekends and the edges of
// the calendar.
class HistoryEdgesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Thursday 20160107, Friday 20160108, Monday 20160111, Tuesday 20160112.
        market.Calendar({20160106, 20160107, 20160108, 20160111, 20160112});
        // Two index boards of one name: the first in table order gives the number.
        market.Goods("BR01B00002", "同名", terminal::EGoodsKind::BoardIndex, {});
        market.Goods("BR01B00040", "同名", terminal::EGoodsKind::BoardIndex, {});
        market.Goods("BR01B00003", "其他", terminal::EGoodsKind::BoardIndex, {});
        market.Stock("SHHQ600000", "甲", {1, 1, 1, 1, 1});
        market.Stock("SHHQ600001", "乙", {1, 1, 1, 1, 1});
        market.BoardPeriod(2, 20160101, 20160109, "SHHQ600000"); // ends on a Saturday
        market.BoardPeriod(2, 20160108, 20991231, "SHHQ600000"); // overlaps the one before
        market.BoardPeriod(40, 20160107, 20160107, "SHHQ600001");
        market.BoardPeriod(3, 20160106, 20160112, "SHHQ600001"); // ends on the last day
    }
    CCalcEngine::History Load(const char* utf8Name, CCalcEngine& engine)
    {
        CCalcEngine::History history;
        engine.LoadBoardHistory(common::Utf8ToGbk(utf8Name).c_str(), history);
        return history;
    }
    CEngineTestMarket market;
};

TEST_F(HistoryEdgesTest, FirstBoardOfTheNameGivesTheNumber)
{
    CCalcEngine engine(market.Services());
    const CCalcEngine::History history = Load("同名", engine);
    ASSERT_EQ(history.size(), 2u);
    EXPECT_STREQ(history[0].goodsCode, "SHHQ600000");
    EXPECT_EQ(history[1].firstDate, 20160108);
}

TEST_F(HistoryEdgesTest, ChangeDaysAroundWeekendsAndTheCalendarEnd)
{
    CCalcEngine engine(market.Services());
    host::IKlineChain* calendar = market.Series("SHHQ000001");
    struct SCase {
        const char* board;
        int32_t day;
        bool changed;
    };
    const SCase cases[] = {
        {"同名", 20160107, false},
        {"同名", 20160108, true},  // the second period starts
        {"同名", 20160111, true},  // the trading day after the Saturday end
        {"同名", 20160112, false},
        {"其他", 20160107, false},
        {"其他", 20160112, false}, // its end is the last bar: nothing after it
    };
    for (const SCase& c : cases) {
        const CCalcEngine::History history = Load(c.board, engine);
        EXPECT_EQ(CCalcEngine::IsConstituentChanged(c.day, calendar, history), c.changed)
            << c.board << " " << c.day;
    }
}

TEST_F(HistoryEdgesTest, OverlappingPeriodsListTheGoodsOncePerPeriod)
{
    CCalcEngine engine(market.Services());
    const CCalcEngine::History history = Load("同名", engine);
    host::IGoodsInfo* stock = market.Find("SHHQ600000");
    struct SCase {
        int32_t day;
        std::vector<host::IGoodsInfo*> expected;
    };
    const SCase cases[] = {
        {20160107, {stock}},
        {20160108, {stock, stock}},
        {20160109, {stock, stock}},
        {20160111, {stock}},
    };
    for (const SCase& c : cases) {
        CCalcEngine::GoodsList out;
        engine.GetBoardMembers(c.day, history, out);
        EXPECT_EQ(out, c.expected) << c.day;
    }
}

} // namespace
