// CSV import: the documented sample imports with every layout, GBK files
// read like UTF-8 ones, and each kind of broken file or row fails the whole
// import with its file, line and reason while the store stays as it was.
#include "common/CivilDate.h"
#include "common/Text.h"
#include "terminal/import/CsvImporter.h"
#include "terminal/import/CsvReader.h"
#include "terminal/import/ImportCommand.h"
#include "terminal/store/MarketStore.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <fstream>
#include <sstream>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace terminal;

namespace {

std::string ReadFile(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

class ImportTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_dir = m_temp.Path();
        m_csv = m_dir / "csv";
        fs::copy(fs::path(VELTRUM_SOURCE_DIR) / "examples" / "csv", m_csv);
    }

    void Write(const std::string& file, const std::string& text)
    {
        std::ofstream(m_csv / file, std::ios::binary) << text;
    }
    void Append(const std::string& file, const std::string& text)
    {
        std::ofstream(m_csv / file, std::ios::binary | std::ios::app) << text;
    }

    testsupport::CTempFolder m_temp{"veltrum-import"};
    fs::path m_dir;
    fs::path m_csv;
};

TEST_F(ImportTest, SampleImportsWithEveryLayout)
{
    std::string error;
    auto m = CCsvImporter::Import(m_csv, error);
    ASSERT_TRUE(m) << error;
    ASSERT_EQ(m->goods.size(), 6u);
    EXPECT_EQ(m->goods[0]->fullCode(), "SHHQ000001");
    EXPECT_EQ(m->goods[0]->name, "上证指数");
    EXPECT_EQ(m->goods[0]->kind, EGoodsKind::Index);
    EXPECT_EQ(m->Find("SHHQ510050")->kind, EGoodsKind::Fund);
    EXPECT_EQ(m->Find("BR01B00001")->kind, EGoodsKind::BoardIndex);

    const SGoods* pf = m->Find("SHHQ600000");
    ASSERT_NE(pf, nullptr);
    EXPECT_EQ(pf->delistDate, 99991231);
    EXPECT_EQ(pf->bars.dates,
              (std::vector<int32_t>{20150105, 20150106, 20150107, 20150109, 20150112}));
    EXPECT_FLOAT_EQ(pf->bars.close[1], 16.00f);
    EXPECT_FLOAT_EQ(pf->bars.volume[0], 4983244.0f);
    ASSERT_EQ(pf->reports.size(), 2u);
    EXPECT_EQ(pf->reports[1].publishDate, 20150316);
    EXPECT_EQ(pf->reports[1].periodDate, 20141231);
    EXPECT_FLOAT_EQ(pf->reports[1].values[8], 2.52f);  // 每股收益
    EXPECT_FLOAT_EQ(pf->reports[1].values[4], 123181000000.0f); // by its Chinese name
    EXPECT_FLOAT_EQ(pf->reports[1].values[2], 0.0f);   // no column: 0

    const SGoods* hg = m->Find("SHHQ600001");
    ASSERT_NE(hg, nullptr);
    EXPECT_EQ(hg->name, "*ST邯钢");
    EXPECT_EQ(hg->delistDate, 20150109);
    ASSERT_EQ(hg->nameHistory.size(), 2u);
    EXPECT_EQ(hg->nameHistory[0].date, 20141231);
    EXPECT_EQ(hg->nameHistory[0].name, "ST邯钢");
    EXPECT_EQ(hg->nameHistory[1].date, 20140430);
    EXPECT_TRUE(m->Find("SZHQ000002")->nameHistory.empty());

    ASSERT_EQ(m->boards.size(), 3u);
    EXPECT_EQ(m->boards[0].name, "沪深A股");
    EXPECT_EQ(m->boards[0].groupPath, std::vector<std::string>{"内地股市"});
    EXPECT_EQ(m->boards[0].goodsCodes,
              (std::vector<std::string>{"SHHQ600000", "SHHQ600001", "SZHQ000002"}));
    const auto& history = m->boardHistory.at(1);
    ASSERT_EQ(history.size(), 2u);
    EXPECT_EQ(history[0].lastDate, 99991231);
    EXPECT_EQ(history[1].lastDate, 20141212);
    EXPECT_EQ(history[1].code, "SHHQ600001");
}

