// Grid expansion: the product of the axes in order (times the runs), rows
// addressed by index, every point through the settings rules (a refused
// point keeps its rule's message), run ids that follow the settings and not
// the way the grid spelt them, and grids refused as a whole.
#include "terminal/sweep/SweepGrid.h"

#include "common/Text.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace terminal::sweep {
namespace {

using nlohmann::json;
using ojson = nlohmann::ordered_json; // grids keep their axes' order

// Knows three indicators, the index and one board, as a small host would.
class CFakeResolver final : public terminal::backtest::ISettingsResolver {
public:
    std::optional<int32_t> IndicatorId(const std::string& gbkName) override
    {
        static const std::map<std::string, int32_t> ids = {
            {common::Utf8ToGbk("市盈率"), 100},
            {common::Utf8ToGbk("净资产收益率"), 101},
            {common::Utf8ToGbk("市净率"), 102}};
        const auto found = ids.find(gbkName);
        return found == ids.end() ? std::nullopt : std::optional<int32_t>(found->second);
    }
    std::optional<int32_t> GoodsId(const std::string& fullCode) override
    {
        return fullCode == "SHHQ000001" ? std::optional<int32_t>(7) : std::nullopt;
    }
    bool BoardExists(const std::string& gbkPath) override
    {
        return gbkPath == common::Utf8ToGbk("内地股市\\沪深A股");
    }
    std::string HostDirectory() override { return "/tmp/host/"; }
};

ojson BaseGrid()
{
    return ojson::parse(R"({
      "beginDate": 20160104,
      "board": "内地股市\\沪深A股",
      "positionCount": 10,
      "valueIndicators": [
        {"indicatorName": "市盈率", "lowBound": 0, "highBound": 60, "topCount": 40},
        {"indicatorName": "市净率", "lowBound": 0, "highBound": 20, "topCount": 10}
      ]
    })");
}

SGrid Expand(const ojson& grid)
{
    CFakeResolver resolver;
    return ExpandGridText(grid.dump(), resolver);
}

TEST(SweepGridTest, AxesMakeTheirProductWithTheLastAxisFastest)
{
    ojson grid = BaseGrid();
    grid["axes"] = ojson::parse(R"({"switchPeriod": ["周", "月"], "fixedEquityPct": [50, 60, 70]})");
    const SGrid g = Expand(grid);
    ASSERT_TRUE(g.ok) << g.message;
    EXPECT_EQ(g.axes, (std::vector<std::string>{"switchPeriod", "fixedEquityPct"}));
    ASSERT_EQ(g.points.size(), 6u);
    std::set<std::string> ids;
    for (std::size_t i = 0; i < g.points.size(); ++i) {
        const SGridPoint& p = g.points[i];
        EXPECT_EQ(p.position, static_cast<int64_t>(i));
        ASSERT_TRUE(p.valid) << p.message;
        EXPECT_EQ(p.axisValues[0], i < 3 ? "周" : "月");
        EXPECT_EQ(p.axisValues[1], json(50 + 10 * static_cast<int>(i % 3)));
        EXPECT_EQ(p.run->settings.condition.switchPeriod, i < 3 ? kPeriodWeekly : kPeriodMonthly);
        EXPECT_FLOAT_EQ(p.run->settings.configure.fixedEquityPct, 50.0f + 10.0f * static_cast<float>(i % 3));
        EXPECT_EQ(p.run->boardPath, common::Utf8ToGbk("内地股市\\沪深A股"));
        EXPECT_EQ(p.runId.size(), 12u);
        ids.insert(p.runId);
    }
    EXPECT_EQ(ids.size(), 6u);
}

TEST(SweepGridTest, RunsTimesAxesWithRowsAddressedByIndex)
{
    ojson grid = BaseGrid();
    grid["runs"] = ojson::parse(R"([
        {"comment": "two rows"},
        {"positionCount": 5, "valueIndicators": [
            {"indicatorName": "净资产收益率", "lowBound": 0, "highBound": 100, "topCount": 5}]}])");
    grid["axes"] = ojson::parse(R"({"valueIndicators[0].order": ["从小到大", "从大到小"]})");
    const SGrid g = Expand(grid);
    ASSERT_TRUE(g.ok) << g.message;
    EXPECT_EQ(g.axes, (std::vector<std::string>{"run", "valueIndicators[0].order"}));
    ASSERT_EQ(g.points.size(), 4u);
    for (const SGridPoint& p : g.points)
        ASSERT_TRUE(p.valid) << p.message;
    // The run column names a run by its comment, else by its fields.
    EXPECT_EQ(g.points[0].axisValues[0], "two rows");
    EXPECT_EQ(g.points[2].axisValues[0].get<std::string>().substr(0, 2), "{\"");
    EXPECT_EQ(g.points[0].runIndex, 0);
    EXPECT_EQ(g.points[3].runIndex, 1);
    EXPECT_EQ(g.points[0].run->settings.condition.valueIndicatorCount, 2);
    EXPECT_EQ(g.points[2].run->settings.condition.valueIndicatorCount, 1);
    EXPECT_EQ(g.points[2].run->settings.condition.valueIndicators[0].indicatorId, 101);
    EXPECT_EQ(g.points[0].run->settings.condition.valueIndicators[0].ascending, 1);
    EXPECT_EQ(g.points[1].run->settings.condition.valueIndicators[0].ascending, 0);
    EXPECT_EQ(g.points[3].run->settings.configure.positionCount, 5u);
}

