// The analysis of a finished sweep on a hand-made results table: the heat
// map's cells are the table's figures, the neighbourhood medians are those
// of the grid's places, categorical axes only neighbour their own value, and
// the overfitting figures equal the analytics' on the runs' returns; without
// kept runs, or with runs over different days, it says why.
#include "terminal/sweep/SweepAnalysis.h"

#include "analytics/Overfitting.h"
#include "common/CivilDate.h"
#include "index/YieldItem.h"
#include "terminal/command/ExitCodes.h"
#include "terminal/sweep/SweepResults.h"
#include "terminal/sweep/WalkForward.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace terminal::sweep;

namespace {

// positionCount 10/20/30 × switchPeriod 周/月: sharpe = positionCount / 100 + (月 ? 0.5 : 0).
SResultTable Table()
{
    SResultTable t;
    t.axes = {"positionCount", "switchPeriod"};
    t.sort = "sharpe";
    int n = 0;
    for (int p : {10, 20, 30})
        for (const char* s : {"周", "月"}) {
            SResultRow row;
            row.runId = "run" + std::to_string(n++);
            row.axisValues = nlohmann::json::array({p, s});
            row.figures.sharpe = p / 100.0 + (std::string(s) == "月" ? 0.5 : 0);
            t.rows.push_back(row);
        }
    SResultRow refused;
    refused.runId = "zzrefused";
    refused.axisValues = nlohmann::json::array({40, "周"});
    refused.status = ERowStatus::Invalid;
    t.rows.push_back(refused);
    return t;
}

class SweepAnalysisTest : public ::testing::Test {
protected:

    // Each run's index file from seeded daily returns; their returns kept.
    std::vector<std::vector<double>> WriteRuns(const SResultTable& t, std::size_t days)
    {
        std::vector<std::vector<double>> all;
        std::mt19937_64 rng(5);
        std::normal_distribution<double> normal(0.0004, 0.01);
        for (const SResultRow& row : t.rows) {
            if (row.status != ERowStatus::Ok)
                continue;
            std::vector<SYieldItem> items;
            std::vector<double> returns;
            double value = 1000;
            for (std::size_t d = 0; d < days; ++d) {
                const float before = d == 0 ? 1000.0f : items.back().fClose;
                value = before * (1 + normal(rng));
                const float v = static_cast<float>(value);
                items.push_back({common::AddDays(20200101, static_cast<int32_t>(d)), 0, 0, 0, v, v, v, v});
                returns.push_back(double(v) / double(before) - 1);
            }
            fs::create_directories(m_runs / row.runId);
            std::ofstream(m_runs / row.runId / "AtvIdx900001.dat", std::ios::binary)
                .write(reinterpret_cast<const char*>(items.data()), std::streamsize(items.size() * sizeof(SYieldItem)));
            all.push_back(returns);
        }
        return all;
    }

