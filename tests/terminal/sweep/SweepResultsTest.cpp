// The results table: best first by the chosen figure in its own direction,
// rows without it last, ties by run id; the CSV starts with a byte-order
// mark and quotes what needs it; results.json reads back into the same
// bytes; the top table lines up wide characters.
#include "terminal/sweep/SweepResults.h"
#include "tests/support/ProcessLocale.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace terminal::sweep {
namespace {

using nlohmann::json;

SResultRow Ok(const std::string& id, double sharpe, double drawdown)
{
    SResultRow row;
    row.runId = id;
    row.axisValues = json::array({id == "b" ? "周,\"x\"" : "月", 10});
    row.days = 100;
    row.figures.sharpe = sharpe;
    row.figures.maxDrawdown = drawdown;
    row.figures.totalReturn = 0.123456789;
    row.figures.fees = 1234.5;
    return row;
}

SResultTable Table()
{
    SResultTable table;
    table.axes = {"switchPeriod", "positionCount"};
    table.gridPoints = 5;
    SResultRow invalid;
    invalid.runId = "a";
    invalid.axisValues = json::array({"月", 0});
    invalid.status = ERowStatus::Invalid;
    invalid.message = "field \"positionCount\": 请输入仓位数";
    table.rows = {invalid, Ok("d", 0.5, 0.3), Ok("b", 1.5, 0.2), Ok("c", 0.5, 0.1),
                  Ok("e", NAN, 0.4)};
    return table;
}

std::vector<std::string> Ids(const SResultTable& table)
{
    std::vector<std::string> ids;
    for (const SResultRow& row : table.rows)
        ids.push_back(row.runId);
    return ids;
}

TEST(SweepResultsTest, SortsBestFirstInTheFiguresDirection)
{
    SResultTable table = Table();
    SortRows(table);
    EXPECT_EQ(Ids(table), (std::vector<std::string>{"b", "c", "d", "a", "e"}));
    table.sort = "max_drawdown"; // smaller is better
    SortRows(table);
    EXPECT_EQ(Ids(table), (std::vector<std::string>{"c", "b", "d", "e", "a"}));
}

TEST(SweepResultsTest, CsvHasAByteOrderMarkAndQuotesCells)
{
    SResultTable table = Table();
    SortRows(table);
    const std::string csv = ResultsCsvText(table);
    ASSERT_EQ(csv.substr(0, 3), "\xEF\xBB\xBF");
    std::istringstream lines(csv.substr(3));
    std::string header, first;
    std::getline(lines, header);
    std::getline(lines, first);
    EXPECT_EQ(header, "run_id,switchPeriod,positionCount,return,annual_return,volatility,sharpe,"
                      "max_drawdown,calmar,excess_return,fees,turnover,status,message");
    EXPECT_EQ(first, "b,\"周,\"\"x\"\"\",10,0.123457,,,1.500000,0.200000,,,1234.50,,ok,");
    EXPECT_NE(csv.find("a,月,0,,,,,,,,,,invalid,\"field \"\"positionCount\"\": 请输入仓位数\"\n"),
              std::string::npos)
        << csv;
}

TEST(SweepResultsTest, NumbersKeepADecimalPointUnderACommaLocale)
{
    std::string csv, json;
    {
        const testsupport::CProcessLocale comma(testsupport::kDecimalCommaLocale);
        if (!comma.Ready())
            return;
        csv = ResultsCsvText(Table());
        json = ResultsJsonText(Table());
    }
    EXPECT_NE(csv.find("0.123457"), std::string::npos);
    EXPECT_NE(json.find("0.123456789"), std::string::npos);
}

TEST(SweepResultsTest, JsonReadsBackIntoTheSameBytes)
{
    const std::filesystem::path dir = ::testing::TempDir() + "results-json";
    std::filesystem::create_directories(dir);
    SResultTable table = Table();
    table.shardIndex = 1;
    table.shardCount = 3;
    SortRows(table);
    std::string error;
    ASSERT_TRUE(WriteResults(dir, table, error)) << error;
    SResultTable back;
    ASSERT_TRUE(ReadResultsJson(dir / kResultsJson, back, error)) << error;
    EXPECT_EQ(back.shardIndex, 1);
    EXPECT_EQ(back.shardCount, 3);
    EXPECT_EQ(ResultsJsonText(back), ResultsJsonText(table));
    EXPECT_EQ(ResultsCsvText(back), ResultsCsvText(table));
    std::ofstream(dir / "bad.json") << "{\"rows\": 3}";
    EXPECT_FALSE(ReadResultsJson(dir / "bad.json", back, error));
    EXPECT_NE(error.find("not a sweep"), std::string::npos);
    std::filesystem::remove_all(dir);
}

TEST(SweepResultsTest, TopTableLinesUpWideCharacters)
{
    SResultTable table = Table();
    SortRows(table);
    const std::string text = TopTable(table, 2);
    std::istringstream lines(text);
    std::string head, one, two, more;
    std::getline(lines, head);
    std::getline(lines, one);
    std::getline(lines, two);
    EXPECT_FALSE(std::getline(lines, more));
    EXPECT_NE(one.find("1.500"), std::string::npos) << text;
    // "周,"x"" is five columns wide, "月" two: the next column starts at the same place.
    const auto column = [](const std::string& line, const std::string& cell) {
        const std::size_t at = line.find(cell);
        std::size_t width = 0;
        for (std::size_t i = 0; i < at;) {
            const unsigned char c = static_cast<unsigned char>(line[i]);
            const int n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
            width += n >= 3 ? 2 : 1;
            i += static_cast<std::size_t>(n);
        }
        return width;
    };
    EXPECT_EQ(column(one, " 10 ") , column(two, " 10 ")) << text;
}

} // namespace
} // namespace terminal::sweep