TEST(SweepGridTest, MoreConditionsAreAxesLikeAnyField)
{
    ojson grid = BaseGrid();
    grid["selectMethod"] = "价值选股后技术增强";
    grid["moreConditions"] = ojson::parse(R"([{"kind": "closeAboveMa", "days": 20}])");
    grid["axes"] = ojson::parse(R"({"moreConditions[0].days": [10, 60, 0],
                                   "moreConditions[1]": [{"kind": "limitUps", "days": 20, "maxCount": 1}]})");
    const SGrid g = Expand(grid);
    ASSERT_TRUE(g.ok) << g.message;
    ASSERT_EQ(g.points.size(), 3u);
    ASSERT_TRUE(g.points[0].valid) << g.points[0].message;
    EXPECT_EQ(g.points[0].run->settings.more.count, 2);
    EXPECT_EQ(g.points[0].run->settings.more.items[0].n, 10);
    EXPECT_EQ(g.points[1].run->settings.more.items[0].n, 60);
    EXPECT_EQ(g.points[1].run->settings.more.items[1].kind, kMoreLimitUps);
    EXPECT_NE(g.points[0].runId, g.points[1].runId);
    EXPECT_FALSE(g.points[2].valid) << "0 days is refused by the rules";
    EXPECT_NE(g.points[2].message.find("moreConditions[0].days"), std::string::npos) << g.points[2].message;

    // Without conditions a point's run id is the one it had before they existed.
    ojson plain = BaseGrid();
    plain["axes"] = ojson::parse(R"({"positionCount": [10]})");
    const SGrid p = Expand(plain);
    ASSERT_TRUE(p.ok && p.points[0].valid);
    EXPECT_EQ(SettingsTextOf(*p.points[0].run).find("moreConditions"), std::string::npos);
}

TEST(SweepGridTest, RefusedPointsKeepTheRulesMessage)
{
    ojson grid = BaseGrid();
    grid["axes"] = ojson::parse(R"({"valueIndicators[1].topCount": [5, 10, 12],
                                   "valueIndicators[2].indicatorName": ["市盈率"]})");
    const SGrid g = Expand(grid);
    ASSERT_TRUE(g.ok) << g.message;
    ASSERT_EQ(g.points.size(), 3u);
    // A third row appears (its count defaults to the positions), so the
    // second row is no longer the last one.
    EXPECT_FALSE(g.points[0].valid);
    EXPECT_NE(g.points[0].message.find("筛选股票数量不得少于仓位数！"), std::string::npos)
        << g.points[0].message;
    EXPECT_NE(g.points[0].message.find("valueIndicators[1].topCount"), std::string::npos);
    for (int i : {1, 2}) {
        ASSERT_TRUE(g.points[static_cast<std::size_t>(i)].valid) << g.points[1].message;
        EXPECT_EQ(g.points[static_cast<std::size_t>(i)].run->settings.condition.valueIndicatorCount, 3);
        EXPECT_EQ(g.points[static_cast<std::size_t>(i)].run->settings.condition.valueIndicators[2].indicatorId, 100);
    }

    grid["axes"] = ojson::parse(R"({"valueIndicators[1].topCount": [12]})");
    const SGrid last = Expand(grid);
    ASSERT_TRUE(last.ok) << last.message;
    ASSERT_FALSE(last.points[0].valid);
    EXPECT_NE(last.points[0].message.find("最终筛选的目标股票数与仓位数量不等！"), std::string::npos)
        << last.points[0].message;

    grid["axes"] = ojson::parse(R"({"positionCount": [10, 0], "board": ["内地股市\\无此板块"]})");
    const SGrid h = Expand(grid);
    ASSERT_TRUE(h.ok) << h.message;
    for (const SGridPoint& p : h.points) {
        EXPECT_FALSE(p.valid);
        EXPECT_FALSE(p.message.empty());
        EXPECT_EQ(p.runId.size(), 12u);
    }
    EXPECT_NE(h.points[0].runId, h.points[1].runId);
}