TEST_F(ImportTest, GbkFilesAndQuotedFieldsReadLikeUtf8)
{
    const std::string goods = ReadFile(m_csv / "goods.csv");
    Write("goods.csv", common::Utf8ToGbk(goods));
    Write("boards.csv", common::Utf8ToGbk("group,board,ts_code\r\n\"内地股市\",\"沪深\"\"A\"\"股\",600000.SH\r\n"));
    std::string error;
    auto m = CCsvImporter::Import(m_csv, error);
    ASSERT_TRUE(m) << error;
    EXPECT_EQ(m->Find("SHHQ600000")->name, "浦江银行");
    ASSERT_EQ(m->boards.size(), 1u);
    EXPECT_EQ(m->boards[0].name, "沪深\"A\"股");
}

TEST_F(ImportTest, WithoutAKindColumnTheCodeDecides)
{
    Write("goods.csv", "ts_code,name\n000001.SH,上证指数\n510050.SH,50ETF\n600000.SH,浦江银行\n"
                       "000001.SZ,平安银行\n399001.SZ,深证成指\n159915.SZ,创业板ETF\n"
                       "B00001.BR,上证50\n600001.SH,*ST邯钢\n000002.SZ,万年地产\n");
    std::string error;
    auto m = CCsvImporter::Import(m_csv, error);
    ASSERT_TRUE(m) << error;
    const std::pair<const char*, EGoodsKind> cases[] = {
        {"SHHQ000001", EGoodsKind::Index}, {"SHHQ510050", EGoodsKind::Fund},
        {"SHHQ600000", EGoodsKind::Stock}, {"SZHQ000001", EGoodsKind::Stock},
        {"SZHQ399001", EGoodsKind::Index}, {"SZHQ159915", EGoodsKind::Fund},
        {"BR01B00001", EGoodsKind::BoardIndex},
    };
    for (const auto& [code, kind] : cases) {
        ASSERT_NE(m->Find(code), nullptr) << code;
        EXPECT_EQ(m->Find(code)->kind, kind) << code;
    }
}

// Many rows with multi-line quoted fields, in both encodings, and a last
// quoted field without a final line feed.
TEST_F(ImportTest, ManyRowsWithQuotedLinesLoseNothing)
{
    constexpr int kRows = 3000;
    for (const bool gbk : {false, true}) {
        std::string text = "ts_code,trade_date,open,high,low,close,vol,amount,备注\n";
        for (int i = 0; i < kRows; ++i) {
            const int32_t date = common::CivilFromDays(common::DaysFromCivil(19000101) + i);
            text += "600000.SH," + std::to_string(date) + ",1.5,2.5,1.25," +
                    std::to_string(i % 1000) + ".5,100,150,\"第" + std::to_string(i) +
                    "行\n说明 \"\"引号\"\"\"\n";
        }
        text.pop_back(); // no line feed after the last record
        Write("daily.csv", gbk ? common::Utf8ToGbk(text) : text);
        Write("goods.csv", "ts_code,name\n600000.SH,浦江银行\n");
        for (const char* f : {"namechange.csv", "reports.csv", "boards.csv", "board_history.csv"})
            fs::remove(m_csv / f);
        std::string error;
        auto m = CCsvImporter::Import(m_csv, error);
        ASSERT_TRUE(m) << (gbk ? "GBK: " : "UTF-8: ") << error;
        const SGoods* g = m->Find("SHHQ600000");
        ASSERT_EQ(g->bars.size(), std::size_t(kRows)) << gbk;
        for (int i = 0; i < kRows; i += 997) {
            EXPECT_EQ(g->bars.dates[std::size_t(i)], common::CivilFromDays(common::DaysFromCivil(19000101) + i));
            EXPECT_FLOAT_EQ(g->bars.close[std::size_t(i)], float(i % 1000) + 0.5f);
        }
    }
    Append("daily.csv", "\n600000.SH,99990101,1,1,1,1,1,1,\"open");
    std::string error;
    EXPECT_EQ(CCsvImporter::Import(m_csv, error), nullptr);
    EXPECT_NE(error.find(":" + std::to_string(2 * kRows + 2) + ": a quoted field is not closed"),
              std::string::npos) << error;
}

