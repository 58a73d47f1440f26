// Corporate actions on holdings, worked by hand: new shares on the ex-date
// to the shares held the day before, cash dividends on the pay date less the
// tax of each lot's holding period (sales from the oldest lots), rights
// issues taken up as far as the cash goes, and the ex-rights reference price
// an ex-date's price limits start from.
#include "engine/HoldingActions.h"
#include "tests/support/Builders.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

using engine::CHoldingActions;
using engine::EFillKind;
using engine::SFill;
using host::SCorporateActionItem;

class CGoods final : public host::IGoodsInfo {
public:
    explicit CGoods(const char* code) : m_code(code) {}
    const char* GetShortCode() override { return m_code.c_str() + 4; }
    const char* GetName() override { return "\xd5\xd0\xc9\xcc\xd2\xf8\xd0\xd0"; } // 招商银行 in GBK
    host::IKlineChain* GetDayKline(int32_t, int32_t) override { return nullptr; }
    host::IGoodsNameHistory* GetNameHistory() override { return nullptr; }
    void ReleaseNameHistory(host::IGoodsNameHistory*) override {}
    int32_t GetDelistDate() override { return host::kNotDelisted; }
    uint32_t GetKey() override { return 1; }
    const char* GetFullCode() override { return m_code.c_str(); }
    int32_t GetId() override { return 1; }

private:
    std::string m_code;
};

SCorporateActionItem Dividend(int32_t exDate, double cash, int32_t payDate = 0)
{
    SCorporateActionItem a;
    a.exDate = exDate;
    a.payDate = payDate;
    a.cashPerShare = cash;
    return a;
}

// A day-by-day account of one stock's holdings and the free cash.
class HoldingActionsTest : public ::testing::Test {
protected:
    void SetUp() override { Fresh(false, 1000.0); }
    // A new run: no lots, nothing held, this much free cash.
    void Fresh(bool takeUpRights, double freeCash)
    {
        actions.Reset(takeUpRights);
        fills.clear();
        holdings.clear();
        cash = freeCash;
    }

    // The start of day with these holdings settled at the previous close.
    void Day(int32_t day)
    {
        actions.StartDay(day, holdings, cash, fills, [this](host::IGoodsInfo* g) {
            auto found = byGoods.find(g);
            return found == byGoods.end() ? CHoldingActions::Actions{}
                                          : CHoldingActions::Actions(found->second);
        });
    }
    int32_t Shares() const
    {
        int32_t sum = 0;
        for (const SHoldItem& h : holdings)
            sum += h.goods == &stock ? h.shares : 0;
        return sum;
    }
    std::vector<SFill> FillsOf(EFillKind kind) const
    {
        std::vector<SFill> out;
        for (const SFill& f : fills)
            if (f.kind == kind)
                out.push_back(f);
        return out;
    }

    CGoods stock{"SHHQ600036"};
    std::map<host::IGoodsInfo*, std::vector<SCorporateActionItem>> byGoods;
    CHoldingActions actions;
    std::vector<SHoldItem> holdings;
    double cash = 1000.0;
    std::vector<SFill> fills;
};

