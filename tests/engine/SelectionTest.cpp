// Switch periods and stock selection: the period rules, the ranked chain of
// value rows, the technical conditions before and after ranking, and the
// candidates that selection passes over.
#include "engine/CalcEngine.h"
#include "tests/support/Builders.h"
#include "tests/support/CountedGoods.h"
#include "tests/support/EngineTestMarket.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>

namespace {

using enginetest::CCountedGoods;
using enginetest::CEngineTestMarket;
using enginetest::kField1;
using enginetest::kField2;
using enginetest::kField3;

// The calendar argument is null and N is 0 throughout, so these codes have to be decided from the
// two dates alone. Rows sit on both sides of a boundary, such as Saturday 20240106 against Sunday
// 20240107 for the week that holds 20240103.
TEST(IsSamePeriod, CalendarRules)
{
    struct SCase {
        uint8_t code;
        int32_t last, day;
        bool same;
    };
    // The quarterly code groups months 1 to 3, 4 to 7 and 8 to 11 and leaves December by itself,
    // so both 20241115 to 20241201 and 20231215 to 20240115 start a new period. Grouping by (month
    // - 1) / 3 would fail the April to July row.
    const SCase cases[] = {
        {kPeriodDaily, 20240103, 20240103, true},
        {kPeriodDaily, 20240103, 20240104, false},
        // Weeks run Sunday to Saturday; 20240103 is a Wednesday.
        {kPeriodWeekly, 20240103, 20240104, true},
        {kPeriodWeekly, 20240103, 20240106, true},
        {kPeriodWeekly, 20240103, 20240107, false},
        {kPeriodWeekly, 20240103, 20240108, false},
        {kPeriodWeekly, 20240107, 20240113, true}, // a Sunday starts its week
        {kPeriodWeekly, 20241231, 20250104, true}, // across the year end
        {kPeriodWeekly, 20240308, 20240309, true}, // around a daylight-saving change elsewhere
        {kPeriodMonthly, 20240131, 20240201, false},
        {kPeriodMonthly, 20240115, 20250115, false},
        {kPeriodMonthly, 20240101, 20240131, true},
        {kPeriodQuarterly, 20240315, 20240401, false},
        {kPeriodQuarterly, 20240101, 20240331, true},
        {kPeriodQuarterly, 20240415, 20240701, true}, // months 4 to 7
        {kPeriodQuarterly, 20240415, 20240801, false},
        {kPeriodQuarterly, 20240815, 20241130, true}, // months 8 to 11
        {kPeriodQuarterly, 20241115, 20241201, false},
        {kPeriodQuarterly, 20231215, 20240115, false},
        {9, 20240103, 20240103, false}, // unknown code: always a new period
        {0, 20240103, 20240103, false},
    };
    // The code is cast to int for the message because a uint8_t streams as a character.
    for (const SCase& c : cases)
        EXPECT_EQ(CCalcEngine::IsSamePeriod(20240101, c.last, c.day, nullptr, c.code, 0), c.same)
            << int(c.code) << " " << c.last << " -> " << c.day;
}

// A last day of 0 stands for no switch so far. The calendar is null although N is 5, so the zero
// has to settle the answer before a trading day is looked up.
TEST(IsSamePeriod, NothingDoneYetStartsAPeriod)
{
    for (uint8_t code = 0; code <= 6; ++code)
        EXPECT_FALSE(CCalcEngine::IsSamePeriod(20240101, 0, 20240103, nullptr, code, 5));
}

TEST(IsSamePeriod, BlocksOfTradingDaysCountFromTheStartDate)
{
    CEngineTestMarket market;
    const auto dates = enginetest::Weekdays(20240101, 30);
    market.Calendar(dates);
    host::IKlineChain* cal = market.Series("SHHQ000001");
    const int32_t begin = dates[10];
    // last and day are indexes into dates, not dates, so a row can be checked by counting from 10,
    // the index of the start date.
    struct SCase {
        int last, day;
        uint32_t n;
        bool same;
    };
    // Two days share a block when (index - 10) / N is equal. With N = 5, indexes 10 and 14 both
    // give 0, while the neighbours 14 and 15 give 0 and 1. N = 0 has no such quotient and must be
    // caught before dividing.
    const SCase cases[] = {
        {10, 14, 5, true},  {12, 14, 5, true},  {12, 15, 5, false},
        {15, 19, 5, true},  {14, 15, 5, false}, {10, 10, 1, true},
        {10, 11, 1, false}, {12, 13, 0, false}, // N = 0: always new
    };
    for (const SCase& c : cases)
        EXPECT_EQ(CCalcEngine::IsSamePeriod(begin, dates[static_cast<std::size_t>(c.last)],
                                            dates[static_cast<std::size_t>(c.day)], cal,
                                            kPeriodCustom, c.n),
                  c.same)
            << c.last << " -> " << c.day << " / " << c.n;
}

// A market of stocks on a 70-day calendar; selection runs on the last day.
// Stocks are named by their code after the market prefix.
class SelectionTest : public ::testing::Test {
protected:
    // Enough bars for a full MA60 but too few for MA240, which is then taken over the bars there
    // are; the numbers in TechnicalTest depend on this length.
    static constexpr int kDays = 70;
    // Codes() strips exactly four characters to get the short code back, so a prefix of another
    // length needs a change there too.
    static constexpr const char* kPrefix = "SHHQ";

