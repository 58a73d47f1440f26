// Trading rules: price limits, the ST test, the trade step from targets to
// holdings (matching, replacement, free positions, the fallback fund for a
// delisted stock) and the settlement of the day's books.
#include "engine/CalcEngine.h"
#include "tests/support/Builders.h"
#include "tests/support/CountedGoods.h"
#include "tests/support/EngineTestMarket.h"

#include <gtest/gtest.h>

#include <list>
#include <map>
#include <set>
#include <string>

namespace {

using builders::Target;
using enginetest::CCountedGoods;
using enginetest::CEngineTestMarket;
using enginetest::kNoBar;

// IsLimitUp and IsLimitDown take the previous close, the day's close and the ST flag. The flag
// narrows the band from 10% to 5%, so the same close can be judged both ways: 10.50 on a previous
// close of 10.00 is at the upper limit for an ST stock and far from it for another.
TEST(PriceLimits, Table)
{
    struct SCase {
        float prev, close;
        bool st, up, down;
    };
    // Each threshold is pinned from both sides, one cent apart. The two directions are not mirror
    // images: up needs the full 11.00 (10.50 for ST), while down already holds at 9.01 (9.51 for
    // ST), one cent above the plain percentage. A close beyond the limit, such as 11.50 or 8.50,
    // still counts as at the limit.
    const SCase cases[] = {
        {10.00f, 11.00f, false, true, false},
        {10.00f, 10.99f, false, false, false},
        {10.00f, 11.50f, false, true, false},
        {10.00f, 9.01f, false, false, true},
        {10.00f, 9.02f, false, false, false},
        {10.00f, 8.50f, false, false, true},
        {10.00f, 10.50f, true, true, false},
        {10.00f, 10.49f, true, false, false},
        {10.00f, 9.51f, true, false, true},
        {10.00f, 9.52f, true, false, false},
        {10.00f, 10.00f, false, false, false},
    };
    for (const SCase& c : cases) {
        EXPECT_EQ(CCalcEngine::IsLimitUp(c.prev, c.close, c.st), c.up) << c.close << " st " << c.st;
        EXPECT_EQ(CCalcEngine::IsLimitDown(c.prev, c.close, c.st), c.down)
            << c.close << " st " << c.st;
    }
}

// Fixture for the trade step. SetUp creates only the calendar and the fallback fund; a test then
// adds its own stocks, calls MakeEngine, and only after that asks G for goods pointers. Closes
// line up with dates by index, so dates[1] trades at the second close and takes the first as its
// previous close.
class TradeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dates = enginetest::Weekdays(20240101, 5);
        market.Calendar(dates);
        market.Goods("SHHQ510050", "50ETF", terminal::EGoodsKind::Fund,
                     std::vector<float>(5, 2.5f));
    }
    // Builds the market on first use: every goods is added before.
    void MakeEngine(uint32_t positions)
    {
        settings = builders::BasicSettings(dates[0], positions);
        engine = std::make_unique<CCalcEngine>(market.Services());
        engine->SetSettings(settings);
        fund = market.Find("SHHQ510050");
    }
    // Returns a reference into m_codes, not to the argument, so a test may pass a temporary string
    // and keep the result. PriceLimitRule holds four such references at once; a container that
    // moves its elements on growth would leave the earlier ones dangling. An empty name falls back
    // to the code.
    const std::string& Stock(const std::string& code, std::vector<float> closes,
                             const std::string& name = {})
    {
        market.Stock(code, name.empty() ? code : name, closes);
        m_codes.push_back(code);
        return m_codes.back();
    }
    const std::string& Flat(const std::string& code, float close = 10.0f)
    {
        return Stock(code, std::vector<float>(5, close));
    }
    host::IGoodsInfo* G(const std::string& code) { return &market.Get(code); }
    // A holding bought at the price it is valued at.
    static SHoldItem Holding(host::IGoodsInfo* g, int32_t slot, int32_t shares, float price)
    {
        SHoldItem h = builders::Holding(g, slot, shares);
        h.price = price;
        h.buyPrice = price;
        return h;
    }
    // Lets a test look a holding up by slot without relying on the order of the list. The pointers
    // refer into the list, which must outlive the map and stay unchanged. Two holdings with the
    // same slot collapse into one entry, so compare the map's size with the list's when duplicates
    // matter.
    static std::map<int32_t, const SHoldItem*> BySlot(const CCalcEngine::HoldList& list)
    {
        std::map<int32_t, const SHoldItem*> out;
        for (const SHoldItem& h : list)
            out[h.slot] = &h;
        return out;
    }

    CEngineTestMarket market;
    std::vector<int32_t> dates;
    host::IGoodsInfo* fund = nullptr;
    SCalcSettings settings{};
    std::unique_ptr<CCalcEngine> engine;