TEST_F(HoldingActionsTest, BonusAndTransferSharesGoToTheSharesHeldTheDayBefore)
{
    struct SCase {
        const char* what;
        double bonus, transfer;
        int32_t held, expected;
        const char* note;
    };
    const SCase cases[] = {
        {"10送10", 1.0, 0, 1000, 2000, "10送10"},
        {"10送3转增5", 0.3, 0.5, 1010, 1010 + 808, "10送3转增5"},
        {"10转增2: a fraction of a share is not credited", 0, 0.2, 1234, 1234 + 246, "10转增2"},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        Fresh(false, 1000.0);
        SCorporateActionItem a;
        a.exDate = 20240105;
        a.bonusPerShare = c.bonus;
        a.transferPerShare = c.transfer;
        byGoods[&stock] = {a};
        Day(20240103); // nothing held yet
        holdings = {builders::Holding(&stock, 0, c.held)};
        Day(20240104); // bought on the 3rd
        EXPECT_EQ(Shares(), c.held);
        Day(20240105);
        EXPECT_EQ(Shares(), c.expected);
        ASSERT_EQ(fills.size(), 1u);
        EXPECT_EQ(fills[0].kind, EFillKind::bonusShares);
        EXPECT_EQ(fills[0].date, 20240105);
        EXPECT_EQ(fills[0].code, "SHHQ600036");
        EXPECT_EQ(fills[0].name, "招商银行");
        EXPECT_EQ(fills[0].shares, c.expected - c.held);
        EXPECT_EQ(fills[0].net, 0);
        EXPECT_EQ(fills[0].cashAfter, 1000.0);
        EXPECT_EQ(fills[0].note, c.note);
        EXPECT_EQ(cash, 1000.0);
        // Once only, and the new shares are the old shares' date.
        Day(20240108);
        EXPECT_EQ(Shares(), c.expected);
        EXPECT_EQ(fills.size(), 1u);
        const auto* lots = actions.LotsOf(&stock);
        ASSERT_NE(lots, nullptr);
        ASSERT_EQ(lots->size(), 1u);
        EXPECT_EQ(lots->front().date, 20240103);
        EXPECT_EQ(lots->front().shares, c.expected);
    }
}

// The tax rate of the period from the day the shares were bought to the day
// before the pay date (20 % up to a month, 10 % up to a year, none beyond
// from 2015-09-08), on the gross amount to the fen.
TEST_F(HoldingActionsTest, CashDividendLessTheTaxOfTheHoldingPeriod)
{
    struct SCase {
        const char* what;
        int32_t bought, exDate, payDate;
        double expectedTax; // 1000 shares x 0.35
    };
    const SCase cases[] = {
        {"within a month", 20240102, 20240110, 0, 70.00},
        {"exactly a month to the day before paying", 20240102, 20240202, 20240203, 70.00},
        {"a month and a day", 20240102, 20240202, 20240204, 35.00},
        {"within a year", 20240102, 20240610, 20240612, 35.00},
        {"beyond a year", 20240102, 20250610, 20250612, 0.00},
        {"2014: beyond a year still 5 %", 20120104, 20140610, 0, 17.50},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        Fresh(false, 1000.0);
        byGoods[&stock] = {Dividend(c.exDate, 0.35, c.payDate)};
        Day(c.bought);
        holdings = {builders::Holding(&stock, 0, 1000)};
        Day(c.bought + 1); // the lot is dated the day it was bought
        Day(c.exDate);
        const int32_t pay = c.payDate ? c.payDate : c.exDate;
        if (c.payDate) {
            EXPECT_TRUE(fills.empty()) << "nothing is paid before the pay date";
            Day(pay);
        }
        const std::vector<SFill> paid = FillsOf(EFillKind::dividend);
        ASSERT_EQ(paid.size(), 1u);
        EXPECT_EQ(paid[0].date, pay);
        EXPECT_EQ(paid[0].shares, 1000);
        EXPECT_EQ(paid[0].price, 0.35);
        EXPECT_NEAR(paid[0].net, 350.0 - c.expectedTax, 1e-9);
        EXPECT_NEAR(cash, 1000.0 + 350.0 - c.expectedTax, 1e-9);
        EXPECT_EQ(paid[0].cashAfter, cash);
    }
}

// Shares bought at different times are taxed each by its own period; a sale
// takes the oldest first, so what is left is the newer shares.
TEST_F(HoldingActionsTest, LotsAreSoldOldestFirstAndTaxedEachByItsPeriod)
{
    byGoods[&stock] = {Dividend(20240315, 1.0)};
    Day(20230103);
    holdings = {builders::Holding(&stock, 0, 600)};
    Day(20230104); // 600 bought on 2023-01-03: over a year by the pay date
    Day(20240301);
    holdings = {builders::Holding(&stock, 0, 1000)};
    Day(20240304); // 400 more on 2024-03-01: within a month
    Day(20240305);
    holdings = {builders::Holding(&stock, 0, 700)};
    Day(20240306); // 300 sold on the 5th: from the 600 old ones
    const auto* lots = actions.LotsOf(&stock);
    ASSERT_NE(lots, nullptr);
    ASSERT_EQ(lots->size(), 2u);
    EXPECT_EQ((*lots)[0].date, 20230103);
    EXPECT_EQ((*lots)[0].shares, 300);
    EXPECT_EQ((*lots)[1].date, 20240301);
    EXPECT_EQ((*lots)[1].shares, 400);

    Day(20240315);
    const std::vector<SFill> paid = FillsOf(EFillKind::dividend);
    ASSERT_EQ(paid.size(), 1u);
    // 300 tax-free, 400 at 20 %: 700 - 80.
    EXPECT_NEAR(paid[0].net, 620.0, 1e-9);
    EXPECT_EQ(paid[0].note, "10派10，税前700.00元，扣税80.00元");

    // Sold out: nothing is left to be paid on.
    holdings.clear();
    Day(20240318);
    EXPECT_EQ(actions.LotsOf(&stock), nullptr);
}