    // Day() takes the last calendar date, so the calendar has to be set before a test body runs.
    void SetUp() override { market.Calendar(enginetest::Weekdays(20240101, kDays)); }

    int32_t Day() const { return market.CalendarDates().back(); }
    static std::string FullCode(const std::string& code) { return kPrefix + code; }

    // The order of the calls is the board order that decides ties. The returned reference points
    // into m_candidates and may dangle once another candidate is added, so use it at once, as the
    // delisting test does.
    const std::string& StockWith(const std::string& code, std::vector<float> closes,
                                 std::map<int32_t, float> values)
    {
        market.Stock(FullCode(code), code, closes);
        for (const auto& [field, value] : values)
            market.Value(FullCode(code), field, value);
        m_candidates.push_back({code, ECandidate::Plain});
        return m_candidates.back().code;
    }
    const std::string& Flat(const std::string& code, std::map<int32_t, float> values)
    {
        // Equal closes make the moving averages equal, so a flat stock fails a strict "MA10 above"
        // condition.
        return StockWith(code, std::vector<float>(kDays, 10.0f), values);
    }
    // The last candidate is seen through a counter of its series requests.
    void Counted() { m_candidates.back().kind = ECandidate::Counted; }
    // The counter of candidate code, once the candidates are resolved.
    CCountedGoods& CounterOf(const std::string& code) { return *m_counted.at(code); }
    // A candidate the host has no series for, and a null candidate.
    void SeriesLess(const std::string& code)
    {
        // The stock is still registered with the market, because Candidates() dereferences what
        // Find returns in order to wrap it.
        market.NoBars(FullCode(code), code);
        m_candidates.push_back({code, ECandidate::SeriesLess});
    }
    void Null() { m_candidates.push_back({"", ECandidate::Null}); }

    // The candidates in order, resolved once the market is complete.
    CCalcEngine::GoodsList* Candidates()
    {
        // Equal sizes mean that nothing was added since the last call, so repeated selections in a
        // test share the same pointers and counters. Changing the kind of a candidate after this
        // point has no effect until another one is added.
        if (m_resolved.size() == m_candidates.size())
            return &m_resolved;
        // Clearing the counters destroys wrappers that m_resolved points to, so the two are
        // emptied together and rebuilt from the first candidate.
        m_resolved.clear();
        m_counted.clear();
        for (const SCandidate& c : m_candidates) {
            host::IGoodsInfo* g = c.kind == ECandidate::Null ? nullptr : market.Find(FullCode(c.code));
            if (c.kind == ECandidate::Counted || c.kind == ECandidate::SeriesLess) {
                // Wrappers are keyed by short code, so two wrapped candidates with the same code
                // would replace one another and leave a dangling pointer in the list.
                auto& counter = m_counted[c.code];
                // One wrapper serves both kinds: the flag is true for a goods that passes its
                // series on and false for one that has none.
                counter = std::make_unique<CCountedGoods>(*g, c.kind == ECandidate::Counted);
                g = counter.get();
            }
            m_resolved.push_back(g);
        }
        return &m_resolved;
    }

