// Reading broker statements: the usual headers in UTF-8 with a byte-order
// mark and in GBK, a mapping file for another layout, the spreadsheet forms
// of codes and numbers, and a table of rows refused with their line.
#include "terminal/replay/Statement.h"

#include "common/Text.h"
#include "engine/FillLog.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace terminal::replay;

namespace {

class StatementTest : public ::testing::Test {
protected:
    fs::path Write(const std::string& name, const std::string& bytes) { return m_dir.Write(name, bytes); }

    testsupport::CTempFolder m_dir{"statement"};
};

const char* kHeader = "成交日期,成交时间,证券代码,证券名称,操作,成交数量,成交均价,成交金额,佣金,印花税,"
                      "过户费,其他杂费,发生金额,资金余额,合同编号,备注\n";

TEST_F(StatementTest, TheUsualExportReadsInEitherEncoding)
{
    const std::string body =
        std::string(kHeader) +
        "20230901,09:30:00,,,银行转证券,0,0,0,0,0,0,0,100000.00,100000.00,,\n"
        "20230901,10:01:02,=\"600000\",浦发银行,证券买入,1000,12.350,12350.00,5.00,0.00,0.12,0,"
        "-12355.12,87644.88,A123,\n"
        "2023-09-05,14:00:00,000001,平安银行,证券卖出,-500,11.00,5500.00,5.00,2.75,0.06,0.00,"
        "\"5,492.19\",93137.07,A124,\n"
        "20230910,,600000,浦发银行,红利入账,0,0,0,0,0,0,0,410.00,93547.07,,\n"
        "20230911,,600000,浦发银行,红股入账,300,0,0,0,0,0,0,0,93547.07,,\n";
    for (const auto& [name, bytes] :
         {std::pair{"utf8.csv", "\xEF\xBB\xBF" + body}, std::pair{"gbk.csv", common::Utf8ToGbk(body)}}) {
        std::string error;
        auto s = ReadStatement(Write(name, bytes), nullptr, error);
        ASSERT_TRUE(s) << name << ": " << error;
        ASSERT_EQ(s->rows.size(), 5u) << name;
        const auto& r = s->rows;
        EXPECT_EQ(r[0].op, EStatementOp::deposit);
        EXPECT_EQ(r[0].net, 100000.0);
        EXPECT_EQ(r[1].op, EStatementOp::buy);
        EXPECT_EQ(r[1].code, "SHHQ600000");
        EXPECT_EQ(r[1].name, "浦发银行") << name;
        EXPECT_EQ(r[1].shares, 1000);
        EXPECT_EQ(r[1].transferFee, 0.12);
        EXPECT_EQ(r[1].line, 3);
        EXPECT_EQ(r[2].op, EStatementOp::sell);
        EXPECT_EQ(r[2].date, 20230905);
        EXPECT_EQ(r[2].code, "SZHQ000001");
        EXPECT_EQ(r[2].shares, 500); // signed quantity of the sale taken as it is meant
        EXPECT_EQ(r[2].net, 5492.19);
        EXPECT_EQ(*r[2].balance, 93137.07);
        EXPECT_EQ(r[3].op, EStatementOp::dividend);
        EXPECT_EQ(r[4].op, EStatementOp::bonusShares);
        EXPECT_EQ(r[4].shares, 300);
    }
}

TEST_F(StatementTest, AMappingFileReadsAnotherLayout)
{
    fs::path csv = Write("other.csv", "Date,Action,Symbol,Exchange,Qty,Px,Commission\n"
                                      "20230901,IN,,,0,0,0\n"
                                      "20230902,BOT,600519,SH,100,1800,5\n");
    fs::path map = Write("map.json", R"({"columns": {"Date": "date", "Action": "operation",
        "Symbol": "code", "Exchange": "market", "Qty": "shares", "Px": "price",
        "Commission": "commission"},
        "operations": {"IN": "deposit", "BOT": "buy"}})");
    std::string error;
    auto mapping = ReadMapping(map, error);
    ASSERT_TRUE(mapping) << error;
    auto s = ReadStatement(csv, &*mapping, error);
    ASSERT_TRUE(s) << error;
    ASSERT_EQ(s->rows.size(), 2u);
    EXPECT_EQ(s->rows[1].code, "SHHQ600519");
    EXPECT_EQ(s->rows[1].amount, 180000.0);   // shares × price when not given
    EXPECT_EQ(s->rows[1].net, -180005.0);     // and the money it took

    for (const auto& [text, expected] :
         {std::pair{R"({"columns": {"Date": "when"}})", "映射到未知的字段 \"when\""},
          std::pair{R"({"operations": {"X": "short"}})", "映射到未知的操作 \"short\""},
          std::pair{R"([1, 2])", "不是有效的 JSON 对象"},
          std::pair{R"({"columns": {"Date": 3}})", "的值必须是文字"}}) {
        EXPECT_FALSE(ReadMapping(Write("bad.json", text), error));
        EXPECT_NE(error.find(expected), std::string::npos) << error;
    }
}

