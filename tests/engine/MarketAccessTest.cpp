// Market data access of the engine: the series cache, moving averages, the
// board goods and the constituent history of index boards.
#include "engine/CalcEngine.h"
#include "tests/support/CountedGoods.h"
#include "tests/support/EngineTestMarket.h"

#include <gtest/gtest.h>

namespace {

using enginetest::CCountedGoods;
using enginetest::CEngineTestMarket;

// Counts the releases of the host's board history records.
class CCountedHistory final : public host::IBoardHistoryService {
public:
    // The wrapped service is borrowed: nothing here deletes it, so it has to outlive this counter.
    explicit CCountedHistory(host::IBoardHistoryService* inner) : m_inner(inner) {}
    // Passed through uncounted. The records still belong to the inner service, which is why
    // ReleaseRecords has to hand the same pointer back to it.
    const host::SBoardHistoryRecord* GetRecords(int32_t boardNo, int32_t* count) override
    {
        return m_inner->GetRecords(boardNo, count);
    }
    void ReleaseRecords(const host::SBoardHistoryRecord* records) override
    {
        ++releases;
        m_inner->ReleaseRecords(records);
    }
    int releases = 0;

private:
    host::IBoardHistoryService* m_inner;
};

TEST(CalcMA, AveragesOnlyTheBarsThatExist)
{
    CEngineTestMarket market;
    // Bar i closes at i + 1, so position 4 over 2 bars gives (4 + 5) / 2 = 4.5, and over 240 bars
    // the five existing ones give 15 / 5 = 3.
    market.Calendar(enginetest::Weekdays(20240101, 5), {1, 2, 3, 4, 5});
    host::IKlineChain* s = market.Series("SHHQ000001");
    struct SCase {
        int32_t pos, n;
        float expected;
    };
    const SCase cases[] = {
        {0, 240, 1.0f},  // the first bar alone
        {-1, 240, 0.0f}, // nothing before the first bar
        {4, 2, 4.5f},
        {4, 240, 3.0f},
        {2, 1, 3.0f},
        {4, 0, 0.0f},
    };
    for (const SCase& c : cases)
        EXPECT_FLOAT_EQ(CCalcEngine::CalcMA(c.pos, s, c.n), c.expected) << c.pos << "/" << c.n;
    // CalcMA is static and needs no engine; a null series yields 0, like an empty window.
    EXPECT_EQ(CCalcEngine::CalcMA(0, nullptr, 10), 0.0f);
}

TEST(CalcMA, SumsInSinglePrecision)
{
    // 16777216 + 1 is not representable in float: a double sum would give
    // (16777216 + 1 + 1) / 3, the float sum drops each 1.
    CEngineTestMarket market;
    // The order of the bars matters. Added from the newest back, 16777216 + 1 rounds to 16777216
    // both times; added from the oldest, 1 + 1 + 16777216 would give 16777218, which float can
    // hold. So this also pins the direction of the sum.
    market.Calendar(enginetest::Weekdays(20240101, 3), {1.0f, 1.0f, 16777216.0f});
    host::IKlineChain* s = market.Series("SHHQ000001");
    // Compared exactly, because the tolerance of EXPECT_FLOAT_EQ would accept the neighbouring
    // result 16777218 / 3 too.
    EXPECT_EQ(CCalcEngine::CalcMA(2, s, 3), 16777216.0f / 3.0f);
}

TEST(GetKline, AsksTheHostOncePerGoodsAndReleasesAtTheEnd)
{
    CEngineTestMarket market;
    market.Calendar(enginetest::Weekdays(20240101, 3));
    market.NoBars("SZHQ000002", "无数据");
    // Both counted goods are declared outside the inner block so that they are still alive when
    // the engine's destructor releases the series.
    CCountedGoods cal(market.Get("SHHQ000001"), true);
    CCountedGoods none(market.Get("SZHQ000002"), false);
    {
        CCalcEngine engine(market.Services());
        for (int run = 0; run < 3; ++run) {
            EXPECT_EQ(engine.GetKline(&cal), &cal.Series());
            // The missing series is remembered as well: three calls return null, yet the host is
            // asked just once.
            EXPECT_EQ(engine.GetKline(&none), nullptr);
        }
        EXPECT_EQ(engine.GetKline(nullptr), nullptr);
        EXPECT_EQ(cal.seriesRequests, 1);
        EXPECT_EQ(none.seriesRequests, 1);
        EXPECT_EQ(cal.Series().releases, 0);
    }
    // Read after the block has closed, since the release happens when the engine is destroyed and
    // not before.
    EXPECT_EQ(cal.Series().releases, 1);
}

TEST(BoardGoods, CopiesTheListInBoardOrder)
{
    CEngineTestMarket market;
    market.Calendar(enginetest::Weekdays(20240101, 3));
    // The higher code is added first, so a list sorted by code would fail the checks below.
    market.Stock("SZHQ000002", "乙", {1, 1, 1}).Stock("SZHQ000001", "甲", {1, 1, 1});
    market.AddToBoard("SZHQ000002").AddToBoard("SZHQ000001");
    CCalcEngine engine(market.Services());
    engine.SetBoard(market.Board());
    engine.LoadBoardGoods();
    engine.LoadBoardGoods(); // refilled, not appended
    ASSERT_EQ(engine.BoardGoods().size(), 2u);
    EXPECT_EQ(engine.BoardGoods()[0], market.Find("SZHQ000002"));
    EXPECT_EQ(engine.BoardGoods()[1], market.Find("SZHQ000001"));
}

// Board 12 has four history records and board 1 has one, so a test can tell whether records are
// picked by board number. Periods include both their first and last date.
class IndexBoardTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The calendar jumps from 20151231 to 20160104, so a period ending on the former and one
        // starting on the latter are adjacent trading days.
        market.Calendar({20151230, 20151231, 20160104, 20160105, 20160106});
        market.Goods("BR01B00001", "上证50", terminal::EGoodsKind::BoardIndex, {});
        market.Goods("BR01B00012", "沪深300", terminal::EGoodsKind::BoardIndex, {});
        market.Stock("SHHQ600000", "浦发银行", {1, 1, 1, 1, 1});
        market.Stock("SHHQ600001", "邯郸钢铁", {1, 1, 1, 1, 1});
        market.BoardPeriod(12, 20150105, 20151231, "SHHQ600000");
        market.BoardPeriod(12, 20160104, 20991231, "SHHQ600000");
        market.BoardPeriod(12, 20160105, 20160105, "SHHQ600001");
        // The period spans every day tested below, so the record is loaded into the history but
        // must never produce a member.
        market.BoardPeriod(12, 20100101, 20991231, "SHHQ999999"); // unknown code
        market.BoardPeriod(1, 20151231, 20991231, "SHHQ600001");
    }
    host::IGoodsInfo* Stock() { return market.Find("SHHQ600000"); }
    host::IGoodsInfo* Other() { return market.Find("SHHQ600001"); }
    CEngineTestMarket market;
};