    std::vector<std::string> Codes(const CCalcEngine::HoldList& out)
    {
        std::vector<std::string> codes;
        for (const SHoldItem& t : out)
            codes.push_back(std::string(t.goods->GetFullCode()).substr(4));
        return codes;
    }

    std::vector<std::string> Select(const SCalcCondition& condition)
    {
        CCalcEngine::GoodsList& candidates = *Candidates();
        // A new engine and an empty list for each call keep one selection from influencing the
        // next. The checks below are EXPECT because the ASSERT macros need a function that returns
        // void.
        CCalcEngine engine(market.Services());
        CCalcEngine::HoldList out;
        engine.SelectStocks(Day(), condition, candidates, out);
        for (std::size_t i = 0; i < out.size(); ++i) {
            // Slots number the targets from 0 in rank order without holes, and a fresh target
            // holds no shares yet.
            EXPECT_EQ(out[i].slot, static_cast<int32_t>(i));
            EXPECT_EQ(out[i].shares, 0);
            EXPECT_EQ(out[i].state, 0);
        }
        return Codes(out);
    }

    // Declared ahead of the counters and lists that refer to its goods, so it is destroyed after
    // them.
    CEngineTestMarket market;

private:
    enum class ECandidate { Plain, Counted, SeriesLess, Null };
    struct SCandidate {
        std::string code;
        ECandidate kind;
    };
    std::vector<SCandidate> m_candidates;
    std::map<std::string, std::unique_ptr<CCountedGoods>> m_counted;
    // Runs parallel to m_candidates, null entries included, and owns nothing: the pointers belong
    // to the market or to m_counted.
    CCalcEngine::GoodsList m_resolved;
};

TEST_F(SelectionTest, EachRowRanksTheSurvivorsOfTheRowBefore)
{
    // Row 1 keeps values 0..79 (ascending), row 2 the 40 largest of those
    // (79..40), row 3 puts the odd ones first, keeping equal keys in order.
    for (int i = 0; i < 100; ++i)
        Flat("S" + std::to_string(i), {{kField1, float(i)}, {kField2, float(i)}, {kField3, float(i % 2)}});
    SCalcCondition c = builders::BasicSettings(0, 20).condition;
    c.valueIndicatorCount = 3;
    // Rows 2 and 3 are copied before row 1 is turned ascending, so they keep the builder's order,
    // which ranks large values first.
    c.valueIndicators[1] = c.valueIndicators[0];
    c.valueIndicators[2] = c.valueIndicators[0];
    c.valueIndicators[0].indicatorId = kField1;
    c.valueIndicators[0].ascending = 1;
    c.valueIndicators[0].topCount = 80;
    c.valueIndicators[1].indicatorId = kField2;
    c.valueIndicators[1].topCount = 40;
    c.valueIndicators[2].indicatorId = kField3;
    c.valueIndicators[2].topCount = 20;
    std::vector<std::string> expected;
    // The survivors 79 to 40 contain twenty odd numbers, 79 down to 41, so the cut of 20 in row 3
    // takes exactly these.
    for (int i = 79; i >= 41; i -= 2)
        expected.push_back("S" + std::to_string(i));
    EXPECT_EQ(Select(c), expected);
}

TEST_F(SelectionTest, RowsWithManyTiesRankAsAStableSortAndCutPerRow)
{
    // Few distinct values per row, so most comparisons are ties that the
    // rows before, and then board order, decide.
    struct SValues {
        float v[3];
    };
    std::vector<SValues> values;
    uint32_t state = 12345;
    auto next = [&state](uint32_t n) {
        // A fixed seed gives the same stocks on each run. The upper bits are used because the low
        // bits of such a generator repeat after a short cycle.
        state = state * 1103515245u + 12345u;
        return static_cast<float>((state >> 16) % n);
    };
    for (int i = 0; i < 400; ++i) {
        // The three draws give 4 * 3 * 5 = 60 combinations for 400 stocks, which guarantees ties
        // across whole rows. A braced list is evaluated left to right, so the draws have a fixed
        // order.
        values.push_back({{next(4), next(3), next(5)}});
        Flat("S" + std::to_string(i),
             {{kField1, values.back().v[0]}, {kField2, values.back().v[1]}, {kField3, values.back().v[2]}});
    }
    struct SCase {
        int rows;
        uint8_t ascending[3];
        int32_t top[3];
    };
    // The list shrinks row by row: the first case goes from 400 to 300, 100 and 20, the third from
    // 400 to 400, 60 and 60.
    const SCase cases[] = {
        {3, {0, 1, 0}, {300, 100, 20}},
        {3, {1, 1, 1}, {150, 150, 7}},   // a row that cuts nothing still orders
        {3, {0, 0, 1}, {500, 60, 400}},  // the last row cuts nothing
        {2, {1, 0, 0}, {0, 10, 10}},     // nothing kept
        {1, {0, 0, 0}, {25, 0, 0}},
    };
    for (const SCase& k : cases) {
        SCalcCondition c = builders::BasicSettings(0, 20).condition;
        c.valueIndicatorCount = k.rows;
        const int32_t fields[3] = {kField1, kField2, kField3};
        for (int r = 0; r < 3; ++r) {
            c.valueIndicators[r] = c.valueIndicators[0];
            c.valueIndicators[r].indicatorId = fields[r];
            c.valueIndicators[r].ascending = k.ascending[r];
            c.valueIndicators[r].topCount = k.top[r];
        }
        std::vector<int> order(values.size());
        for (std::size_t i = 0; i < order.size(); ++i)
            order[i] = static_cast<int>(i);
        for (int r = 0; r < k.rows; ++r) {
            // This is the plain model the engine is compared with: one stable sort per row, with
            // strict comparisons so that equal values keep the order of the rows before.
            std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
                return k.ascending[r] ? values[a].v[r] < values[b].v[r] : values[a].v[r] > values[b].v[r];
            });
            // Without the minimum, a cut above the remaining count would make resize pad the list
            // with index 0 and so repeat the first stock.
            order.resize(std::min(order.size(), static_cast<std::size_t>(k.top[r])));
        }
        std::vector<std::string> expected;
        for (int i : order)
            expected.push_back("S" + std::to_string(i));
        EXPECT_EQ(Select(c), expected) << k.rows << " rows, top " << k.top[0] << "/" << k.top[1]
                                       << "/" << k.top[2];
    }
}

