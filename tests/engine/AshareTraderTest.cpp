// The A-share mode's account: orders booked to the fen with the rulebook's
// fees on their dates, the limits against the order's price, the boards'
// lots, T+1, and the fill log with every order and refusal.
#include "engine/AshareTrader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using engine::CAshareTrader;
using engine::EBoard;
using engine::EFillKind;
using engine::SFill;
using engine::SQuote;

SQuote Quote(int32_t date, const char* code, EBoard board, double price, double prevClose)
{
    SQuote q;
    q.date = date;
    q.code = code;
    q.name = "股票";
    q.board = board;
    q.price = price;
    q.prevClose = prevClose;
    return q;
}

const engine::SCommission kUsual{0.00025, 5.0};

// A sale of 1 000 shares of a Shanghai main-board stock at 10.00 (turnover
// 10 000 yuan) on the days the stamp duty and transfer fee changed. The
// commission is its minimum, 5.00; before 2015-08-01 the transfer fee is
// 0.3‰ of the face value (1 000 yuan): 0.30.
struct SSaleCase {
    int32_t date;
    double stamp, transfer, net;
};

TEST(AshareTrader, SaleFeesToTheFenOnEachChange)
{
    const SSaleCase cases[] = {
        {20080423, 30.00, 0.30, 9964.70}, // 3‰ both sides
        {20080424, 10.00, 0.30, 9984.70}, // 1‰ both sides
        {20080919, 10.00, 0.30, 9984.70}, // 1‰ seller only
        {20150731, 10.00, 0.30, 9984.70}, // last day on face value
        {20150803, 10.00, 0.20, 9984.80}, // 0.02‰ of turnover
        {20220428, 10.00, 0.20, 9984.80},
        {20220429, 10.00, 0.10, 9984.90}, // 0.01‰
        {20230825, 10.00, 0.10, 9984.90},
        {20230828, 5.00, 0.10, 9989.90},  // 0.5‰ seller only
    };
    for (const SSaleCase& c : cases) {
        std::vector<SFill> fills;
        CAshareTrader trader(engine::Rulebook::Builtin(), kUsual, fills);
        trader.BeginDay(c.date);
        const SQuote q = Quote(c.date, "SHHQ600000", EBoard::shMain, 10.00, 10.00);
        ASSERT_EQ(trader.Sell(q, 1000, 1000), 1000) << c.date;
        ASSERT_EQ(fills.size(), 1u);
        EXPECT_EQ(fills[0].kind, EFillKind::sell);
        EXPECT_DOUBLE_EQ(fills[0].commission, 5.00) << c.date;
        EXPECT_DOUBLE_EQ(fills[0].stampDuty, c.stamp) << c.date;
        EXPECT_DOUBLE_EQ(fills[0].transferFee, c.transfer) << c.date;
        EXPECT_DOUBLE_EQ(fills[0].net, c.net) << c.date;
        EXPECT_DOUBLE_EQ(trader.Cash(), c.net) << c.date;
        EXPECT_DOUBLE_EQ(fills[0].cashAfter, c.net) << c.date;
    }
}

TEST(AshareTrader, BuyCostsTurnoverAndFeesAndNeverMoreThanTheCash)
{
    std::vector<SFill> fills;
    CAshareTrader trader(engine::Rulebook::Builtin(), kUsual, fills);
    trader.Credit(50000.00);
    const int32_t day = 20240102;
    trader.BeginDay(day);
    // 12.34 a share: 4 000 shares cost 49 360.00 + commission 12.34 +
    // transfer fee 0.49 = 49 372.83; no stamp duty on a buy since 2008-09-19.
    const SQuote q = Quote(day, "SHHQ600000", EBoard::shMain, 12.34, 12.30);
    EXPECT_EQ(trader.SharesFor(q, trader.Cash()), 4000);
    EXPECT_EQ(trader.Buy(q, 4000), 4000);
    EXPECT_DOUBLE_EQ(fills.back().commission, 12.34);
    EXPECT_DOUBLE_EQ(fills.back().stampDuty, 0.00);
    EXPECT_DOUBLE_EQ(fills.back().transferFee, 0.49);
    EXPECT_DOUBLE_EQ(trader.Cash(), 627.17);
    // An order larger than the cash buys what the cash reaches: 600 shares
    // cost 7 404 + 5 + 0.07, too much; none at all here.
    EXPECT_EQ(trader.Buy(q, 600), 0);
    EXPECT_EQ(fills.back().kind, EFillKind::refused);
    EXPECT_EQ(fills.back().note, "资金不足");
    EXPECT_DOUBLE_EQ(trader.Cash(), 627.17);
    EXPECT_DOUBLE_EQ(trader.FeesTotal(), 12.83);
}