TEST_F(ImportTest, DailyFolderAddsFiles)
{
    fs::create_directories(m_csv / "daily");
    std::ofstream(m_csv / "daily" / "2015-01-13.csv")
        << "trade_date,ts_code,close,open,high,low,vol,amount\n20150113,600000.SH,15.30,15.2,15.4,15.1,100,1530\n";
    std::string error;
    auto m = CCsvImporter::Import(m_csv, error);
    ASSERT_TRUE(m) << error;
    const SGoods* g = m->Find("SHHQ600000");
    EXPECT_EQ(g->bars.dates.back(), 20150113);
    EXPECT_FLOAT_EQ(g->bars.close.back(), 15.30f);
    EXPECT_FLOAT_EQ(g->bars.open.back(), 15.2f);
}

TEST_F(ImportTest, BrokenFilesFailWithFileLineAndReason)
{
    struct SCase {
        const char* file;
        std::string text;
        bool append;
        const char* expected;
    };
    const SCase cases[] = {
        {"daily.csv", "600000.SH,20150113,1,2,0.5,1.5,1,x,1\n", true, "daily.csv:36: vol \"x\" is not a number"},
        {"daily.csv", "600000.SH,20150230,1,2,0.5,1.5,1,1,1\n", true, "daily.csv:36: trade_date"},
        {"daily.csv", "600999.SH,20150113,1,2,0.5,1.5,1,1,1\n", true, "daily.csv:36: goods 600999.SH is not in goods.csv"},
        {"daily.csv", "600000.SH,20150105,1,2,0.5,1.5,1,1,1\n", true, "daily.csv:36: a second bar of SHHQ600000 on 20150105"},
        {"daily.csv", "600001.SH,20150112,1,2,0.5,1.5,1,1,1\n", true, "daily.csv:36: bar of SHHQ600001 after its delisting date"},
        {"daily.csv", "600000.SH,20150113,1,2,0.5\n", true, "daily.csv:36: expected 9 fields, found 5"},
        {"daily.csv", "600000.SH,20150113,1,0.5,2,1.5,1,1,1\n", true, "daily.csv:36: high is below low"},
        {"daily.csv", "ts_code,trade_date,open,high,low,close,vol\n", false, "daily.csv:1: missing column \"amount\""},
        {"daily.csv", "\"600000.SH,20150113\n", true, "daily.csv:36: a quoted field is not closed"},
        {"goods.csv", "600000.SH,重复,stock,,\n", true, "goods.csv:8: goods 600000.SH is listed twice"},
        {"goods.csv", "600002.XX,甲,stock,,\n", true, "goods.csv:8: \"600002.XX\" is not a goods code"},
        {"goods.csv", "600002.SH,甲,bond,,\n", true, "goods.csv:8: unknown kind"},
        {"goods.csv", "", false, "goods.csv: the file is empty"},
        {"namechange.csv", "600000.SH,旧名,20150101,20141231,,\n", true, "namechange.csv:5: end_date is before start_date"},
        {"reports.csv", "600000.SH,20150101,20150331,1,1,1,1,1,1,1,1,1\n", true, "reports.csv:7: ann_date is before the end of the report period"},
        {"reports.csv", "600000.SH,20150420,20150331,1,1,abc,1,1,1,1,1,1\n", true, "reports.csv:7: 每股收益 \"abc\" is not a number"},
        {"boards.csv", "内地股市,沪深A股,688999.SH\n", true, "boards.csv:8: goods 688999.SH is not in goods.csv"},
        {"board_history.csv", "BR01X00001,600000.SH,20150105,\n", true, "board_history.csv:4: \"BR01X00001\" is not an index-board code"},
        {"board_history.csv", "BR01B00001,600000.SH,20150105,20150101\n", true, "board_history.csv:4: out_date is before in_date"},
        {"daily.csv", "\xff\xfe\xff\n", true, "daily.csv: the text is neither UTF-8 nor GBK"},
        // Magnitudes that would overflow a run.
        {"daily.csv", "600000.SH,20150113,1,3.3e38,0.5,1.5,1,1,1\n", true, "daily.csv:36: high \"3.3e38\" is outside 0..10000000"},
        {"daily.csv", "600000.SH,20150113,-1,2,0.5,1.5,1,1,1\n", true, "daily.csv:36: open \"-1\" is outside 0..10000000"},
        {"daily.csv", "600000.SH,20150113,1,2,0.5,1.5,1,-5,1\n", true, "daily.csv:36: vol \"-5\" is outside 0..1e18"},
        // Names go into the holdings report's comma-separated rows as they are.
        {"goods.csv", "600002.SH,\"甲,乙\",stock,,\n", true, "goods.csv:8: the name of goods 600002.SH has a comma"},
        {"goods.csv", "600002.SH,\"甲\n乙\",stock,,\n", true, "goods.csv:8: the name of goods 600002.SH has a comma or a line break"},
        {"namechange.csv", "600000.SH,\"旧,名\",20140101,20141231,,\n", true, "namechange.csv:5: the name has a comma"},
        // A leading quote opens a quoted field for Pool.csv's readers; a NUL
        // cuts the name; what GBK cannot hold would become '?'.
        {"goods.csv", "600002.SH,\"\"\"甲\",stock,,\n", true, "goods.csv:8: the name of goods 600002.SH has a comma or a line break (or a quote"},
        {"goods.csv", std::string("600002.SH,甲\0乙,stock,,\n", sizeof "600002.SH,甲\0乙,stock,,\n" - 1), true, "goods.csv:8: the name of goods 600002.SH has a comma"},
        {"goods.csv", "600002.SH,甲😀,stock,,\n", true, "goods.csv:8: the name of goods 600002.SH has characters GBK cannot hold"},
        // A magnitude beyond single precision is out of range, not "no number".
        {"daily.csv", "600000.SH,20150113,1,1e39,0.5,1.5,1,1,1\n", true, "daily.csv:36: high \"1e39\" is outside 0..10000000"},
        // A huge field is shown cut, with its size.
        {"daily.csv", "600000.SH,20150113,1,2,0.5,1.5,1," + std::string(100000, 'x') + ",1\n", true, "…(100000 bytes)\" is not a number"},
        // A market with no bar at all.
        {"daily.csv", "ts_code,trade_date,open,high,low,close,vol,amount\n", false, "the daily files hold no bar"},
        // A file with CR line ends is one long line to a reader of LF.
        {"goods.csv", "ts_code,name,kind\r600000.SH,浦江银行,stock\r000001.SH,上证指数,index\r", false,
         "goods.csv:1: a line ends in a carriage return alone"},
        {"daily.csv", "600000.SH,20150113,1,2,0.5,1.5,1,1,1\r600000.SH,20150114,1,2,0.5,1.5,1,1,1\n", true,
         "daily.csv:36: a line ends in a carriage return alone"},
    };
    for (const SCase& c : cases) {
        fs::remove_all(m_csv);
        fs::copy(fs::path(VELTRUM_SOURCE_DIR) / "examples" / "csv", m_csv);
        if (c.append)
            Append(c.file, c.text);
        else
            Write(c.file, c.text);
        std::string error;
        EXPECT_EQ(CCsvImporter::Import(m_csv, error), nullptr) << c.expected;
        EXPECT_NE(error.find(c.expected), std::string::npos)
            << "expected: " << c.expected << "\n     got: " << error;
    }
}