TEST_F(StatementTest, RowsThatCannotBePlacedAreRefusedWithTheirLine)
{
    struct Case {
        const char* row;
        const char* expected;
    };
    const Case cases[] = {
        {"20230901,,600000,浦发银行,融券卖出,100,10,1000,5,1,0,0,994,0,,",
         ":2: 未知的业务“融券卖出”"},
        {"20230931,,600000,浦发银行,证券买入,100,10,1000,5,0,0,0,-1005,0,,",
         ":2: 成交日期“20230931”不是日期"},
        {"20230901,,60000,浦发银行,证券买入,100,10,1000,5,0,0,0,-1005,0,,",
         ":2: 买入需要六位证券代码，这一行是“60000”"},
        {"20230901,,600000,浦发银行,证券买入,0,10,0,5,0,0,0,-5,0,,", ":2: 买入的成交数量必须大于 0"},
        {"20230901,,600000,浦发银行,证券买入,10.5,10,105,5,0,0,0,-110,0,,",
         ":2: 成交数量“10.5”不是整数"},
        {"20230901,,600000,浦发银行,证券买入,100,abc,1000,5,0,0,0,-1005,0,,", ":2: price“abc”不是数字"},
        {"20230901,,600000,浦发银行,证券买入,100,10,1000,5,0,0,0,1005,0,,",
         ":2: 买入的发生金额方向不对（应为负数）"},
        {"20230901,,,,银行转证券,0,0,0,0,0,0,0,-100,0,,", ":2: 银行转证券的发生金额方向不对（应为正数）"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(ReadStatement(Write("s.csv", std::string(kHeader) + c.row + "\n"), nullptr, error))
            << c.row;
        EXPECT_NE(error.find(c.expected), std::string::npos) << error;
    }
    std::string error;
    EXPECT_FALSE(ReadStatement(Write("s.csv", std::string(kHeader) +
                                                  "20230905,,,,银行转证券,0,0,0,0,0,0,0,100,0,,\n"
                                                  "20230901,,,,银行转证券,0,0,0,0,0,0,0,100,0,,\n"),
                               nullptr, error));
    EXPECT_NE(error.find(":3: 日期早于上一行"), std::string::npos) << error;
    EXPECT_FALSE(ReadStatement(Write("s.csv", "日期,证券代码\n20230901,600000\n"), nullptr, error));
    EXPECT_NE(error.find(":1: 找不到“操作”列"), std::string::npos) << error;
}

// A run's fill log is a statement: the replay reads back every fill as it
// was written and passes over the refused orders.
TEST_F(StatementTest, AFillLogReadsBackAsAStatement)
{
    using engine::EFillKind;
    const std::vector<engine::SFill> fills = {
        {20230901, "SHHQ600000", "浦发银行", EFillKind::buy, 1000, 12.35, 5, 0, 0.12, -12355.12, 87644.88, ""},
        {20230904, "SZHQ300750", "宁德时代", EFillKind::refused, 0, 0, 0, 0, 0, 0, 87644.88, "涨停不买"},
        {20230905, "SHHQ600000", "浦发银行", EFillKind::sell, 500, 13.1, 5, 3.28, 0.07, 6541.65, 94186.53, ""},
        {20230906, "SHHQ600000", "浦发银行", EFillKind::dividend, 0, 0, 0, 0, 0, 125.5, 94312.03, ""},
        {20230907, "SHHQ600000", "浦发银行", EFillKind::bonusShares, 150, 0, 0, 0, 0, 0, 94312.03, ""},
    };
    const std::string text = engine::FillLogText(fills);
    std::string error;
    auto s = ReadStatement(Write("fills.csv", text), nullptr, error);
    ASSERT_TRUE(s) << error;
    ASSERT_EQ(s->rows.size(), 4u);
    EXPECT_EQ(s->rows[0].op, EStatementOp::buy);
    EXPECT_EQ(s->rows[0].code, "SHHQ600000");
    EXPECT_EQ(s->rows[0].amount, 12350);
    EXPECT_EQ(s->rows[0].net, -12355.12);
    EXPECT_EQ(s->rows[1].op, EStatementOp::sell);
    EXPECT_EQ(s->rows[1].stampDuty, 3.28);
    EXPECT_EQ(*s->rows[1].balance, 94186.53);
    EXPECT_EQ(s->rows[2].op, EStatementOp::dividend);
    EXPECT_EQ(s->rows[2].net, 125.5);
    EXPECT_EQ(s->rows[3].op, EStatementOp::bonusShares);
    EXPECT_EQ(s->rows[3].shares, 150);
    EXPECT_NE(text.find("未成交,0,0.000,0.00,0.00,0.00,0.00,0.00,87644.88,涨停不买"), std::string::npos) << text;
}

TEST(StatementCodes, ExchangeFromTheMarketColumnOrTheCode)
{
    struct Case {
        const char* code;
        const char* market;
        const char* full;
    };
    for (Case c : {Case{"600000", "", "SHHQ600000"}, Case{"510050", "", "SHHQ510050"},
                   Case{"000001", "", "SZHQ000001"}, Case{"300750", "", "SZHQ300750"},
                   Case{"159915", "", "SZHQ159915"}, Case{"830799", "", "BJHQ830799"},
                   Case{"000001", "上海A股", "SHHQ000001"}, Case{"600000", "深A", "SZHQ600000"},
                   Case{"12345", "", ""}, Case{"60000X", "", ""}, Case{"700001", "", ""}})
        EXPECT_EQ(FullCodeOf(c.code, c.market), c.full) << c.code << " " << c.market;
}

} // namespace