// Lots by board: the least a buy may be, and what a request of `want` buys.
struct SLotCase {
    const char* code;
    EBoard board;
    int32_t want, bought;
};

TEST(AshareTrader, LotsByBoard)
{
    const SLotCase cases[] = {
        {"SHHQ600000", EBoard::shMain, 150, 100}, // whole lots of 100
        {"SHHQ600000", EBoard::shMain, 99, 0},    // 不足一手
        {"SHHQ688001", EBoard::star, 199, 0},     // STAR: at least 200
        {"SHHQ688001", EBoard::star, 200, 200},
        {"SHHQ688001", EBoard::star, 237, 237},   // then steps of one
        {"BJHQ830799", EBoard::bse, 99, 0},       // BSE: at least 100
        {"BJHQ830799", EBoard::bse, 101, 101},
    };
    for (const SLotCase& c : cases) {
        std::vector<SFill> fills;
        CAshareTrader trader(engine::Rulebook::Builtin(), kUsual, fills);
        trader.Credit(1e6);
        trader.BeginDay(20240102);
        const SQuote q = Quote(20240102, c.code, c.board, 10.00, 10.00);
        EXPECT_EQ(trader.Buy(q, c.want), c.bought) << c.code << " " << c.want;
        if (c.bought == 0) {
            EXPECT_EQ(fills.back().note, "不足一手") << c.code;
        }
    }
}

TEST(AshareTrader, OddLotsGoOnlyWithTheWholeHoldingOnTheMainBoard)
{
    std::vector<SFill> fills;
    CAshareTrader trader(engine::Rulebook::Builtin(), kUsual, fills);
    trader.BeginDay(20240103);
    const SQuote q = Quote(20240103, "SHHQ600000", EBoard::shMain, 10.00, 10.00);
    EXPECT_EQ(trader.Sell(q, 250, 150), 150); // 100 and the odd 50 at once
    EXPECT_EQ(trader.Sell(q, 250, 120), 100); // cut to the lot
    EXPECT_EQ(trader.Sell(q, 50, 50), 50);    // the whole holding
}

// Limits against the order's price, by board and date: a buy at the upper
// limit and a sale at the lower one are refused. Previous close 10.00.
struct SLimitCase {
    const char* what;
    int32_t date;
    const char* code;
    EBoard board;
    engine::EListingStatus status;
    double price;
    bool buys, sells;
};

TEST(AshareTrader, LimitsByBoardStatusAndDate)
{
    using engine::EListingStatus;
    const SLimitCase cases[] = {
        {"main board at +10 %", 20240102, "SHHQ600000", EBoard::shMain, EListingStatus::normal, 11.00, false, true},
        {"main board below +10 %", 20240102, "SHHQ600000", EBoard::shMain, EListingStatus::normal, 10.99, true, true},
        {"main board at -10 %", 20240102, "SHHQ600000", EBoard::shMain, EListingStatus::normal, 9.00, true, false},
        {"ST at +5 %", 20240102, "SHHQ600000", EBoard::shMain, EListingStatus::st, 10.50, false, true},
        {"ChiNext +15 % before 2020-08-24", 20200821, "SZHQ300750", EBoard::chinext, EListingStatus::normal, 11.50, false, true},
        {"ChiNext -15 % before 2020-08-24", 20200821, "SZHQ300750", EBoard::chinext, EListingStatus::normal, 8.50, true, false},
        {"ChiNext +15 % from 2020-08-24", 20200824, "SZHQ300750", EBoard::chinext, EListingStatus::normal, 11.50, true, true},
        {"ChiNext -15 % from 2020-08-24", 20200824, "SZHQ300750", EBoard::chinext, EListingStatus::normal, 8.50, true, true},
        {"ChiNext at +20 %", 20200824, "SZHQ300750", EBoard::chinext, EListingStatus::normal, 12.00, false, true},
        {"STAR at +20 %", 20240102, "SHHQ688001", EBoard::star, EListingStatus::normal, 12.00, false, true},
        {"BSE +25 %", 20240102, "BJHQ830799", EBoard::bse, EListingStatus::normal, 12.50, true, true},
    };
    for (const SLimitCase& c : cases) {
        std::vector<SFill> fills;
        CAshareTrader trader(engine::Rulebook::Builtin(), kUsual, fills);
        SQuote q = Quote(c.date, c.code, c.board, c.price, 10.00);
        q.status = c.status;
        EXPECT_EQ(trader.BuyLimit(q) == engine::ERefusal::none, c.buys) << c.what;
        EXPECT_EQ(trader.SellLimit(q) == engine::ERefusal::none, c.sells) << c.what;
    }
}