// The dividend belongs to the shares held on the record date: sold between
// the ex-date and the pay date it is still paid; bought after the ex-date it
// is not.
TEST_F(HoldingActionsTest, DividendFollowsTheRecordDateNotThePayDate)
{
    CGoods other{"SZHQ000001"};
    byGoods[&stock] = {Dividend(20240110, 0.5, 20240117)};
    byGoods[&other] = {Dividend(20240110, 0.5, 20240117)};
    Day(20240102);
    holdings = {builders::Holding(&stock, 0, 1000)};
    Day(20240103);
    Day(20240110); // ex-date: 1000 entitled
    holdings = {builders::Holding(&other, 0, 2000)};
    Day(20240111); // sold, and the other bought after its ex-date
    Day(20240117);
    const std::vector<SFill> paid = FillsOf(EFillKind::dividend);
    ASSERT_EQ(paid.size(), 1u);
    EXPECT_EQ(paid[0].code, "SHHQ600036");
    EXPECT_EQ(paid[0].shares, 1000);
    EXPECT_NEAR(paid[0].net, 400.0, 1e-9); // within a month: 20 %
}

// An ex-date the run does not simulate (a holiday in the data, a gap) is
// applied on the next simulated day, once; the first day applies nothing
// from before the run.
TEST_F(HoldingActionsTest, AnExDateBetweenSimulatedDaysIsAppliedOnTheNextOne)
{
    SCorporateActionItem bonus;
    bonus.exDate = 20240106; // a Saturday
    bonus.bonusPerShare = 0.5;
    byGoods[&stock] = {Dividend(20231229, 1.0), bonus};
    holdings = {builders::Holding(&stock, 0, 1000)};
    Day(20240102); // first day: the December dividend is not this run's
    EXPECT_TRUE(fills.empty());
    Day(20240105);
    EXPECT_EQ(Shares(), 1000);
    Day(20240108);
    EXPECT_EQ(Shares(), 1500);
    Day(20240109);
    EXPECT_EQ(Shares(), 1500);
    EXPECT_EQ(fills.size(), 1u);
}