private:
    std::list<std::string> m_codes; // stable references for the tests
};

TEST_F(TradeTest, STNameOfTheDayFromTheNameHistory)
{
    // Current name only: the host keeps no name history for a fund, never ST.
    market.Goods("SHHQ500000", "ST", terminal::EGoodsKind::Fund, std::vector<float>(5, 10.0f));
    Stock("SHHQ600001", std::vector<float>(5, 10.0f), "甲");
    market.NameUntil("SHHQ600001", 20240110, "*ST甲");
    market.NameUntil("SHHQ600001", 20240105, "乙");
    MakeEngine(1);
    ASSERT_EQ(G("SHHQ500000")->GetNameHistory(), nullptr);
    EXPECT_FALSE(engine->IsSTStock(G("SHHQ500000"), 20240101));
    // The wrapper counts how often the name history is released, which the plain goods cannot
    // show. All five queries below go through it.
    CCountedGoods renamed(*G("SHHQ600001"), true);
    struct SCase {
        int32_t day;
        bool st;
    };
    // A name holds through its end date inclusive, and the entry with the earliest end date not
    // before the day wins. 20240105 is still "乙"; 20240108 is past that and falls to "*ST甲", which
    // lasts through 20240110; 20240111 is past both entries, so the current name "甲" decides.
    const SCase cases[] = {
        {20240103, false}, // "乙": the oldest name carried on the day
        {20240105, false},
        {20240108, true},
        {20240110, true},
        {20240111, false}, // the current name
    };
    for (const SCase& c : cases)
        EXPECT_EQ(engine->IsSTStock(&renamed, c.day), c.st) << c.day;
    // Five queries, five releases: each call to IsSTStock must give back the history it obtained,
    // whatever the answer. A return path that skips the release shows up here as a lower count.
    EXPECT_EQ(renamed.nameHistoryReleases, 5);
}

TEST_F(TradeTest, LimitTestsOnTheGoodsSeries)
{
    // Day by day: 11.0 on 10.0 is +10%, the upper limit; 10.5 on 11.0 is about -4.5%, no limit;
    // 9.45 on 10.5 is -10%, the lower limit.
    Stock("SHHQ600000", {10.0f, 11.0f, 10.5f, 9.45f, 9.45f});
    market.NoBars("SHHQ600009", "none");
    MakeEngine(1);
    host::IGoodsInfo* g = G("SHHQ600000");
    CCountedGoods none(*G("SHHQ600009"), false);
    EXPECT_FALSE(engine->IsLimitUpOn(g, dates[0])); // first bar: no previous close
    EXPECT_TRUE(engine->IsLimitUpOn(g, dates[1]));
    EXPECT_FALSE(engine->IsLimitDownOn(g, dates[2]));
    EXPECT_TRUE(engine->IsLimitDownOn(g, dates[3]));
    // A goods without a series answers true to both tests, which blocks buying and selling alike.
    // That differs from a series that exists but has no bars, where both answers are false.
    EXPECT_TRUE(engine->IsLimitUpOn(&none, dates[1])); // no series: not tradable
    EXPECT_TRUE(engine->IsLimitDownOn(&none, dates[1]));
    // A series without bars: no position on or before the day, no limit.
    EXPECT_FALSE(engine->IsLimitUpOn(G("SHHQ600009"), dates[1]));
    EXPECT_FALSE(engine->IsLimitDownOn(G("SHHQ600009"), dates[1]));
}