TEST_F(SelectionTest, FirstRowCutOrdersSignsZerosAndTiniesAsTheirValues)
{
    // The first row's cut ranks by the values' bits: values of either sign,
    // 0 and -0 (equal, so board order decides), subnormals and the largest
    // magnitudes must rank as the values themselves.
    const float pool[] = {-0.0f, 0.0f, -1.5f, 1.5f, -1e30f, 1e30f, 2.0f, -2.0f,
                          1e-40f, -1e-40f, 1.17549435e-38f, -0.0f, 0.0f, 3.0e38f};
    std::vector<float> values;
    uint32_t state = 777;
    for (int i = 0; i < 300; ++i) {
        state = state * 1103515245u + 12345u;
        values.push_back(pool[(state >> 16) % std::size(pool)]);
        Flat("S" + std::to_string(i), {{kField1, values.back()}});
    }
    for (const uint8_t ascending : {uint8_t{0}, uint8_t{1}}) {
        // Each cut is below the 300 candidates, so the choice of survivors is tested along with
        // their order. With 14 pool entries, cuts usually fall inside a run of equal values.
        for (const int32_t top : {1, 7, 40, 150, 299}) {
            SCalcCondition c = builders::BasicSettings(0, 1).condition;
            c.valueIndicators[0].indicatorId = kField1;
            // Bounds near the limits of float let the whole pool through, 3.0e38 included, so that
            // ranking alone decides.
            c.valueIndicators[0].lowBound = -3.4e38f;
            c.valueIndicators[0].highBound = 3.4e38f;
            c.valueIndicators[0].ascending = ascending;
            c.valueIndicators[0].topCount = top;
            std::vector<int> order(values.size());
            for (std::size_t i = 0; i < order.size(); ++i)
                order[i] = static_cast<int>(i);
            // Neither -0.0f < 0.0f nor the reverse holds, so the model treats the zeros as a tie.
            std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
                return ascending ? values[a] < values[b] : values[a] > values[b];
            });
            order.resize(static_cast<std::size_t>(top));
            std::vector<std::string> expected;
            for (int i : order)
                expected.push_back("S" + std::to_string(i));
            EXPECT_EQ(Select(c), expected)
                << (ascending ? "ascending" : "descending") << ", top " << top;
        }
    }
}