// A close above the day's high is kept (the source may round) but told,
// with the line of the first such bar.
TEST_F(ImportTest, BarsOutsideTheirRangeAreKeptAndTold)
{
    Append("daily.csv", "600000.SH,20150113,1,2,0.5,2.5,1,1,1\n");
    std::vector<std::string> lines;
    std::string error;
    auto m = CCsvImporter::Import(m_csv, error, [&](const std::string& line) { lines.push_back(line); });
    ASSERT_TRUE(m) << error;
    const auto warning = std::find_if(lines.begin(), lines.end(), [](const std::string& l) {
        return l.starts_with("warning: 1 bar(s) with open or close outside low..high");
    });
    ASSERT_NE(warning, lines.end());
    EXPECT_NE(warning->find("daily.csv:36: close lies outside"), std::string::npos) << *warning;
}

// Rows that are questionable but need not stop an import are kept and told
// once per file, naming the first one's line.
TEST_F(ImportTest, QuestionableRowsAreKeptAndToldWithTheirLine)
{
    struct SCase {
        const char* file;
        const char* row;
        const char* told;
    };
    const SCase cases[] = {
        {"namechange.csv", "600001.SH,邯钢,20140101,20140201,,\n",
         "name period(s) overlapping an earlier one of the same goods, kept as they are; the "
         "first: "},
        {"reports.csv", "600000.SH,20150316,20141231,1,1,1,1,1,1,1,1,1\n",
         "report row(s) repeating the goods, ann_date and end_date"},
        {"board_history.csv", "BR01B00007,600000.SH,20040102,\n",
         "constituent period(s) of a board goods.csv does not list"},
    };
    for (const SCase& c : cases) {
        fs::remove_all(m_csv);
        fs::copy(fs::path(VELTRUM_SOURCE_DIR) / "examples" / "csv", m_csv);
        Append(c.file, c.row);
        std::string said, error;
        auto m = CCsvImporter::Import(m_csv, error, [&](const std::string& line) { said += line + "\n"; });
        ASSERT_TRUE(m) << c.file << ": " << error;
        EXPECT_NE(said.find(std::string("warning: 1 ") + c.told), std::string::npos) << said;
        EXPECT_NE(said.find(c.file), std::string::npos) << said;
    }
}