TEST_F(TradeTest, FiftyThousandYuanBudgetBuysFortyLots)
{
    Flat("SHHQ600000", 12.34f);
    MakeEngine(1);
    host::IGoodsInfo* g = G("SHHQ600000");
    double cash = 0;
    CCalcEngine::HoldList holdings, out;
    // Cash starts at 0, so the purchase is paid from the budget of the one free position. A share
    // costs 12.34 * 1.001 = 12.35234 with the fee; 50 000 pays for 4 047 shares, cut down to 40
    // whole lots. The 590.64 left over is added to cash.
    engine->TradeToTargets(50000.0, dates[1], cash, holdings, {Target(g, 0)}, out);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].goods, g);
    EXPECT_EQ(out[0].shares, 4000);
    EXPECT_EQ(out[0].state, kHoldNew);
    EXPECT_EQ(out[0].slot, 0);
    EXPECT_EQ(out[0].buyDate, dates[1]);
    EXPECT_FLOAT_EQ(out[0].buyPrice, 12.34f);
    EXPECT_NEAR(cash, 590.64, 0.005);

    // The books: the budget is released into the position, the purchase
    // costs 49 409.36, and the equity total is the holding plus the cash.
    double settled = 0, fixedIncome = 0, equity = 0;
    // SettleDay works the cash out again from the old and new lists, so it is given the cash from
    // before the trade (0), not the result of TradeToTargets. Both routes must end at 590.64; a
    // difference would mean the two steps price a trade differently.
    engine->SettleDay(dates[1], 50000.0, 0.0, settled, fixedIncome, equity, holdings, out);
    EXPECT_NEAR(settled, 590.64, 0.005);
    EXPECT_NEAR(equity, 4000 * 12.34 + 590.64, 0.01);
    EXPECT_EQ(fixedIncome, 0.0);
}

TEST_F(TradeTest, PurchaseStopsAtTheLargestShareCountAHoldingCanCount)
{
    Flat("SHHQ600000", 1.0f);
    MakeEngine(1);
    double cash = 0;
    CCalcEngine::HoldList out;
    // At 1.001 a share the budget would pay for almost 1e13 shares, far beyond the 2 147 483 647
    // an int32_t can hold. The count must be capped before it is converted, and the cap is itself
    // a whole number of lots, hence 2 147 483 600. The unspent money stays in cash. Floats of this
    // size lie 256 apart, which sets the tolerance on the cost.
    engine->TradeToTargets(1.0e13, dates[1], cash, {}, {Target(G("SHHQ600000"), 0)}, out);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].shares, 2147483600);
    // The cost is a single-precision product: exact to a float step here.
    EXPECT_NEAR(cash, 1.0e13 - 2147483600.0 * double(1.001f), 256.0);
}

TEST_F(TradeTest, TargetsEqualToHoldingsChangeNothing)
{
    Flat("SHHQ600000");
    Flat("SHHQ600001");
    MakeEngine(2);
    host::IGoodsInfo* a = G("SHHQ600000");
    host::IGoodsInfo* b = G("SHHQ600001");
    const CCalcEngine::HoldList holdings = {Holding(b, 0, 500, 10), Holding(a, 1, 700, 10)};
    double cash = 12.5;
    CCalcEngine::HoldList out;
    // The targets rank a before b while the holdings have b in slot 0 and a in slot 1. Matching
    // goes by goods, so neither slot nor share count moves, and the budget of 1 000 is not used to
    // top up positions that are already held.
    engine->TradeToTargets(1000.0, dates[1], cash, holdings, {Target(a, 0), Target(b, 1)}, out);
    EXPECT_EQ(cash, 12.5);
    auto slots = BySlot(out);
    ASSERT_EQ(slots.size(), 2u);
    EXPECT_EQ(slots[0]->goods, b);
    EXPECT_EQ(slots[0]->shares, 500);
    EXPECT_EQ(slots[1]->goods, a);
    for (const SHoldItem& h : out)
        EXPECT_EQ(h.state, kHoldKept);
}