TEST_F(SelectionTest, RangeKeepsBothEndsAndRefusesNaN)
{
    // NaN compares false with both bounds, so a check that refuses only what is below the low or
    // above the high bound would let S5 in.
    const float values[] = {9.99f, 10.0f, 30.0f, 50.0f, 50.01f,
                            std::numeric_limits<float>::quiet_NaN()};
    for (int i = 0; i < 6; ++i)
        Flat("S" + std::to_string(i), {{builders::kValueField, values[i]}});
    SCalcCondition c = builders::BasicSettings(0, 20).condition;
    c.valueIndicators[0].lowBound = 10.0f;
    c.valueIndicators[0].highBound = 50.0f;
    EXPECT_EQ(Select(c), (std::vector<std::string>{"S3", "S2", "S1"}));
}

TEST_F(SelectionTest, PassesOverDelistedSuspendedAndSeriesLessGoods)
{
    const int32_t day = market.CalendarDates().back();
    Flat("Kept", {{builders::kValueField, 1}});
    // The delisting date itself already excludes a stock: day is passed over, day + 1 is still
    // selected. The stocks that must be missing have larger values than Kept, so a wrongly kept
    // one would show ahead of it.
    market.Delist(FullCode(Flat("DelistedToday", {{builders::kValueField, 2}})), day);
    // Has to follow DelistedToday directly, since it marks the candidate added last.
    Counted();
    market.Delist(FullCode(Flat("DelistedTomorrow", {{builders::kValueField, 3}})), day + 1);
    std::vector<float> suspended(kDays, 10.0f);
    suspended.back() = enginetest::kNoBar;
    StockWith("Suspended", suspended, {{builders::kValueField, 4}});
    StockWith("NoBars", {}, {{builders::kValueField, 6}}); // a series without a single bar
    SeriesLess("NoSeries");
    Null();
    SCalcCondition c = builders::BasicSettings(0, 20).condition;
    EXPECT_EQ(Select(c), (std::vector<std::string>{"DelistedTomorrow", "Kept"}));
    // passed over before its series is asked for
    EXPECT_EQ(CounterOf("DelistedToday").seriesRequests, 0);
}

class TechnicalTest : public SelectionTest {
protected:
    void SetUp() override
    {
        SelectionTest::SetUp();
        // MA10 10 above MA60 2.5 but below MA240 (all 70 bars) 16.4.
        std::vector<float> dip(kDays, 1.0f);
        // The averages come from 10 bars at 100, 50 at 1 and 10 at 10: MA60 is (50 + 100) / 60 =
        // 2.5, and the long one (1000 + 50 + 100) / 70, about 16.4.
        for (int i = 0; i < 10; ++i)
            dip[static_cast<std::size_t>(i)] = 100.0f;
        for (int i = kDays - 10; i < kDays; ++i)
            dip[static_cast<std::size_t>(i)] = 10.0f;
        StockWith("Dip", dip, {{builders::kValueField, 3}});
        // Closes run from 10 to 79, so MA10 is 74.5, MA60 49.5 and the average of the 70 bars
        // 44.5: this stock meets both conditions.
        std::vector<float> rising;
        for (int i = 0; i < kDays; ++i)
            rising.push_back(10.0f + float(i));
        StockWith("Rising", rising, {{builders::kValueField, 2}});
        Flat("Flat", {{builders::kValueField, 1}}); // all averages equal
    }
};