TEST(SweepGridTest, RunIdFollowsTheSettingsNotTheirSpelling)
{
    // The default fee and an explicit one, and a report check, are the same run.
    ojson a = BaseGrid();
    a["axes"] = ojson::parse(R"({"equityFeePct": [0.1, 0.2]})");
    ojson b = BaseGrid();
    b["writeHoldingsReport"] = true;
    b["axes"] = ojson::parse(R"({"equityFeePct": [0.2, 0.1], "comment": ["x"]})");
    const SGrid ga = Expand(a), gb = Expand(b);
    ASSERT_TRUE(ga.ok && gb.ok);
    EXPECT_EQ(ga.points[0].runId, gb.points[1].runId);
    EXPECT_EQ(ga.points[1].runId, gb.points[0].runId);
    EXPECT_NE(ga.points[0].runId, ga.points[1].runId);
    const SGrid plain = Expand(BaseGrid());
    ASSERT_EQ(plain.points.size(), 1u);
    EXPECT_EQ(plain.points[0].runId, ga.points[0].runId);
}

TEST(SweepGridTest, BadGridsAreRefusedAsAWhole)
{
    struct SCase {
        const char* axes;    // JSON added as "axes", or null
        const char* runs;    // JSON added as "runs", or null
        const char* mentions;
    };
    const SCase cases[] = {
        {R"({"positionCunt": [10, 20]})", nullptr, "unknown field"},
        {R"({"positionCount": []})", nullptr, "non-empty list"},
        {R"({"positionCount": 10})", nullptr, "non-empty list"},
        {R"({"valueIndicators[x].topCount": [10]})", nullptr, "not a settings field"},
        {R"([1, 2])", nullptr, "expected an object"},
        {nullptr, R"([])", "non-empty list"},
        {nullptr, R"([1])", "every run is an object"},
    };
    for (const SCase& c : cases) {
        ojson grid = BaseGrid();
        if (c.axes)
            grid["axes"] = ojson::parse(c.axes);
        if (c.runs)
            grid["runs"] = ojson::parse(c.runs);
        const SGrid g = Expand(grid);
        EXPECT_FALSE(g.ok) << grid.dump();
        EXPECT_NE(g.message.find(c.mentions), std::string::npos) << g.message;
    }
    CFakeResolver resolver;
    EXPECT_FALSE(ExpandGridText("{not json", resolver).ok);
    EXPECT_FALSE(ExpandGridFile("/no/such/grid.json", resolver).ok);

    ojson huge = BaseGrid();
    ojson values = ojson::array();
    for (int i = 0; i < 1001; ++i)
        values.push_back(i);
    huge["axes"] = {{"beginDate", values}, {"positionCount", values}};
    const SGrid h = Expand(huge);
    EXPECT_FALSE(h.ok);
    EXPECT_NE(h.message.find("more than"), std::string::npos);
}

// Grid texts that once aborted or crashed the program, and misspelt fields
// outside the axes that left every point invalid: each is refused with its
// reason.
TEST(SweepGridTest, HostileGridTextsAreRefusedWithTheirReason)
{
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    struct SCase {
        std::string text;
        const char* mentions;
    };
    const SCase cases[] = {
        {R"({"beginDate": 20160104, "totalCapitalWan": 1e400})", "not valid JSON"},
        {R"({"beginDate": 20160104, "axes": {"positionCount": [10, 1e400]}})", "not valid JSON"},
        {R"({"beginDate": 20160104, "runs": [{"comment": )" + deep + "}]}", "nested deeper"},
        {R"({"beginDate": 20160104, "board": "内地股市\\沪深A股", "positionCunt": 10,
             "axes": {"positionCount": [10, 20]}})", "positionCunt"},
        {R"({"beginDate": 20160104, "board": "内地股市\\沪深A股",
             "runs": [{"comment": "a"}, {"comment": "b", "equityFeePtc": 0.1}]})",
         "runs[1]: "},
    };
    CFakeResolver resolver;
    for (const SCase& c : cases) {
        const SGrid g = ExpandGridText(c.text, resolver);
        EXPECT_FALSE(g.ok) << c.text.substr(0, 120);
        EXPECT_NE(g.message.find(c.mentions), std::string::npos) << g.message;
    }
}

TEST(SweepGridTest, GridFilesAreBoundedBeforeTheyAreRead)
{
    CFakeResolver resolver;
    // A device would be read for ever; a folder reads as nothing.
    for (const char* path : {"/dev/zero", "/tmp"}) {
        const SGrid g = ExpandGridFile(path, resolver);
        EXPECT_FALSE(g.ok) << path;
        EXPECT_NE(g.message.find(path), std::string::npos) << g.message;
    }
}

