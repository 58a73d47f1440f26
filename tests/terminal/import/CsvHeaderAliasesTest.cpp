// Export layouts: the sample folder rewritten as common exports write it
// (Chinese headers, GBK, "sh000001" codes, codes beside an exchange column,
// slashed dates, a mapping file for the user's own headers) imports to the
// same market; the code and date forms case by case; `import --name`.
#include "common/Text.h"
#include "terminal/import/CsvHeaderAliases.h"
#include "terminal/import/CsvImporter.h"
#include "terminal/import/ImportCommand.h"
#include "terminal/store/MarketStore.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace terminal;

namespace {

std::vector<std::string> Lines(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        if (!line.empty())
            lines.push_back(line);
    return lines;
}

std::vector<std::string> Split(const std::string& line)
{
    std::vector<std::string> fields;
    std::stringstream in(line);
    for (std::string field; std::getline(in, field, ',');)
        fields.push_back(field);
    if (!line.empty() && line.back() == ',')
        fields.emplace_back();
    return fields;
}

std::string Join(const std::vector<std::string>& fields)
{
    std::string out;
    for (std::size_t i = 0; i < fields.size(); ++i)
        out += (i ? "," : "") + fields[i];
    return out;
}

// "600000.SH" -> "sh600000"; "20150105" -> "2015/01/05".
std::string PrefixCode(const std::string& code)
{
    std::string exchange = code.substr(7);
    for (char& c : exchange)
        c = char(c - 'A' + 'a');
    return exchange + code.substr(0, 6);
}
std::string Slashed(const std::string& date)
{
    return date.empty() ? date : date.substr(0, 4) + "/" + date.substr(4, 2) + "/" + date.substr(6);
}

class CsvHeaderAliasesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_dir = m_temp.Path();
        m_sample = fs::path(VELTRUM_SOURCE_DIR) / "examples" / "csv";
        m_csv = m_dir / "csv";
        fs::copy(m_sample, m_csv);
    }

    void Write(const std::string& file, const std::string& text, bool gbk = false)
    {
        std::ofstream(m_csv / file, std::ios::binary) << (gbk ? common::Utf8ToGbk(text) : text);
    }

    // The sample's daily bars as a Chinese export writes them, in GBK.
    void WriteChineseDaily()
    {
        const auto lines = Lines(m_sample / "daily.csv");
        std::string text = "代码,日期,开盘,最高,最低,收盘,昨收,成交量,成交额\n";
        for (std::size_t i = 1; i < lines.size(); ++i) {
            auto f = Split(lines[i]);
            if (f[0].substr(7) != "BR") // index boards keep their export code
                f[0] = PrefixCode(f[0]);
            f[1] = Slashed(f[1]);
            text += Join(f) + "\n";
        }
        Write("daily.csv", text, true);
    }
    // The sample's goods list with short codes beside an exchange column.
    void WriteGoodsWithExchange()
    {
        const auto lines = Lines(m_sample / "goods.csv");
        std::string text = "证券代码,交易所,名称,类型,上市日期,退市日期\n";
        for (std::size_t i = 1; i < lines.size(); ++i) {
            auto f = Split(lines[i]);
            const std::string suffix = f[0].substr(7);
            // Index boards keep their export code: no exchange lists them.
            const std::string code = suffix == "BR" ? f[0] : f[0].substr(0, 6);
            const std::string exchange = suffix == "SH" ? "上交所" : suffix == "SZ" ? "SZSE" : "";
            text += code + "," + exchange + "," + f[1] + "," + f[2] + "," + f[3] + "," +
                    Slashed(f[4]) + "\n";
        }
        Write("goods.csv", text);
    }

    std::unique_ptr<CMarket> Import(const fs::path& folder)
    {
        std::string error;
        auto market = CCsvImporter::Import(folder, error);
        EXPECT_TRUE(market) << error;
        return market;
    }

    static void ExpectSameMarket(const CMarket& a, const CMarket& b)
    {
        ASSERT_EQ(a.goods.size(), b.goods.size());
        for (std::size_t i = 0; i < a.goods.size(); ++i) {
            const SGoods& x = *a.goods[i];
            const SGoods& y = *b.goods[i];
            EXPECT_EQ(x.fullCode(), y.fullCode());
            EXPECT_EQ(x.name, y.name);
            EXPECT_EQ(x.kind, y.kind);
            EXPECT_EQ(x.delistDate, y.delistDate);
            EXPECT_EQ(x.bars.dates, y.bars.dates) << x.fullCode();
            EXPECT_EQ(x.bars.close, y.bars.close) << x.fullCode();
            EXPECT_EQ(x.bars.volume, y.bars.volume) << x.fullCode();
            EXPECT_EQ(x.bars.amount, y.bars.amount) << x.fullCode();
            EXPECT_EQ(x.reports.size(), y.reports.size()) << x.fullCode();
            for (std::size_t r = 0; r < std::min(x.reports.size(), y.reports.size()); ++r)
                EXPECT_EQ(x.reports[r].values, y.reports[r].values) << x.fullCode();
        }
        ASSERT_EQ(a.boards.size(), b.boards.size());
        for (std::size_t i = 0; i < a.boards.size(); ++i)
            EXPECT_EQ(a.boards[i].goodsCodes, b.boards[i].goodsCodes);
    }

    testsupport::CTempFolder m_temp{"veltrum-aliases"};
    fs::path m_dir, m_sample, m_csv;
};