TEST_F(TradeTest, SoldHoldingsAreReplacedInSlotOrderByNewTargetsInRankOrder)
{
    // 20 holdings, 18 targets of which 15 are held: the 5 unselected
    // holdings with the lowest slots (2, 5, 9) give way, in slot order, to the
    // 3 new targets in rank order; slots 13 and 17 stay.
    for (int i = 0; i < 20; ++i)
        Flat("SZHQ0000" + std::to_string(10 + i));
    Flat("SHHQ601000");
    Flat("SHHQ601001");
    Flat("SHHQ601002");
    MakeEngine(20);
    std::vector<host::IGoodsInfo*> held;
    for (int i = 0; i < 20; ++i)
        held.push_back(G("SZHQ0000" + std::to_string(10 + i)));
    host::IGoodsInfo* n0 = G("SHHQ601000");
    host::IGoodsInfo* n1 = G("SHHQ601001");
    host::IGoodsInfo* n2 = G("SHHQ601002");
    CCalcEngine::HoldList holdings;
    for (int i = 0; i < 20; ++i)
        holdings.push_back(Holding(held[static_cast<std::size_t>(i)], i, 1000, 10));
    CCalcEngine::HoldList targets;
    const std::set<int> dropped = {2, 5, 9, 13, 17};
    for (int i = 19; i >= 0; --i) // ranked in reverse board order
        if (!dropped.count(i))
            targets.push_back(Target(held[static_cast<std::size_t>(i)], 0));
    // The inserts make the new targets rank n2, n1, n0, the reverse of their codes and of the
    // order they were added to the market. An engine that filled the slots by code instead of rank
    // would put n0 into slot 2 and fail.
    targets.insert(targets.begin() + 3, Target(n1, 0));
    targets.insert(targets.begin(), Target(n2, 0));
    targets.push_back(Target(n0, 0));
    // The targets were built with placeholder slots; a target's slot is its rank, so it is
    // numbered once the list is complete.
    for (std::size_t i = 0; i < targets.size(); ++i)
        targets[i].slot = static_cast<int32_t>(i);
    ASSERT_EQ(targets.size(), 18u);

    double cash = 0;
    CCalcEngine::HoldList out;
    // All 20 positions are occupied, so the budget of 50 000 must not be spent: replacements are
    // paid from sale proceeds and carried cash only. If it leaked in, the share counts below would
    // be far higher.
    engine->TradeToTargets(50000.0, dates[1], cash, holdings, targets, out);
    auto slots = BySlot(out);
    ASSERT_EQ(out.size(), 20u);
    // Checked along with out.size(): 20 holdings in 20 different slots means that no slot was
    // handed out twice.
    ASSERT_EQ(slots.size(), 20u);
    EXPECT_EQ(slots[2]->goods, n2);
    EXPECT_EQ(slots[5]->goods, n1);
    EXPECT_EQ(slots[9]->goods, n0);
    for (int slot : {2, 5, 9})
        EXPECT_EQ(slots[slot]->state, kHoldReplaced) << slot;
    for (int slot = 0; slot < 20; ++slot) {
        if (slot == 2 || slot == 5 || slot == 9)
            continue;
        EXPECT_EQ(slots[slot]->goods, held[static_cast<std::size_t>(slot)]) << slot;
        EXPECT_EQ(slots[slot]->state, kHoldKept) << slot;
        EXPECT_EQ(slots[slot]->shares, 1000) << slot;
    }
    // Proceeds 9 990 buy 900 shares at 10.01, the rest carries over: 981,
    // then 10 971 buys 1 000 (961 left), then 10 951 buys 1 000.
    EXPECT_EQ(slots[2]->shares, 900);
    EXPECT_EQ(slots[5]->shares, 1000);
    EXPECT_EQ(slots[9]->shares, 1000);
    EXPECT_NEAR(cash, 941.0, 0.01);
}