    testsupport::CTempFolder m_folder{"sweep-analysis"};
    const fs::path m_runs = m_folder / "runs";
};

TEST_F(SweepAnalysisTest, MapAndNeighbourhoodFromTheTable)
{
    const SResultTable t = Table();
    nlohmann::ordered_json out;
    std::string error;
    ASSERT_TRUE(AnalyseSweep(t, m_runs, 4, {"positionCount", "switchPeriod"}, out, error)) << error;
    // The map's cells are the table's figures: x positionCount, y the periods
    // two places apart (only equal values neighbour).
    const auto& map = out["map"];
    EXPECT_EQ(map["xValues"], nlohmann::ordered_json::parse("[10, 20, 30]"));
    EXPECT_EQ(map["yValues"], nlohmann::ordered_json::parse(R"(["周", null, "月"])"));
    for (int p = 0; p < 3; ++p) {
        EXPECT_DOUBLE_EQ(map["cells"][0][p].get<double>(), (p + 1) / 10.0);
        EXPECT_TRUE(map["cells"][1][p].is_null());
        EXPECT_DOUBLE_EQ(map["cells"][2][p].get<double>(), (p + 1) / 10.0 + 0.5);
    }
    // Medians over the row's positionCount neighbours of its own period.
    std::map<std::string, double> median;
    for (const auto& e : out["neighbourhood"])
        median[e["runId"].get<std::string>()] = e["neighbourhoodMedian"].get<double>();
    EXPECT_EQ(median.size(), 6u); // the refused row is left out
    EXPECT_DOUBLE_EQ(median["run0"], 0.15); // 周, 10: {0.1, 0.2}
    EXPECT_DOUBLE_EQ(median["run2"], 0.2);  // 周, 20: {0.1, 0.2, 0.3}
    EXPECT_DOUBLE_EQ(median["run5"], 0.75); // 月, 30: {0.7, 0.8}
    EXPECT_EQ(out["neighbourhood"][0]["runId"], "run5"); // best median first
    EXPECT_FALSE(out["overfitting"]["available"].get<bool>());
    EXPECT_NE(out["overfitting"]["reason"].get<std::string>().find("--keep-runs"), std::string::npos);

    EXPECT_FALSE(AnalyseSweep(t, m_runs, 4, {"positionCount", "bogus"}, out, error));
    EXPECT_NE(error.find("no axis \"bogus\""), std::string::npos) << error;
    EXPECT_FALSE(AnalyseSweep(t, m_runs, 3, {}, out, error));
}

TEST_F(SweepAnalysisTest, OverfittingFiguresFromTheKeptRuns)
{
    const SResultTable t = Table();
    const auto returns = WriteRuns(t, 120);
    nlohmann::ordered_json out;
    std::string error;
    ASSERT_TRUE(AnalyseSweep(t, m_runs, 6, {}, out, error)) << error;
    const auto& o = out["overfitting"];
    ASSERT_TRUE(o["available"].get<bool>()) << o;
    EXPECT_EQ(o["trials"], 6);
    EXPECT_EQ(o["days"], 120);
    const double pbo = analytics::ProbabilityOfOverfitting(returns, 6).probability;
    EXPECT_DOUBLE_EQ(o["probabilityOfOverfitting"].get<double>(), pbo);
    EXPECT_EQ(o["combinations"], 20);
    EXPECT_GE(o["deflatedSharpe"].get<double>(), 0.0);
    EXPECT_LE(o["deflatedSharpe"].get<double>(), 1.0);

    // A run over fewer days: the figures need runs over the same days.
    std::vector<SYieldItem> shorter;
    for (int32_t d = 0; d < 10; ++d)
        shorter.push_back({common::AddDays(20200101, d), 0, 0, 0, 1000, 1000, 1000, 1000});
    std::ofstream(m_runs / "run1" / "AtvIdx900001.dat", std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(shorter.data()), std::streamsize(shorter.size() * sizeof(SYieldItem)));
    ASSERT_TRUE(AnalyseSweep(t, m_runs, 6, {}, out, error)) << error;
    EXPECT_FALSE(out["overfitting"]["available"].get<bool>());
    EXPECT_NE(out["overfitting"]["reason"].get<std::string>().find("different days"), std::string::npos);
}

// `sweep analyse --html` on a walk-forward's folder: the page carries the
// windows and the chained index, and the table is the last window's sweep;
// a plain sweep's page has no such section; a walk-forward without its
// index is refused, not drawn half.
TEST_F(SweepAnalysisTest, TheReportOfAWalkForwardFolder)
{
    SWalkForwardResult walk;
    walk.ok = true;
    walk.pick = "sharpe";
    for (int32_t k = 0; k < 2; ++k) {
        SWindowOutcome w;
        w.window = {20190102 + k * 5, 20200102 + k * 4, 20200106 + k * 4};
        w.chosenRunId = "run5";
        w.chosenAxes = {{"positionCount", 30}, {"switchPeriod", "月"}};
        w.inSample.sharpe = 0.8;
        w.outOfSample.sharpe = 0.1 * k;
        w.testDays = 3;
        walk.windows.push_back(w);
    }
    std::vector<SYieldItem> index;
    for (int32_t d = 0; d < 6; ++d) {
        const float v = 1000.0f + static_cast<float>(d);
        index.push_back({common::AddDays(20200102, d), 0, 0, 0, v, v, v, v});
    }
    const fs::path wf = m_folder / "wf";
    std::string error;
    fs::create_directories(wf / "window-02");
    fs::create_directories(m_folder / "plain");
    ASSERT_TRUE(WriteResults(wf / "window-02", Table(), error)) << error;
    std::ofstream(wf / kWalkForwardJson) << WalkForwardJson(walk).dump(2);
    std::ofstream(wf / kWalkForwardIndex, std::ios::binary)
        .write(reinterpret_cast<const char*>(index.data()), std::streamsize(index.size() * sizeof(SYieldItem)));
    const fs::path plain = m_folder / "plain";
    ASSERT_TRUE(WriteResults(plain, Table(), error)) << error;

    auto analyse = [&](const fs::path& folder, std::string& page, std::string& err) {
        std::FILE* out = std::tmpfile();
        std::FILE* errFile = std::tmpfile();
        const fs::path html = m_folder / "report.html";
        fs::remove(html);
        const int code = RunSweepAnalyse({"analyse", "--out", folder.string(), "--html", html.string()},
                                         {out, errFile, false});
        std::rewind(errFile);
        char buffer[4096];
        err.assign(buffer, std::fread(buffer, 1, sizeof buffer, errFile));
        std::fclose(out);
        std::fclose(errFile);
        std::ifstream in(html, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        page = text.str();
        return code;
    };
    std::string page, err;
    ASSERT_EQ(analyse(wf, page, err), terminal::kExitOk) << err;
    EXPECT_NE(page.find("id=\"chart-walk\""), std::string::npos);
    EXPECT_NE(page.find("\"walkForward\":{\"days\":[[20200102,1000.0]"), std::string::npos);
    EXPECT_NE(page.find("[20200107,1005.0]"), std::string::npos) << "the chained index's last day";
    EXPECT_NE(page.find("\"runId\":\"run5\""), std::string::npos) << "the last window's table";
    EXPECT_TRUE(fs::exists(wf / kAnalysisJson));

    ASSERT_EQ(analyse(plain, page, err), terminal::kExitOk) << err;
    EXPECT_EQ(page.find("chart-walk"), std::string::npos);
    EXPECT_EQ(page.find("walkForward"), std::string::npos);

    fs::remove(wf / kWalkForwardIndex);
    EXPECT_EQ(analyse(wf, page, err), terminal::kExitUsage);
    EXPECT_NE(err.find(kWalkForwardIndex), std::string::npos) << err;
    EXPECT_TRUE(page.empty());
}

} // namespace
