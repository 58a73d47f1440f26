// The dated A-share rulebook against cases worked by hand from the rules'
// public texts: a sale's fees to the fen across the 2007, 2008, 2015, 2022
// and 2023 changes, the boards' price limits before and after their reforms,
// lot sizes, the dividend tax by holding period, boards from codes, and a
// table that refuses malformed rows with their line.
#include "engine/Rulebook.h"

#include <gtest/gtest.h>

extern const char* const kAshareRulebookCsv;

namespace {

using engine::BoardOfCode;
using engine::EBoard;
using engine::EListingStatus;
using engine::ESide;
using engine::Rulebook;

const Rulebook& Book()
{
    return Rulebook::Builtin();
}

TEST(Rulebook, TheBuiltInTableParsesAndCitesEveryRow)
{
    std::string error;
    auto parsed = Rulebook::Parse(kAshareRulebookCsv, error);
    ASSERT_TRUE(parsed) << error;
    EXPECT_EQ(parsed->Rows().size(), Book().Rows().size());
    EXPECT_GT(Book().Rows().size(), 50u);
    for (const auto& row : Book().Rows())
        EXPECT_FALSE(row.source.empty()) << "line " << row.line;
}

TEST(Rulebook, ASalesFeesToTheFenAcrossTheChanges)
{
    // 1000 shares at 12.35 yuan: 12 350 yuan; commission 2.5 bp, at least 5.
    struct Case {
        int32_t date;
        const char* code;
        ESide side;
        double commission, stamp, transfer;
    };
    const Case cases[] = {
        {20070601, "SHHQ600000", ESide::sell, 5.00, 37.05, 0.30}, // 3‰ both sides; 0.3‰ of face
        {20070601, "SHHQ600000", ESide::buy, 5.00, 37.05, 0.30},
        {20080430, "SHHQ600000", ESide::sell, 5.00, 12.35, 0.30}, // 1‰ both sides from 04-24
        {20080430, "SHHQ600000", ESide::buy, 5.00, 12.35, 0.30},
        {20081006, "SHHQ600000", ESide::sell, 5.00, 12.35, 0.30}, // seller only from 09-19
        {20081006, "SHHQ600000", ESide::buy, 5.00, 0.00, 0.30},
        {20150731, "SZHQ000001", ESide::sell, 5.00, 12.35, 0.31}, // Shenzhen 0.0255‰ of turnover
        {20150803, "SHHQ600000", ESide::sell, 5.00, 12.35, 0.25}, // 0.02‰ of turnover from 08-01
        {20150803, "SZHQ000001", ESide::sell, 5.00, 12.35, 0.25},
        {20220429, "SHHQ600000", ESide::sell, 5.00, 12.35, 0.12}, // 0.01‰ from 2022-04-29
        {20230825, "SHHQ600000", ESide::sell, 5.00, 12.35, 0.12},
        {20230828, "SHHQ600000", ESide::sell, 5.00, 6.18, 0.12},  // 0.5‰ from 2023-08-28, half up
        {20230828, "SHHQ600000", ESide::buy, 5.00, 0.00, 0.12},
    };
    for (const Case& c : cases) {
        auto fees = Book().FeesOf(c.date, BoardOfCode(c.code), c.side, 1000, 12.35, {});
        SCOPED_TRACE(testing::Message() << c.date << " " << c.code << (c.side == ESide::buy ? " buy" : " sell"));
        EXPECT_DOUBLE_EQ(fees.commission, c.commission);
        EXPECT_DOUBLE_EQ(fees.stampDuty, c.stamp);
        EXPECT_DOUBLE_EQ(fees.transferFee, c.transfer);
    }
    // Above the minimum the commission is the rate's: 1 235 000 × 2.5 bp.
    auto big = Book().FeesOf(20240105, EBoard::shMain, ESide::buy, 100000, 12.35, {});
    EXPECT_DOUBLE_EQ(big.commission, 308.75);
    auto own = Book().FeesOf(20240105, EBoard::shMain, ESide::buy, 1000, 12.35, {0.0003, 0.0});
    EXPECT_DOUBLE_EQ(own.commission, 3.71); // 3.705, half up
}

TEST(Rulebook, PriceLimitsByBoardStatusAndDate)
{
    struct Case {
        const char* code;
        int32_t date;
        EListingStatus status;
        bool limited;
        double fraction;
    };
    const Case cases[] = {
        {"SHHQ600000", 20160104, EListingStatus::normal, true, 0.10},
        {"SZHQ000001", 20160104, EListingStatus::st, true, 0.05},
        {"SHHQ600000", 20160104, EListingStatus::ipoEarly, true, 0.10}, // before 2023: the board's
        {"SHHQ603000", 20230410, EListingStatus::ipoFirst, false, 0},   // main board registration
        {"SHHQ603000", 20230414, EListingStatus::ipoEarly, false, 0},
        {"SZHQ300750", 20200821, EListingStatus::normal, true, 0.10},   // ChiNext before its reform
        {"SZHQ300750", 20200821, EListingStatus::st, true, 0.05},
        {"SZHQ300750", 20200824, EListingStatus::normal, true, 0.20},   // and after it
        {"SZHQ300750", 20200824, EListingStatus::st, true, 0.20},
        {"SZHQ301001", 20200824, EListingStatus::ipoFirst, false, 0},
        {"SHHQ688001", 20190722, EListingStatus::ipoFirst, false, 0},   // STAR
        {"SHHQ688001", 20190805, EListingStatus::normal, true, 0.20},
        {"BJHQ830799", 20211115, EListingStatus::normal, true, 0.30},   // Beijing
        {"BJHQ830799", 20211115, EListingStatus::ipoFirst, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.code << " " << c.date << " status " << int(c.status));
        for (auto limit : {Book().LimitUp(c.date, BoardOfCode(c.code), c.status),
                           Book().LimitDown(c.date, BoardOfCode(c.code), c.status)}) {
            EXPECT_EQ(limit.limited, c.limited);
            EXPECT_DOUBLE_EQ(limit.fraction, c.fraction);
        }
    }
    // A ChiNext stock moving 15 %: inside the limit after the reform only.
    auto before = Book().LimitUp(20200821, EBoard::chinext, EListingStatus::normal);
    auto after = Book().LimitUp(20200824, EBoard::chinext, EListingStatus::normal);
    EXPECT_LT(before.fraction, 0.15);
    EXPECT_GT(after.fraction, 0.15);
}

TEST(Rulebook, LotSizes)
{
    struct Case {
        EBoard board;
        int32_t date;
        int32_t minimum, step;
    };
    for (Case c : {Case{EBoard::shMain, 20200101, 100, 100}, Case{EBoard::chinext, 20210101, 100, 100},
                   Case{EBoard::star, 20190722, 200, 1}, Case{EBoard::bse, 20211115, 100, 1},
                   Case{EBoard::unknown, 20100101, 100, 100}}) {
        auto lots = Book().Lots(c.date, c.board);
        EXPECT_EQ(lots.minimum, c.minimum) << engine::BoardName(c.board);
        EXPECT_EQ(lots.step, c.step) << engine::BoardName(c.board);
    }
}

TEST(Rulebook, DividendTaxByHoldingPeriod)
{
    struct Case {
        int32_t bought, paid;
        double rate;
    };
    const Case cases[] = {
        {20160104, 20160201, 0.20}, // held to 01-31: within a month
        {20160104, 20160205, 0.20}, // to 02-04: one month exactly
        {20160104, 20160206, 0.10}, // to 02-05: over a month
        {20160104, 20170105, 0.10}, // to 2017-01-04: one year exactly
        {20160104, 20170106, 0.00}, // over a year: exempt from 2015-09-08
        {20120104, 20140601, 0.05}, // over a year between 2013 and 2015-09-07
        {20140501, 20140520, 0.20},
        {20080104, 20100601, 0.10}, // one rate from 2005-06-13 to 2012
        {20000104, 20040601, 0.20},
        {20160131, 20160301, 0.20}, // a month from 01-31 ends on 02-29
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(Book().DividendTaxRate(c.paid, c.bought), c.rate) << c.bought << " " << c.paid;
}

TEST(Rulebook, BoardsFromCodes)
{
    struct Case {
        const char* code;
        EBoard board;
    };
    for (Case c : {Case{"SHHQ600000", EBoard::shMain}, Case{"SHHQ605001", EBoard::shMain},
                   Case{"SHHQ688981", EBoard::star}, Case{"SZHQ000001", EBoard::szMain},
                   Case{"SZHQ002594", EBoard::szMain}, Case{"SZHQ300750", EBoard::chinext},
                   Case{"SZHQ301001", EBoard::chinext}, Case{"BJHQ830799", EBoard::bse},
                   Case{"BJHQ920001", EBoard::bse}, Case{"SHHQ000001", EBoard::unknown},
                   Case{"SZHQ399001", EBoard::unknown}, Case{"SHHQ510050", EBoard::unknown},
                   Case{"600000", EBoard::unknown}, Case{"SHHQ60000A", EBoard::unknown}})
        EXPECT_EQ(BoardOfCode(c.code), c.board) << c.code;
}

TEST(Rulebook, MalformedTablesAreRefusedWithTheirLine)
{
    const std::string head = "# a comment\nrule,from,to,board,status,value,source\n";
    struct Case {
        std::string row;
        const char* message;
    };
    const Case cases[] = {
        {"limit_up,20200101,,sh_main,normal,0.10", "line 3: a row needs 7 fields"},
        {"limit_sideways,20200101,,sh_main,normal,0.10,x", "line 3: unknown rule \"limit_sideways\""},
        {"limit_up,20201301,,sh_main,normal,0.10,x", "line 3: bad from-date \"20201301\""},
        {"limit_up,20200101,20190101,sh_main,normal,0.10,x", "line 3: the period ends before it starts"},
        {"limit_up,20200101,,nasdaq,normal,0.10,x", "line 3: unknown board \"nasdaq\""},
        {"limit_up,20200101,,sh_main,halted,0.10,x", "line 3: unknown status \"halted\""},
        {"limit_up,20200101,,sh_main,normal,1.5,x", "line 3: bad value \"1.5\" for limit_up"},
        {"lot_min,20200101,,sh_main,*,none,x", "line 3: bad value \"none\" for lot_min"},
        {"lot_min,20200101,,sh_main,*,2.5,x", "line 3: bad value \"2.5\" for lot_min"},
        {"stamp_duty_buy,20200101,,*,*,0.001/face,x", "line 3: bad value \"0.001/face\" for stamp_duty_buy"},
        {"limit_up,20200101,,sh_main,normal,0.10,", "line 3: every rule needs its source"},
        {"limit_up,20200101,,sh_main,normal,0.10,x\nlimit_up,20201231,,sh_main,normal,0.20,y",
         "line 4: overlaps line 3"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(Rulebook::Parse(head + c.row + "\n", error)) << c.row;
        EXPECT_EQ(error, c.message) << c.row;
    }
    std::string error;
    EXPECT_FALSE(Rulebook::Parse("limit_up,20200101,,sh_main,normal,0.10,x\n", error));
    EXPECT_EQ(error, "line 1: the header must be rule,from,to,board,status,value,source");
    auto ok = Rulebook::Parse(head + "limit_up,20200101,20201230,sh_main,normal,0.10,a, with a comma\n"
                                     "limit_up,20201231,,sh_main,normal,0.20,b\n", error);
    ASSERT_TRUE(ok) << error;
    EXPECT_EQ(ok->Rows()[0].source, "a, with a comma");
    EXPECT_DOUBLE_EQ(ok->LimitUp(20201231, EBoard::shMain, EListingStatus::normal).fraction, 0.20);
}

} // namespace
