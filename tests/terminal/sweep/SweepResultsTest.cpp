// The results table: best first by the chosen figure in its own direction,
// rows without it last, ties by run id; the CSV starts with a byte-order
// mark and quotes what needs it; results.json reads back into the same
// bytes; the top table lines up wide characters.
#include "terminal/sweep/SweepResults.h"
#include "tests/support/ProcessLocale.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <unistd.h>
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

// results.json is written a row at a time; its bytes stay those of the whole
// table dumped at once (indent one), with and without rows and settings.
TEST(SweepResultsTest, StreamedJsonIsTheWholeTableDumped)
{
    SResultTable table = Table();
    SGridPoint point;
    point.valid = true;
    auto run = std::make_shared<SPointRun>();
    run->settings.beginDate = 20160104;
    run->settings.configure.positionCount = 5;
    point.run = run;
    table.rows[1].point = &point;
    table.rows[2].settings = json::parse(R"({"positionCount": 10, "board": "内地股市"})");
    SResultTable empty = table;
    empty.rows.clear();
    for (const SResultTable* t : {&table, &empty}) {
        const std::string text = ResultsJsonText(*t);
        const nlohmann::ordered_json whole = nlohmann::ordered_json::parse(text);
        EXPECT_EQ(text, whole.dump(1) + "\n");
        EXPECT_EQ(whole["rows"].size(), t->rows.size());
    }
    EXPECT_EQ(nlohmann::ordered_json::parse(ResultsJsonText(table))["rows"][1]["settings"]["beginDate"],
              20160104);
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

// Shards join only when they are shards of one grid over one market, each
// once, with no row twice and no more rows than their share of the points.
TEST(SweepResultsTest, MergeRefusesShardsThatDoNotMakeOneSweep)
{
    auto shard = [](int32_t index, std::vector<std::string> ids) {
        SResultTable t;
        t.axes = {"positionCount"};
        t.gridPoints = 4;
        t.shardIndex = index;
        t.shardCount = 2;
        t.gridId = "grid-a";
        t.marketId = "market-a";
        for (const std::string& id : ids) {
            SResultRow row = Ok(id, 1.0, 0.1);
            row.axisValues = json::array({id});
            t.rows.push_back(row);
        }
        return t;
    };
    struct SCase {
        const char* name;
        std::function<void(std::vector<SResultTable>&)> change;
        const char* mentions; // null: merged
    };
    const SCase cases[] = {
        {"two shards of one sweep", [](auto&) {}, nullptr},
        {"another grid", [](auto& s) { s[1].gridId = "grid-b"; }, "another grid"},
        {"another market", [](auto& s) { s[1].marketId = "market-b"; }, "another market"},
        {"a shard twice", [](auto& s) { s[1].shardIndex = 0; }, "given twice"},
        {"a row twice", [](auto& s) { s[1].rows[1] = s[0].rows[0]; }, "twice"},
        {"more rows than the shard holds",
         [](auto& s) { s[1].rows.push_back(s[0].rows[0]); s[1].rows.back().runId = "x"; },
         "more than its shard"},
    };
    for (const SCase& c : cases) {
        std::vector<SResultTable> shards = {shard(0, {"a", "c"}), shard(1, {"b", "d"})};
        c.change(shards);
        SResultTable merged;
        std::string error;
        const bool ok = MergeShards(shards, {"s0", "s1"}, "", merged, error);
        EXPECT_EQ(ok, c.mentions == nullptr) << c.name << ": " << error;
        if (c.mentions) {
            EXPECT_NE(error.find(c.mentions), std::string::npos) << c.name << ": " << error;
        } else {
            EXPECT_EQ(merged.rows.size(), 4u);
            EXPECT_EQ(merged.gridId, "grid-a");
        }
    }
}

// results.json keeps the grid's and the market's identity, and files
// written before it did still read; an impossible shard is refused.
TEST(SweepResultsTest, IdentityIsKeptAndOldOrImpossibleFilesAreJudged)
{
    const std::filesystem::path file = std::filesystem::temp_directory_path() /
                                       ("veltrum-results-" + std::to_string(::getpid()) + ".json");
    SResultTable table = Table();
    table.gridId = "0123456789abcdef";
    table.marketId = "fedcba9876543210";
    struct SCase {
        std::string text;
        bool reads;
        const char* grid;
    };
    const std::string text = ResultsJsonText(table);
    std::string old = text, bad = text;
    old.erase(old.find(" \"grid\""), text.find(" \"rows\"") - text.find(" \"grid\""));
    bad.insert(bad.find(" \"rows\""), " \"shard\": \"7/3\",\n");
    const SCase cases[] = {{text, true, "0123456789abcdef"}, {old, true, ""}, {bad, false, ""}};
    for (const SCase& c : cases) {
        std::ofstream(file, std::ios::binary | std::ios::trunc) << c.text;
        SResultTable read;
        std::string error;
        ASSERT_EQ(ReadResultsJson(file, read, error), c.reads) << error << "\n" << c.text;
        if (c.reads) {
            EXPECT_EQ(read.gridId, c.grid);
        }
    }
    std::filesystem::remove(file);
}

} // namespace
} // namespace terminal::sweep