TEST_F(TradeTest, FreePositionsTakeOneBudgetEachAndGetTheNextSlots)
{
    Flat("SHHQ600000");
    Flat("SHHQ600001", 20.0f);
    Flat("SHHQ600002", 1000.0f); // no whole lot for the budget
    MakeEngine(4);
    host::IGoodsInfo* a = G("SHHQ600000");
    host::IGoodsInfo* b = G("SHHQ600001");
    host::IGoodsInfo* c = G("SHHQ600002");
    const CCalcEngine::HoldList holdings = {Holding(a, 0, 100, 10)};
    double cash = 0;
    CCalcEngine::HoldList out;
    // One lot of c costs 100 100 against a budget of 10 000, so c is passed over and uses up no
    // slot. a is already held. b then gets slot 1, the next after the holding, although its rank
    // is 2; 10 000 / 20.02 gives 499 shares, cut to 400.
    engine->TradeToTargets(10000.0, dates[1], cash, holdings,
                           {Target(c, 0), Target(a, 1), Target(b, 2)}, out);
    auto slots = BySlot(out);
    ASSERT_EQ(slots.size(), 2u);
    EXPECT_EQ(slots[0]->goods, a);
    EXPECT_EQ(slots[1]->goods, b);
    EXPECT_EQ(slots[1]->state, kHoldNew);
    EXPECT_EQ(slots[1]->shares, 400);
}

TEST_F(TradeTest, SuspendedHoldingStaysAndItsReplacementWaits)
{
    Stock("SHHQ600000", {10, kNoBar, kNoBar, 10, 10});
    Flat("SHHQ600001");
    MakeEngine(1);
    host::IGoodsInfo* s = G("SHHQ600000");
    host::IGoodsInfo* t = G("SHHQ600001");
    const CCalcEngine::HoldList holdings = {Holding(s, 0, 1000, 10)};
    // Both days start from the same holdings with fresh cash and output. The cash of 5 must come
    // back unchanged: the suspended stock brings no proceeds, and with the only position occupied
    // the target cannot be bought from the budget either.
    for (int day : {1, 2}) {
        double cash = 5;
        CCalcEngine::HoldList out;
        engine->TradeToTargets(10000.0, dates[static_cast<std::size_t>(day)], cash, holdings,
                               {Target(t, 0)}, out);
        ASSERT_EQ(out.size(), 1u);
        EXPECT_EQ(out[0].goods, s);
        EXPECT_EQ(out[0].state, kHoldKept);
        EXPECT_EQ(cash, 5);
    }
    double cash = 5;
    CCalcEngine::HoldList out;
    engine->TradeToTargets(10000.0, dates[3], cash, holdings, {Target(t, 0)}, out);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].goods, t); // trades again: replaced
}

TEST_F(TradeTest, PriceLimitRule)
{
    const std::string& old = Flat("SHHQ600000");
    const std::string& up = Stock("SHHQ600001", {10, 11, 11, 11, 11});
    const std::string& oldDown = Stock("SHHQ600002", {10, 9, 9, 9, 9});
    const std::string& normal = Flat("SHHQ600003");
    struct SCase {
        const char* name;
        std::string holding;
        std::string target;
        int32_t rule;
        bool replaced;
    };
    // Only the day's limits and the rule decide these cases, not lack of money. With the rule off,
    // selling at 10 raises 9 990 and buys 900 shares at 11.011; selling at 9 raises 8 991 and buys
    // 800 at 10.01. With the rule on, a limit on either leg cancels the whole replacement, so the
    // holding is not sold on its own.
    const SCase cases[] = {
        {"target at upper limit, rule on", old, up, 1, false},
        {"target at upper limit, rule off", old, up, 0, true},
        {"holding at lower limit, rule on", oldDown, normal, 1, false},
        {"holding at lower limit, rule off", oldDown, normal, 0, true},
        {"no limit, rule on", old, normal, 1, true},
    };
    for (const SCase& c : cases) {
        MakeEngine(1);
        host::IGoodsInfo* holding = G(c.holding);
        host::IGoodsInfo* target = G(c.target);
        // The rule is changed on a copy, and MakeEngine resets the settings for each case, so no
        // case inherits the rule of the one before.
        SCalcSettings s = settings;
        s.condition.limitPriceRule = c.rule;
        engine->SetSettings(s);
        double cash = 0;
        CCalcEngine::HoldList out;
        engine->TradeToTargets(10000.0, dates[1], cash, {Holding(holding, 0, 1000, 10)},
                               {Target(target, 0)}, out);
        ASSERT_EQ(out.size(), 1u) << c.name;
        EXPECT_EQ(out[0].goods, c.replaced ? target : holding) << c.name;
    }
}