TEST(CsvExportForms, CodesBecomeExportCodes)
{
    struct SCase {
        const char* code;
        const char* exchange;
        const char* expected;
    };
    const SCase cases[] = {
        {"sz000001", "", "000001.SZ"},   {"SH600000", "", "600000.SH"},
        {"000001.XSHE", "", "000001.SZ"}, {"600000.xshg", "", "600000.SH"},
        {"000001", "SZ", "000001.SZ"},   {"000001", "深交所", "000001.SZ"},
        {"600000", "上海", "600000.SH"}, {"600000", "sse", "600000.SH"},
        // Kept as written: the import then names them as it always has.
        {"000001", "", "000001"},        {"000001", "纳斯达克", "000001"},
        {"600000.SH", "SZ", "600000.SH"}, {"SHHQ600000", "", "SHHQ600000"},
        {"B00001.BR", "", "B00001.BR"},  {"sz00001", "", "sz00001"},
        {"bj830799", "", "bj830799"},
    };
    for (const SCase& c : cases)
        EXPECT_EQ(CCsvHeaderAliases::ExportCode(c.code, c.exchange), c.expected)
            << c.code << " / " << c.exchange;
}

TEST(CsvExportForms, SlashedAndDottedDatesBecomeDashed)
{
    const std::pair<const char*, const char*> cases[] = {
        {"2024/1/2", "2024-01-02"},   {"2024/01/02", "2024-01-02"}, {"2024.12.31", "2024-12-31"},
        {"20240102", "20240102"},     {"2024-01-02", "2024-01-02"}, {"", ""},
        {"2024/1", "2024/1"},         {"24/1/2", "24/1/2"},         {"2024/1/2/3", "2024/1/2/3"},
        {"2024/001/2", "2024/001/2"}, {"2024/a/2", "2024/a/2"},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(CCsvHeaderAliases::DashedDate(text), expected) << text;
}

TEST_F(CsvHeaderAliasesTest, AnExportLayoutImportsAsTheSample)
{
    WriteChineseDaily();
    WriteGoodsWithExchange();
    // The report columns under the spellings users type.
    const auto lines = Lines(m_sample / "reports.csv");
    std::string reports = "股票代码,公告日期,报告期,roe,debt_to_assets,eps,每股净资产,eps_annual,"
                          "bps_pb,total_share,float_share,主营业务收入\n";
    for (std::size_t i = 1; i < lines.size(); ++i)
        reports += lines[i] + "\n";
    Write("reports.csv", reports, true);
    auto expected = Import(m_sample);
    auto imported = Import(m_csv);
    ASSERT_TRUE(expected && imported);
    ExpectSameMarket(*imported, *expected);
}

TEST_F(CsvHeaderAliasesTest, AMappingFileNamesTheUsersOwnHeaders)
{
    const auto lines = Lines(m_sample / "daily.csv");
    std::string text = "sec,day,o,h,l,c,pc,shares traded,turnover\n";
    for (std::size_t i = 1; i < lines.size(); ++i)
        text += lines[i] + "\n";
    Write("daily.csv", text);
    Write(CCsvHeaderAliases::kMappingFile,
          "file,column,header\ndaily.csv,ts_code,sec\ndaily.csv,trade_date,day\n*,open,o\n"
          "daily.csv,high,h\ndaily.csv,low,l\ndaily.csv,close,c\ndaily.csv,vol,shares traded\n"
          "daily.csv,amount,turnover\n");
    auto expected = Import(m_sample);
    auto imported = Import(m_csv);
    ASSERT_TRUE(expected && imported);
    ExpectSameMarket(*imported, *expected);

    // A mapping for another file leaves daily.csv without its close.
    Write(CCsvHeaderAliases::kMappingFile,
          "file,column,header\n*,ts_code,sec\n*,trade_date,day\n*,open,o\n*,high,h\n*,low,l\n"
          "goods.csv,close,c\n*,vol,shares traded\n*,amount,turnover\n");
    std::string error;
    EXPECT_FALSE(CCsvImporter::Import(m_csv, error));
    EXPECT_EQ(error, (m_csv / "daily.csv").string() + ":1: missing column \"close\"");
}

TEST_F(CsvHeaderAliasesTest, ABadMappingFileFailsWithItsLine)
{
    const std::pair<const char*, const char*> cases[] = {
        {"file,column\ndaily.csv,close\n", "columns.csv:1: the header must be \"file,column,header\""},
        {"file,column,header\ndaily.csv,,收盘价\n",
         "columns.csv:2: file, column and header must all be given"},
        {"file,column,header\ndaily.csv,close\n", "columns.csv:2: expected 3 fields, found 2"},
    };
    for (const auto& [text, message] : cases) {
        Write(CCsvHeaderAliases::kMappingFile, text);
        std::string error;
        EXPECT_FALSE(CCsvImporter::Import(m_csv, error)) << text;
        EXPECT_EQ(error, (m_csv / message).string()) << text;
    }
}

TEST_F(CsvHeaderAliasesTest, TheImportsOwnHeaderWinsOverAnAlias)
{
    // Both "close" and "收盘" present: the file's "close" is read.
    const auto lines = Lines(m_sample / "daily.csv");
    std::string text = lines[0] + ",收盘\n";
    for (std::size_t i = 1; i < lines.size(); ++i)
        text += lines[i] + ",1\n";
    Write("daily.csv", text);
    auto expected = Import(m_sample);
    auto imported = Import(m_csv);
    ASSERT_TRUE(expected && imported);
    ExpectSameMarket(*imported, *expected);
}

TEST_F(CsvHeaderAliasesTest, ImportByNameWritesTheHomesNamedStore)
{
    std::ostringstream out, err;
    ASSERT_EQ(RunImportCommand({m_csv.string(), "--name", "my-data_2024"}, m_dir, out, err), 0)
        << err.str();
    const fs::path store = CMarketStore::PathFor(m_dir, "my-data_2024");
    EXPECT_TRUE(fs::exists(store));
    EXPECT_FALSE(fs::exists(CMarketStore::PathFor(m_dir, CMarketStore::kDefaultMarket)));
    EXPECT_NE(out.str().find("written to " + store.string()), std::string::npos) << out.str();

    struct SCase {
        std::vector<std::string> args;
        const char* message;
    };
    const SCase refused[] = {
        {{"--name", "../outside"}, "a market name is letters, digits and -_."},
        {{"--name", "a/b"}, "a market name is letters, digits and -_."},
        {{"--name", ".hidden"}, "a market name is letters, digits and -_."},
        {{"--name", ""}, "a market name is letters, digits and -_."},
        {{"--name"}, "missing value for --name"},
        {{"--name", "x", "--out", (m_dir / "x.db").string()}, "--name and --out both name the store"},
    };
    for (const SCase& c : refused) {
        std::vector<std::string> args = {m_csv.string()};
        args.insert(args.end(), c.args.begin(), c.args.end());
        std::ostringstream o, e;
        EXPECT_EQ(RunImportCommand(args, m_dir, o, e), 2) << c.message;
        EXPECT_NE(e.str().find(c.message), std::string::npos) << e.str();
    }
    EXPECT_FALSE(fs::exists(m_dir / "outside.db"));
}

} // namespace