// A goods list that is a folder is no empty file.
TEST_F(ImportTest, CorporateActionsByEitherHeader)
{
    Write("actions.csv", "ts_code,ex_date,pay_date,cash_div_tax,stk_bo_rate,stk_co_rate\n"
                         "600000.SH,20150109,20150112,0.5,0.3,0.2\n"
                         "600000.SH,20150106,,0.1,,\n");
    std::string error;
    auto m = CCsvImporter::Import(m_csv, error);
    ASSERT_TRUE(m) << error;
    const auto& a = m->Find("SHHQ600000")->actions;
    ASSERT_EQ(a.size(), 2u); // sorted by ex-date
    EXPECT_EQ(a[0].exDate, 20150106);
    EXPECT_EQ(a[0].payDate, 0);
    EXPECT_EQ(a[0].cashPerShare, 0.1);
    EXPECT_EQ(a[1].payDate, 20150112);
    EXPECT_EQ(a[1].bonusPerShare, 0.3);
    EXPECT_EQ(a[1].transferPerShare, 0.2);

    Write("actions.csv", "证券代码,除权除息日,每股配股,配股价\nSHHQ600000,20150107,0.3,8.5\n");
    m = CCsvImporter::Import(m_csv, error);
    ASSERT_TRUE(m) << error;
    EXPECT_EQ(m->Find("SHHQ600000")->actions.at(0).rightsPrice, 8.5);
}

TEST_F(ImportTest, InconsistentCorporateActionsAreRefusedWithTheirLine)
{
    struct Case {
        const char* rows;
        const char* expected;
    };
    const Case cases[] = {
        {"600000.SH,20150107,,0.5,,\n600000.SH,20150107,,,0.5,\n",
         "actions.csv:3: SHHQ600000: 除权除息日必须逐条递增"},
        {"600000.SH,20150107,,-0.5,,\n", "actions.csv:2: SHHQ600000: 每股派息"},
        {"600000.SH,20150107,,,,\n", "actions.csv:2: SHHQ600000: 这一行既无派息"},
        {"600000.SH,20150107,20150106,0.5,,\n", "actions.csv:2: SHHQ600000: 派息日不能早于"},
        {"600000.SH,20150107,,20,,\n", "actions.csv:2: SHHQ600000: 每股派息不低于除权前一日的收盘价"},
        {"600000.SH,2015-13-07,,0.5,,\n", "actions.csv:2: ex_date \"2015-13-07\" is not a date"},
        {"600000.SH,20150107,,abc,,\n", "actions.csv:2: cash_div_tax \"abc\" is not a number"},
        {"600999.SH,20150107,,0.5,,\n", "actions.csv:2:"},
    };
    for (const Case& c : cases) {
        Write("actions.csv", std::string("ts_code,ex_date,pay_date,cash_div_tax,stk_bo_rate,"
                                         "stk_co_rate\n") + c.rows);
        std::string error;
        EXPECT_EQ(CCsvImporter::Import(m_csv, error), nullptr) << c.rows;
        EXPECT_NE(error.find(c.expected), std::string::npos) << error;
    }
}