TEST(AshareTrader, SharesBoughtTodaySellTomorrow)
{
    std::vector<SFill> fills;
    CAshareTrader trader(engine::Rulebook::Builtin(), kUsual, fills);
    trader.Credit(100000.00);
    trader.BeginDay(20240102);
    SQuote q = Quote(20240102, "SHHQ600000", EBoard::shMain, 10.00, 10.00);
    ASSERT_EQ(trader.Buy(q, 1000), 1000);
    EXPECT_EQ(trader.Sell(q, 1000, 500), 0);
    EXPECT_EQ(fills.back().kind, EFillKind::refused);
    EXPECT_EQ(fills.back().note, "T+1 未到可卖日");
    // Held from before plus bought today: only the older shares go.
    EXPECT_EQ(trader.Sell(q, 1500, 1500), 500);
    trader.BeginDay(20240103);
    q.date = 20240103;
    EXPECT_EQ(trader.Sell(q, 1000, 1000), 1000);
}

TEST(AshareTrader, RefusalsAreLoggedWithTheCashUnchanged)
{
    std::vector<SFill> fills;
    CAshareTrader trader(engine::Rulebook::Builtin(), kUsual, fills);
    trader.Credit(100000.00);
    trader.BeginDay(20240102);
    const SQuote up = Quote(20240102, "SHHQ600000", EBoard::shMain, 11.00, 10.00);
    EXPECT_EQ(trader.Buy(up, 1000), 0);
    const SQuote down = Quote(20240102, "SHHQ600000", EBoard::shMain, 9.00, 10.00);
    EXPECT_EQ(trader.Sell(down, 1000, 1000), 0);
    ASSERT_EQ(fills.size(), 2u);
    EXPECT_EQ(fills[0].note, "涨停不买");
    EXPECT_EQ(fills[1].note, "跌停不卖");
    for (const SFill& f : fills) {
        EXPECT_EQ(f.kind, EFillKind::refused);
        EXPECT_DOUBLE_EQ(f.cashAfter, 100000.00);
        EXPECT_DOUBLE_EQ(f.net, 0.0);
    }
    EXPECT_DOUBLE_EQ(trader.FeesTotal(), 0.0);
}

} // namespace

namespace {

TEST(FillLog, TextReadsBackToTheSameFills)
{
    std::vector<SFill> fills;
    CAshareTrader trader(engine::Rulebook::Builtin(), kUsual, fills);
    trader.BeginDay(20240102);
    trader.Move(20240102, 50000.00, "新开仓位的预算");
    SQuote q = Quote(20240102, "SHHQ600000", EBoard::shMain, 12.34, 12.30);
    trader.Buy(q, 4000);
    q.price = 13.60; // beyond the limit of 13.53
    trader.Buy(q, 100);
    std::vector<SFill> back;
    std::string error;
    ASSERT_TRUE(engine::ParseFillLogText(engine::FillLogText(fills), back, error)) << error;
    ASSERT_EQ(back.size(), fills.size());
    for (std::size_t i = 0; i < fills.size(); ++i) {
        EXPECT_EQ(back[i].kind, fills[i].kind) << i;
        EXPECT_EQ(back[i].code, fills[i].code.empty() ? "" : "600000") << i;
        EXPECT_EQ(back[i].shares, fills[i].shares) << i;
        EXPECT_DOUBLE_EQ(back[i].net, fills[i].net) << i;
        EXPECT_DOUBLE_EQ(back[i].cashAfter, fills[i].cashAfter) << i;
        EXPECT_EQ(back[i].note, fills[i].note) << i;
    }
    EXPECT_FALSE(engine::ParseFillLogText("header\n20240102,600000,x,证券买入,1\n", back, error));
    EXPECT_EQ(error, "line 2: a fill needs 13 fields");
}

} // namespace