TEST_F(TradeTest, FreePositionAtALimitIsNeverBought)
{
    Stock("SHHQ600001", {10, 11, 11, 11, 11});
    Stock("SHHQ600002", {10, 9, 9, 9, 9});
    MakeEngine(2);
    host::IGoodsInfo* up = G("SHHQ600001");
    host::IGoodsInfo* down = G("SHHQ600002");
    double cash = 0;
    CCalcEngine::HoldList out;
    // Both directions block a purchase here: the stock down 10% is passed over just like the one
    // up 10%. On dates[2] the closes repeat, the change is zero, and the same call fills both
    // positions.
    engine->TradeToTargets(10000.0, dates[1], cash, {}, {Target(up, 0), Target(down, 1)}, out);
    EXPECT_TRUE(out.empty());
    engine->TradeToTargets(10000.0, dates[2], cash, {}, {Target(up, 0), Target(down, 1)}, out);
    EXPECT_EQ(out.size(), 2u); // the day after, both trade flat
}

TEST_F(TradeTest, StockDelistedTodayBecomesTheFallbackFund)
{
    market.Delist(Flat("SHHQ600000"), dates[2]);
    MakeEngine(1);
    host::IGoodsInfo* gone = G("SHHQ600000");
    const CCalcEngine::HoldList holdings = {Holding(gone, 0, 1000, 10)};
    double cash = 0;
    CCalcEngine::HoldList out;
    // The target list is empty, yet the stock stays: a holding that is no longer selected is sold
    // only when a new target can take its slot. Delisting is the exception, and it takes effect on
    // the delisting date itself, as the second call shows.
    engine->TradeToTargets(10000.0, dates[1], cash, holdings, {}, out);
    EXPECT_EQ(out[0].goods, gone); // not yet

    cash = 0;
    engine->TradeToTargets(10000.0, dates[2], cash, holdings, {}, out);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].goods, fund);
    EXPECT_EQ(out[0].state, kHoldReplaced);
    EXPECT_EQ(out[0].slot, 0);
    // 9 990 of proceeds buy 3 900 fund shares at 2.5025.
    EXPECT_EQ(out[0].shares, 3900);
    EXPECT_NEAR(cash, 9990.0 - 3900 * 2.5025, 0.01);
}

TEST_F(TradeTest, DelistedStockStaysWithoutTheFund)
{
    // The fixture's market contains the fund, so this test needs a market and an engine of its
    // own. With nothing to convert into, the delisted holding is kept and no proceeds are booked,
    // which leaves cash at 0.
    CEngineTestMarket bare;
    bare.Calendar(dates);
    bare.Stock("SHHQ600000", "gone", std::vector<float>(5, 10.0f)).Delist("SHHQ600000", dates[2]);
    CCalcEngine e(bare.Services());
    e.SetSettings(builders::BasicSettings(dates[0], 1));
    host::IGoodsInfo* gone = bare.Find("SHHQ600000");
    double cash = 0;
    CCalcEngine::HoldList out;
    e.TradeToTargets(10000.0, dates[2], cash, {Holding(gone, 0, 1000, 10)}, {}, out);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].goods, gone);
    EXPECT_EQ(cash, 0);
}