TEST_F(ImportTest, AFolderInPlaceOfAFileIsNamedAsSuch)
{
    fs::remove(m_csv / CCsvImporter::kGoodsFile);
    fs::create_directory(m_csv / CCsvImporter::kGoodsFile);
    std::string error;
    EXPECT_EQ(CCsvImporter::Import(m_csv, error), nullptr);
    EXPECT_NE(error.find("goods.csv: is a folder, not a CSV file"), std::string::npos) << error;
}

TEST_F(ImportTest, FailedImportLeavesTheStoreUnchanged)
{
    const fs::path store = m_dir / "market.db";
    std::ostringstream out, err;
    ASSERT_EQ(RunImportCommand({m_csv.string(), "--out", store.string()}, m_dir, out, err), 0)
        << err.str();
    const std::string before = ReadFile(store);
    CMarket loaded;
    std::string error;
    ASSERT_TRUE(CMarketStore::Load(store, loaded, error)) << error;
    EXPECT_EQ(loaded.goods.size(), 6u);

    Append("reports.csv", "000002.SZ,20150420,20150331,1,1,1,1,1,1,1,1,1,1\n");
    std::ostringstream out2, err2;
    // Refused input: exit 2.
    EXPECT_EQ(RunImportCommand({m_csv.string(), "--out", store.string()}, m_dir, out2, err2), 2);
    EXPECT_NE(err2.str().find("reports.csv:7"), std::string::npos) << err2.str();
    EXPECT_EQ(ReadFile(store), before);

    std::ostringstream out3, err3;
    EXPECT_EQ(RunImportCommand({}, m_dir, out3, err3), 2);
    EXPECT_EQ(RunImportCommand({(m_dir / "nothing").string()}, m_dir, out3, err3), 1);
    EXPECT_NE(err3.str().find("not a folder"), std::string::npos) << err3.str();
}

// Records come out the same whatever the read pieces, down to a byte: the
// pieces are cut at line ends, also inside quoted fields.
TEST_F(ImportTest, RecordsDoNotDependOnThePieceSize)
{
    const std::string text = "a,b,c\r\n1,\"x\ny\",\"q\"\"\"\r\n\n2,,\"\"\n3,\"中\n文\",末";
    const std::vector<std::vector<std::string>> expected = {
        {"1", "x\ny", "q\""}, {"2", "", ""}, {"3", "中\n文", "末"}};
    const std::vector<int> lines = {2, 5, 6};
    for (const bool gbk : {false, true}) {
        Write("t.csv", gbk ? common::Utf8ToGbk(text) : text);
        for (std::size_t piece : {std::size_t(1), std::size_t(2), std::size_t(3), std::size_t(5),
                                  std::size_t(8), std::size_t(13), CCsvReader::kDefaultPiece}) {
            CCsvReader reader(piece);
            std::string error;
            ASSERT_TRUE(reader.Open(m_csv / "t.csv", error)) << error;
            EXPECT_EQ(reader.Column("C"), 2);
            std::vector<std::vector<std::string>> rows;
            std::vector<int> at;
            std::vector<std::string> row;
            while (reader.Next(row, error)) {
                rows.push_back(row);
                at.push_back(reader.Line());
            }
            EXPECT_TRUE(error.empty()) << error;
            EXPECT_EQ(rows, expected) << "piece " << piece << (gbk ? " GBK" : " UTF-8");
            EXPECT_EQ(at, lines) << "piece " << piece;
        }
    }
}

TEST(CsvCodeTest, ExportCodesBecomeFullCodes)
{
    const std::pair<const char*, const char*> cases[] = {
        {"600000.SH", "SHHQ600000"}, {"000001.sz", "SZHQ000001"}, {"B00012.BR", "BR01B00012"},
        {"SHHQ510050", "SHHQ510050"}, {"60000.SH", ""},          {"600000.HK", ""},
        {"600000", ""},              {"SHHQ60000'", ""},
    };
    for (const auto& [code, full] : cases)
        EXPECT_EQ(CCsvImporter::FullCode(code), full) << code;
}

} // namespace