// Rights are subscribed from the free cash, every share paid to the fen;
// short of cash as many as it pays for, the rest declined with the reason;
// with the setting off none.
TEST_F(HoldingActionsTest, RightsAreTakenUpAsFarAsTheCashGoes)
{
    struct SCase {
        const char* what;
        bool takeUp;
        double cash;
        int32_t taken;         // new shares
        double cashAfter;
        int64_t declined;      // 0: no refusal
        const char* reason;
    };
    // 1000 shares, 10配3 at 4.55: 300 offered, 1365.00 yuan.
    const SCase cases[] = {
        {"enough cash", true, 2000.0, 300, 635.0, 0, ""},
        {"exactly enough", true, 1365.0, 300, 0.0, 0, ""},
        {"short of cash", true, 1000.0, 219, 1000.0 - 996.45, 81, engine::kNoteRightsNoCash},
        {"not taken up", false, 2000.0, 0, 2000.0, 300, engine::kNoteRightsDeclined},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        Fresh(c.takeUp, c.cash);
        SCorporateActionItem a;
        a.exDate = 20240110;
        a.rightsPerShare = 0.3;
        a.rightsPrice = 4.55;
        byGoods[&stock] = {a};
        Day(20240102);
        holdings = {builders::Holding(&stock, 0, 1000)};
        Day(20240103);
        Day(20240110);
        EXPECT_EQ(Shares(), 1000 + c.taken);
        EXPECT_NEAR(cash, c.cashAfter, 1e-9);
        const std::vector<SFill> bought = FillsOf(EFillKind::buy);
        ASSERT_EQ(bought.size(), c.taken > 0 ? 1u : 0u);
        if (c.taken > 0) {
            EXPECT_EQ(bought[0].shares, c.taken);
            EXPECT_EQ(bought[0].price, 4.55);
            EXPECT_NEAR(bought[0].net, -(c.cash - c.cashAfter), 1e-9);
            EXPECT_EQ(bought[0].note, engine::kNoteRightsTaken);
        }
        const std::vector<SFill> refused = FillsOf(EFillKind::refused);
        ASSERT_EQ(refused.size(), c.declined > 0 ? 1u : 0u);
        if (c.declined > 0) {
            EXPECT_EQ(refused[0].shares, c.declined);
            EXPECT_EQ(refused[0].note, c.reason);
        }
        // The subscribed shares are a lot of their own, dated the ex-date.
        if (c.taken > 0) {
            const auto* lots = actions.LotsOf(&stock);
            ASSERT_NE(lots, nullptr);
            EXPECT_EQ(lots->back().date, 20240110);
            EXPECT_EQ(lots->back().shares, c.taken);
        }
    }
}

// The reference price of an ex-date, worked examples of the exchanges'
// formula, and the previous close an ex-date's limits start from (to the fen).
TEST(ExRightsReference, TheExchangesFormulaAndThePreviousCloseOfAnExDate)
{
    struct SCase {
        const char* what;
        SCorporateActionItem action;
        double prevClose;
        double expected; // to the fen
    };
    auto make = [](double cash, double bonus, double transfer, double rights, double price) {
        SCorporateActionItem a;
        a.exDate = 20240110;
        a.cashPerShare = cash;
        a.bonusPerShare = bonus;
        a.transferPerShare = transfer;
        a.rightsPerShare = rights;
        a.rightsPrice = price;
        return a;
    };
    const SCase cases[] = {
        {"cash 0.25", make(0.25, 0, 0, 0, 0), 10.00, 9.75},
        {"10送10", make(0, 1, 0, 0, 0), 10.01, 5.01}, // 5.005 up
        {"10配3 at 6.00", make(0, 0, 0, 0.3, 6.0), 18.00, 15.23},
        {"10派4送1配2 at 5.50", make(0.4, 0.1, 0, 0.2, 5.5), 20.35, 16.19},
        {"10送3转增2派2", make(0.2, 0.3, 0.2, 0, 0), 12.00, 7.87},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_NEAR(engine::RoundToFen(engine::ExRightsReferencePrice(c.action, c.prevClose)),
                    c.expected, 1e-9);
        const SCorporateActionItem one[] = {c.action};
        EXPECT_NEAR(engine::ReferencePrevClose(one, 20240109, 20240110, c.prevClose), c.expected, 1e-9);
        // Not this day's action: the close as it is.
        EXPECT_EQ(engine::ReferencePrevClose(one, 20240110, 20240111, c.prevClose), c.prevClose);
        EXPECT_EQ(engine::ReferencePrevClose(one, 20240105, 20240109, c.prevClose), c.prevClose);
    }
    // A stock suspended over two ex-dates: both, one after the other.
    const SCorporateActionItem two[] = {make(0.5, 0, 0, 0, 0), [&] {
                                            auto a = make(0, 1, 0, 0, 0);
                                            a.exDate = 20240115;
                                            return a;
                                        }()};
    EXPECT_NEAR(engine::ReferencePrevClose(two, 20240105, 20240116, 10.50), 5.00, 1e-9);
    // A cash dividend above the close (bad data) leaves the close.
    const SCorporateActionItem bad[] = {make(12.0, 0, 0, 0, 0)};
    EXPECT_EQ(engine::ReferencePrevClose(bad, 20240109, 20240110, 10.0), 10.0);
}

} // namespace