TEST_F(IndexBoardTest, RecognisesTheThirteenBoardsByName)
{
    CCalcEngine engine(market.Services());
    // Kept in a variable because its c_str() is used later; the temporaries below live only until
    // their own statement ends.
    const std::string hs300 = common::Utf8ToGbk("沪深300");
    EXPECT_TRUE(engine.IsHistoryBoard(hs300.c_str()));
    EXPECT_TRUE(engine.IsHistoryBoard(common::Utf8ToGbk("上证50").c_str()));
    EXPECT_FALSE(engine.IsHistoryBoard(common::Utf8ToGbk("沪深A股").c_str()));
    // A prefix of a known name is not enough: the whole name has to match.
    EXPECT_FALSE(engine.IsHistoryBoard(common::Utf8ToGbk("沪深30").c_str()));
}

TEST_F(IndexBoardTest, LoadsTheHistoryOfTheBoardNumberFromItsShortCode)
{
    // A local copy of the host services, so swapping in the counter leaves the market's own set
    // untouched.
    SEngineHost services = market.Services();
    CCountedHistory counted(services.boardHistory);
    services.boardHistory = &counted;
    CCalcEngine engine(services);
    CCalcEngine::History history;
    const std::string hs300 = common::Utf8ToGbk("沪深300");
    engine.LoadBoardHistory(hs300.c_str(), history);
    // All four records of board 12, the one with the unknown code included; board 1's record stays
    // out.
    ASSERT_EQ(history.size(), 4u);
    EXPECT_STREQ(history[0].boardName, hs300.c_str());
    EXPECT_STREQ(history[0].goodsCode, "SHHQ600000");
    EXPECT_EQ(history[1].firstDate, 20160104);
    EXPECT_EQ(history[1].lastDate, 20991231);
    EXPECT_EQ(counted.releases, 1);

    // The history still holds four records here, so this also shows that a failed lookup clears
    // the caller's list.
    engine.LoadBoardHistory("unknown", history); // board number 0: none
    EXPECT_TRUE(history.empty());

    SEngineHost noService = market.Services();
    noService.boardHistory = nullptr;
    CCalcEngine bare(noService);
    // Without a history service the load must neither dereference the null pointer nor add
    // records.
    bare.LoadBoardHistory(hs300.c_str(), history);
    EXPECT_TRUE(history.empty());
}

