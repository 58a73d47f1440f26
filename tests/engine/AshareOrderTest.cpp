// The A-share mode's order rules worked by hand: limit prices to the fen by
// board and status, orders at the limit refused, the shares a budget buys
// after the minimum commission and the board's lots, and what T+1 and odd
// lots let a holding sell.
#include "engine/AshareOrder.h"

#include <gtest/gtest.h>

namespace {

using namespace engine;

const Rulebook& Book()
{
    return Rulebook::Builtin();
}

TEST(AshareOrder, LimitPricesToTheFen)
{
    struct Case {
        EBoard board;
        int32_t date;
        EListingStatus status;
        double prev, up, down;
    };
    const Case cases[] = {
        {EBoard::shMain, 20240105, EListingStatus::normal, 10.00, 11.00, 9.00},
        {EBoard::shMain, 20240105, EListingStatus::normal, 9.99, 10.99, 8.99},
        {EBoard::szMain, 20240105, EListingStatus::st, 10.00, 10.50, 9.50},
        {EBoard::chinext, 20200824, EListingStatus::normal, 15.37, 18.44, 12.30},
        {EBoard::chinext, 20200821, EListingStatus::normal, 15.37, 16.91, 13.83},
        {EBoard::bse, 20220104, EListingStatus::normal, 7.77, 10.10, 5.44},
    };
    for (const Case& c : cases) {
        auto p = LimitPricesOf(Book(), c.date, c.board, c.status, c.prev);
        EXPECT_TRUE(p.upLimited && p.downLimited);
        EXPECT_DOUBLE_EQ(p.up, c.up) << BoardName(c.board) << " " << c.prev;
        EXPECT_DOUBLE_EQ(p.down, c.down) << BoardName(c.board) << " " << c.prev;
    }
    auto listing = LimitPricesOf(Book(), 20200824, EBoard::chinext, EListingStatus::ipoFirst, 20);
    EXPECT_FALSE(listing.upLimited || listing.downLimited);
    EXPECT_EQ(CheckLimit(listing, ESide::buy, 1000), ERefusal::none);

    auto p = LimitPricesOf(Book(), 20240105, EBoard::shMain, EListingStatus::normal, 10.00);
    EXPECT_EQ(CheckLimit(p, ESide::buy, 11.00), ERefusal::limitUp);
    EXPECT_EQ(CheckLimit(p, ESide::buy, 10.99), ERefusal::none);
    EXPECT_EQ(CheckLimit(p, ESide::sell, 11.00), ERefusal::none);
    EXPECT_EQ(CheckLimit(p, ESide::sell, 9.00), ERefusal::limitDown);
    EXPECT_EQ(CheckLimit(p, ESide::buy, 9.00), ERefusal::none);
    EXPECT_STREQ(RefusalText(ERefusal::limitUp), "涨停不买");
    EXPECT_STREQ(RefusalText(ERefusal::tPlusOne), "T+1 未到可卖日");
    EXPECT_STREQ(RefusalText(ERefusal::belowLot), "不足一手");
}

TEST(AshareOrder, SharesABudgetBuysAfterEveryFee)
{
    struct Case {
        EBoard board;
        int32_t date;
        double cash, price;
        int32_t shares;
    };
    const Case cases[] = {
        {EBoard::shMain, 20240105, 50000, 12.34, 4000},   // 49 360 + 12.34 + 0.49
        {EBoard::shMain, 20240105, 1005.00, 10, 0},       // 1 000 + 5 minimum + 0.01 transfer
        {EBoard::shMain, 20240105, 1005.01, 10, 100},
        {EBoard::star, 20240105, 10000, 50, 0},           // 199 shares are below STAR's 200
        {EBoard::star, 20240105, 10100, 50, 201},         // then steps of one share
        {EBoard::bse, 20240105, 1010, 10, 100},
        {EBoard::bse, 20240105, 1125, 10, 111},
        {EBoard::shMain, 20240105, 0, 10, 0},
        {EBoard::shMain, 20240105, 1e6, 0, 0},
    };
    for (const Case& c : cases) {
        const int32_t n = SharesFor(Book(), c.date, c.board, c.cash, c.price, {});
        EXPECT_EQ(n, c.shares) << BoardName(c.board) << " " << c.cash << " at " << c.price;
        if (n > 0) {
            auto fees = Book().FeesOf(c.date, c.board, ESide::buy, n, c.price, {});
            EXPECT_LE(n * c.price + fees.Total(), c.cash + 1e-9);
        }
    }
}

TEST(AshareOrder, WhatAHoldingMaySell)
{
    struct Case {
        EBoard board;
        int32_t held, boughtToday, wanted, sellable;
    };
    const Case cases[] = {
        {EBoard::shMain, 1250, 0, 1250, 1250}, // the whole holding, odd lot and all
        {EBoard::shMain, 1250, 0, 1000, 1000},
        {EBoard::shMain, 1250, 0, 1050, 1050}, // the odd 50 go with the lots
        {EBoard::shMain, 1250, 0, 1030, 1000},
        {EBoard::shMain, 1250, 0, 50, 50},
        {EBoard::shMain, 1250, 0, 30, 0},
        {EBoard::shMain, 1250, 1000, 1250, 250}, // T+1: today's 1 000 stay
        {EBoard::shMain, 1000, 1000, 1000, 0},
        {EBoard::star, 350, 0, 200, 200},
        {EBoard::star, 350, 0, 150, 0},          // below 200 unless it is all
        {EBoard::star, 150, 0, 150, 150},
        {EBoard::star, 350, 0, 999, 350},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SellableShares(Book(), 20240105, c.board, c.held, c.boughtToday, c.wanted), c.sellable)
            << BoardName(c.board) << " held " << c.held << " today " << c.boughtToday << " wanted "
            << c.wanted;
}

} // namespace