// A shard expands only its own points: the same ones, with the same ids, as
// the whole grid's points of that shard, and the whole grid's count.
TEST(SweepGridTest, AShardExpandsOnlyItsOwnPoints)
{
    ojson grid = BaseGrid();
    grid["axes"] = ojson::parse(R"({"positionCount": [5, 8, 10], "equityFeePct": [0.1, 0.2],
                                   "valueIndicators[1].topCount": [5, 10, 20]})");
    CFakeResolver resolver;
    const SGrid whole = ExpandGridText(grid.dump(), resolver);
    ASSERT_TRUE(whole.ok) << whole.message;
    for (int32_t index = 0; index < 4; ++index) {
        const SGrid shard = ExpandGridText(grid.dump(), resolver, index, 4);
        ASSERT_TRUE(shard.ok) << shard.message;
        EXPECT_EQ(shard.pointCount, 18);
        EXPECT_EQ(shard.identity, whole.identity);
        const std::vector<const SGridPoint*> expected = ShardPoints(whole, index, 4);
        ASSERT_EQ(shard.points.size(), expected.size());
        EXPECT_EQ(static_cast<int64_t>(expected.size()), ShardPointCount(18, index, 4));
        for (std::size_t i = 0; i < expected.size(); ++i) {
            EXPECT_EQ(shard.points[i].position, expected[i]->position);
            EXPECT_EQ(shard.points[i].runId, expected[i]->runId);
            EXPECT_EQ(shard.points[i].valid, expected[i]->valid);
            EXPECT_EQ(shard.points[i].axisValues, expected[i]->axisValues);
        }
        EXPECT_EQ(ShardPoints(shard, index, 4).size(), expected.size());
    }
}

// A lazy grid keeps no point's run, yet makes each one again exactly: the
// same points, ids, costs and settings texts as the grid expanded whole,
// with runs and a refused point among them, whole or in shards.
TEST(SweepGridTest, ALazyGridMakesTheRunsOfTheWholeGrid)
{
    ojson grid = BaseGrid();
    grid["runs"] = ojson::parse(R"([{"comment": "weekly", "switchPeriod": "周"},
                                    {"comment": "monthly", "switchPeriod": "月"}])");
    grid["axes"] = ojson::parse(R"({"positionCount": [5, 10, 50], "equityFeePct": [0.1, 0.2]})");
    CFakeResolver resolver;
    const SGrid whole = ExpandGridText(grid.dump(), resolver);
    ASSERT_TRUE(whole.ok) << whole.message;
    for (int32_t count : {1, 3}) {
        for (int32_t index = 0; index < count; ++index) {
            const SGrid lazy =
                ExpandGridTextLazily(grid.dump(), std::make_shared<CFakeResolver>(), index, count);
            ASSERT_TRUE(lazy.ok) << lazy.message;
            EXPECT_EQ(lazy.identity, whole.identity);
            const std::vector<const SGridPoint*> expected = ShardPoints(whole, index, count);
            ASSERT_EQ(lazy.points.size(), expected.size());
            for (std::size_t i = 0; i < expected.size(); ++i) {
                const SGridPoint& p = lazy.points[i];
                EXPECT_EQ(p.position, expected[i]->position);
                EXPECT_EQ(p.runId, expected[i]->runId);
                EXPECT_EQ(p.valid, expected[i]->valid);
                EXPECT_EQ(p.message, expected[i]->message);
                EXPECT_EQ(p.cost, expected[i]->cost);
                EXPECT_EQ(p.axisValues, expected[i]->axisValues);
                EXPECT_EQ(p.run, nullptr) << "a lazy point keeps no run";
                const auto run = RunOfPoint(&lazy, p);
                ASSERT_EQ(run != nullptr, expected[i]->valid) << p.position;
                if (run) {
                    EXPECT_EQ(SettingsTextOf(*run), SettingsTextOf(*expected[i]->run)) << p.position;
                }
            }
        }
    }
    std::set<bool> validity;
    for (const SGridPoint& p : whole.points)
        validity.insert(p.valid);
    EXPECT_EQ(validity.size(), 2u) << "the grid has valid and refused points";
    // A grid expanded whole hands out its points' own runs.
    EXPECT_EQ(RunOfPoint(nullptr, whole.points[0]), whole.points[0].run);
}

TEST(SweepGridTest, SetFieldAddsObjectsAndRows)
{
    json s = json::object();
    EXPECT_TRUE(SetField(s, "valueIndicators[1].topCount", 5));
    EXPECT_EQ(s, json::parse(R"({"valueIndicators": [{}, {"topCount": 5}]})"));
    EXPECT_TRUE(SetField(s, "positionCount", 3));
    EXPECT_EQ(s["positionCount"], 3);
    for (const char* bad : {"", ".a", "a.", "a[", "a[]", "a[1", "a[-1]", "a]b", "[1]"})
        EXPECT_FALSE(SetField(s, bad, 1)) << bad;
    EXPECT_FALSE(SetField(s, "positionCount.x", 1)); // not an object
}

} // namespace
} // namespace terminal::sweep