TEST_F(IndexBoardTest, CutsLongCodesAndNames)
{
    // Thirteen characters, of which the record keeps the first ten: SHHQ600000. It becomes the
    // fifth record of board 12.
    market.BoardPeriod(12, 20100101, 20991231, "SHHQ600000XYZ");
    CCalcEngine engine(market.Services());
    CCalcEngine::History history;
    // Eighty characters that match no board, so the load has to end with an empty history.
    const std::string longName(80, 'n');
    engine.LoadBoardHistory(longName.c_str(), history);
    EXPECT_TRUE(history.empty());
    engine.LoadBoardHistory(common::Utf8ToGbk("沪深300").c_str(), history);
    ASSERT_EQ(history.size(), 5u);
    EXPECT_STREQ(history[4].goodsCode, "SHHQ600000");
}

TEST_F(IndexBoardTest, MembersOfADay)
{
    CCalcEngine engine(market.Services());
    CCalcEngine::History history;
    engine.LoadBoardHistory(common::Utf8ToGbk("沪深300").c_str(), history);
    host::IGoodsInfo* stock = Stock();
    host::IGoodsInfo* other = Other();
    struct SCase {
        int32_t day;
        std::vector<host::IGoodsInfo*> expected;
    };
    // 20151231 is the last day of a period and still counts; 20160105 is the whole of 600001's
    // period; 20150104 is one day before the first period of 600000, leaving just the unknown
    // code.
    const SCase cases[] = {
        {20151231, {stock}},
        {20160104, {stock}},
        {20160105, {stock, other}},
        {20150104, {}},
    };
    for (const SCase& c : cases) {
        // Starts with a stale entry, so the test fails if GetBoardMembers appends instead of
        // replacing the list.
        CCalcEngine::GoodsList out{other};
        engine.GetBoardMembers(c.day, history, out);
        EXPECT_EQ(out, c.expected) << c.day;
    }
}

TEST_F(IndexBoardTest, ConstituentChangeOnAStartAndTheDayAfterAnEnd)
{
    CCalcEngine engine(market.Services());
    CCalcEngine::History history;
    engine.LoadBoardHistory(common::Utf8ToGbk("沪深300").c_str(), history);
    host::IKlineChain* calendar = market.Series("SHHQ000001");
    struct SCase {
        int32_t day;
        bool changed;
    };
    const SCase cases[] = {
        {20151230, false}, // first calendar day, never
        {20151231, false},
        {20160104, true}, // a period starts, and the one ending 20151231 is over
        {20160105, true}, // 600001 starts
        {20160106, true}, // the day after 600001's one-day period
    };
    for (const SCase& c : cases)
        EXPECT_EQ(CCalcEngine::IsConstituentChanged(c.day, calendar, history), c.changed) << c.day;

    // A single record starting on the first calendar day. On a later day such a start would count
    // as a change, but here there is no earlier trading day to differ from.
    CCalcEngine::History startsFirstDay(1);
    startsFirstDay[0].firstDate = 20151230;
    startsFirstDay[0].lastDate = 20991231;
    EXPECT_FALSE(CCalcEngine::IsConstituentChanged(20151230, calendar, startsFirstDay));
}

} // namespace