TEST_F(TradeTest, SettlementOfReplacementsAndTransfers)
{
    Flat("SHHQ600000", 10.0f);
    Flat("SHHQ600001", 20.0f);
    MakeEngine(2);
    host::IGoodsInfo* a = G("SHHQ600000");
    host::IGoodsInfo* b = G("SHHQ600001");
    // Slot 0 sold (1 000 at 10) and replaced by 400 of b at 20; slot 1 held
    // over with 100 more shares.
    CCalcEngine::HoldList old = {Holding(a, 0, 1000, 0), Holding(b, 1, 200, 0)};
    SHoldItem replaced = Holding(b, 0, 400, 20);
    replaced.state = kHoldReplaced;
    // Slot 1 has the same goods in both lists, so only the difference of 100 shares is bought and
    // charged. Slot 0 changes goods, so the old holding is sold in full and the new one bought in
    // full.
    SHoldItem topped = Holding(b, 1, 300, 20);
    const float f = 0.001f;
    const double sold = double(1000.0f * 10.0f * (1.0f - f));
    const double bought = double(400.0f * 20.0f * (1.0f + f)) + double(100.0f * 20.0f * (1.0f + f));
    struct SCase {
        double transfer, cash, fixedIncome;
        double expectCash, expectFixed;
    };
    const double avail = 100.0 + sold - bought; // 100 + 9 990 - 10 010 = 80
    // A positive transfer moves cash into fixed income and is capped at the cash left after
    // trading: asked for 500, only the 80 available moves. A negative one moves money back, so
    // -300 raises cash to 380 and lowers fixed income to 4 700.
    const SCase cases[] = {
        {0.0, 100.0, 5000.0, avail, 5000.0},
        {50.0, 100.0, 5000.0, avail - 50.0, 5050.0},
        {500.0, 100.0, 5000.0, 0.0, 5000.0 + avail}, // only what there is
        {-300.0, 100.0, 5000.0, avail + 300.0, 4700.0},
    };
    for (const SCase& c : cases) {
        CCalcEngine::HoldList h = old;
        // Listed with slot 1 first so that the slot check below proves SettleDay sorts the new
        // list in place.
        CCalcEngine::HoldList q = {topped, replaced};
        double cash = c.cash, fixedIncome = c.fixedIncome, equity = 0;
        // The budget of 7 000 must not show up anywhere: both positions were occupied before and
        // after, so none is released into cash and none is counted as empty in the equity.
        engine->SettleDay(dates[1], 7000.0, c.transfer, cash, fixedIncome, equity, h, q);
        EXPECT_NEAR(cash, c.expectCash, 1e-9) << c.transfer;
        EXPECT_NEAR(fixedIncome, c.expectFixed, 1e-9) << c.transfer;
        EXPECT_NEAR(equity, 700 * 20.0 + cash, 1e-9) << c.transfer;
        EXPECT_EQ(q[0].slot, 0); // sorted by slot
        // The old holdings went in with price 0, so 10.0 can only come from SettleDay writing the
        // day's close into them.
        EXPECT_FLOAT_EQ(h[0].price, 10.0f); // old holdings revalued
    }
}

TEST_F(TradeTest, EquityValueCountsEmptyPositionsAtTheBudget)
{
    Stock("SHHQ600000", {10, 11, kNoBar, 12, 12});
    market.NoBars("SHHQX", "x");
    MakeEngine(3);
    CCountedGoods seriesLess(*G("SHHQX"), false);
    // Two of the three positions are occupied, so one budget of 1 000 is added: 3 300 + 50 + 1 000
    // = 4 350. The holding without a series still occupies its position, but its 100 * 7 is not
    // part of the total.
    CCalcEngine::HoldList h = {Holding(G("SHHQ600000"), 0, 300, 0), Holding(&seriesLess, 1, 100, 7)};
    // Suspended on day 2: valued at the close the series places there (11).
    const double total = engine->CalcEquityValue(1000.0, 3, 50.0, dates[2], h);
    EXPECT_DOUBLE_EQ(total, 300 * 11.0 + 50.0 + 1000.0);
    EXPECT_FLOAT_EQ(h[0].price, 11.0f);
    EXPECT_DOUBLE_EQ(h[0].value, 3300.0);
    EXPECT_FLOAT_EQ(h[1].price, 7.0f); // no series: untouched
}

} // namespace