TEST_F(TechnicalTest, ConditionsBeforeRanking)
{
    struct SCase {
        uint8_t method, flags;
        std::vector<std::string> expected;
    };
    // Three candidates are too few for the cut to drop one, so filtering before or after ranking
    // gives the same list here. The values 3, 2 and 1 fix the order.
    const SCase cases[] = {
        {kSelectValueOnly, 3, {"Dip", "Rising", "Flat"}}, // method 1 ignores the flags
        {kSelectTechThenValue, 0, {"Dip", "Rising", "Flat"}},
        {kSelectTechThenValue, kTechMa10AboveMa240, {"Rising"}},
        {kSelectTechThenValue, kTechMa10AboveMa60, {"Dip", "Rising"}},
        {kSelectTechThenValue, 3, {"Rising"}},
        {kSelectValueThenTech, kTechMa10AboveMa60, {"Dip", "Rising"}},
        {kSelectValueThenTech, 3, {"Rising"}},
    };
    for (const SCase& c : cases) {
        SCalcCondition cond = builders::BasicSettings(0, 20).condition;
        cond.selectMethod = c.method;
        cond.techFlags = c.flags;
        EXPECT_EQ(Select(cond), c.expected) << int(c.method) << "/" << int(c.flags);
    }
}

TEST_F(SelectionTest, EnhancementAfterTheCutLeavesGaps)
{
    // 25 candidates; the 20 best by value are ranked first, 3 of them fall
    // (flat: MA60 equals MA10), and the 5 beyond the cut do not fill in.
    std::vector<float> rising;
    for (int i = 0; i < kDays; ++i)
        rising.push_back(10.0f + float(i));
    std::vector<std::string> expected;
    for (int i = 0; i < 25; ++i) {
        const std::string code = "S" + std::to_string(i);
        // The failing stocks are the first, one in the middle and the last of the 20 that survive
        // the cut, as values fall from 100 with i.
        const bool fails = i == 0 || i == 7 || i == 19;
        if (fails)
            Flat(code, {{builders::kValueField, float(100 - i)}});
        else
            StockWith(code, rising, {{builders::kValueField, float(100 - i)}});
        if (!fails && i < 20)
            expected.push_back(code);
    }
    SCalcCondition c = builders::BasicSettings(0, 20).condition;
    c.selectMethod = kSelectValueThenTech;
    c.techFlags = kTechMa10AboveMa60;
    const auto got = Select(c);
    EXPECT_EQ(got.size(), 17u);
    EXPECT_EQ(got, expected);

    c.selectMethod = kSelectTechThenValue; // before the cut: the gaps fill
    // Of the 25 candidates 22 pass the condition, so the cut still finds 20, where the other
    // method was left with 20 - 3 = 17.
    EXPECT_EQ(Select(c).size(), 20u);
}

TEST_F(SelectionTest, LargeCandidateListsRankTheSameAsSmallOnes)
{
    // Enough candidates for the first row's radix cut to work over several
    // digits, through the host's panel and one made from the calls; every
    // third stock has no bar that day and ties are broken by board order.
    std::vector<float> suspended(kDays, 10.0f);
    suspended.back() = enginetest::kNoBar;
    std::vector<std::string> expected;
    for (int i = 0; i < 3000; ++i) {
        const std::string code = "S" + std::to_string(i);
        const float value = float(i / 2);
        if (i % 3 == 0)
            StockWith(code, suspended, {{builders::kValueField, value}});
        else
            Flat(code, {{builders::kValueField, value}});
    }
    // Values fall in pairs (i / 2); of a pair the lower code comes first.
    for (int v = 1499; expected.size() < 25; --v)
        for (int i : {2 * v, 2 * v + 1})
            if (i % 3 != 0 && expected.size() < 25)
                expected.push_back("S" + std::to_string(i));
    SCalcCondition c = builders::BasicSettings(0, 25).condition;
    CCalcEngine::GoodsList& candidates = *Candidates();
    for (bool panels : {false, true}) {
        CCalcEngine engine(panels ? market.ServicesWithPanels() : market.Services());
        for (int day = 0; day < 3; ++day) { // the same answer on repeated days
            CCalcEngine::HoldList out;
            engine.SelectStocks(Day(), c, candidates, out);
            EXPECT_EQ(Codes(out), expected) << (panels ? "host panels" : "calls");
        }
    }
}

TEST_F(SelectionTest, EmptyCandidatesGiveNoTargets)
{
    SCalcCondition c = builders::BasicSettings(0, 20).condition;
    EXPECT_TRUE(Select(c).empty());
}

} // namespace
