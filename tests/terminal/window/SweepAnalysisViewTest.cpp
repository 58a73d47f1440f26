// A finished sweep's analysis in the window as a user reaches it from the
// menu 结果: the "扫描分析" tab lists the combinations with their figure and
// neighbourhood median (fractions in percent, sortable) and the heat map of
// the first two axes, says how to get the
// overfitting figures when the sweep kept no runs and gives them when it
// did; a walk-forward's folder shows its last window's sweep; a folder that
// is no sweep's is refused with the reason.
#include "index/YieldItem.h"
#include "common/CivilDate.h"
#include "terminal/sweep/SweepAnalysis.h"
#include "terminal/sweep/SweepResults.h"
#include "terminal/window/MainWindow.h"
#include "terminal/window/ResultView.h"
#include "terminal/window/SweepAnalysisView.h"
#include "tests/support/TempFolder.h"
#include "tests/terminal/window/WindowTestSupport.h"

#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTableWidget>
#include <gtest/gtest.h>

#include <fstream>
#include <random>

namespace {

namespace fs = std::filesystem;
using namespace terminal;

// positionCount 10/20/30 × switchPeriod 周/月 by total return, and one
// refused row: return = positionCount / 1000 + (月 ? 0.05 : 0).
sweep::SResultTable Table()
{
    sweep::SResultTable t;
    t.axes = {"positionCount", "switchPeriod"};
    t.sort = "return";
    int n = 0;
    for (int p : {10, 20, 30})
        for (const char* s : {"周", "月"}) {
            sweep::SResultRow row;
            row.runId = "run" + std::to_string(n++);
            row.axisValues = nlohmann::json::array({p, s});
            row.figures.totalReturn = p / 1000.0 + (std::string(s) == "月" ? 0.05 : 0);
            t.rows.push_back(row);
        }
    sweep::SResultRow refused;
    refused.runId = "zzrefused";
    refused.axisValues = nlohmann::json::array({40, "周"});
    refused.status = sweep::ERowStatus::Invalid;
    t.rows.push_back(refused);
    return t;
}

// What `--keep-runs` leaves: each run's index file, from seeded returns.
void WriteRuns(const fs::path& runs, const sweep::SResultTable& t)
{
    std::mt19937_64 rng(7);
    std::normal_distribution<double> normal(0.0004, 0.01);
    for (const sweep::SResultRow& row : t.rows) {
        if (row.status != sweep::ERowStatus::Ok)
            continue;
        std::vector<SYieldItem> items;
        for (int32_t d = 0; d < 120; ++d) {
            const float before = d == 0 ? 1000.0f : items.back().fClose;
            const auto v = static_cast<float>(before * (1 + normal(rng)));
            items.push_back({common::AddDays(20200101, d), 0, 0, 0, v, v, v, v});
        }
        fs::create_directories(runs / row.runId);
        std::ofstream(runs / row.runId / "AtvIdx900001.dat", std::ios::binary)
            .write(reinterpret_cast<const char*>(items.data()), std::streamsize(items.size() * sizeof(SYieldItem)));
    }
}

QString CellText(const QAbstractItemModel& model, int row, int column)
{
    return model.data(model.index(row, column)).toString();
}

class SweepAnalysisWindowTest : public ::testing::Test {
protected:
    SweepAnalysisWindowTest() { windowtest::App(); }
    std::unique_ptr<CMainWindow> MakeWindow()
    {
        CChartDataSource source(&m_goods, [](const std::string&) { return SExternalGoods{}; });
        return std::make_unique<CMainWindow>(std::move(source), std::vector<SWizardEntry>{});
    }

    windowtest::CFakeGoodsDirectory m_goods;
    testsupport::CTempFolder m_dir{"sweep-analysis-window"};
};

TEST_F(SweepAnalysisWindowTest, TheAnalysisOfASweepFolderInItsOwnTab)
{
    auto window = MakeWindow();
    bool listed = false;
    for (QAction* menu : window->menuBar()->actions())
        if (menu->text() == QStringLiteral("结果") && menu->menu())
            for (QAction* item : menu->menu()->actions())
                listed = listed || item->text() == QStringLiteral("参数扫描分析...");
    EXPECT_TRUE(listed) << "the menu 结果 has the sweep analysis's entry";

    // A folder that is no sweep's, and a damaged results file: refused, no tab.
    struct Refused {
        const char* what;
        const char* results; // nullptr: no results.json
        const char* message;
    };
    const Refused refused[] = {
        {"no results.json", nullptr, "不是参数扫描的文件夹（里面没有 results.json）"},
        {"a damaged results.json", "{\"format\": 3", "无法分析这次参数扫描"},
    };
    for (const Refused& r : refused) {
        SCOPED_TRACE(r.what);
        const fs::path folder = m_dir / r.what;
        fs::create_directories(folder);
        if (r.results)
            std::ofstream(folder / sweep::kResultsJson) << r.results;
        EXPECT_FALSE(window->ShowSweepAnalysis(folder));
        EXPECT_NE(window->LastError().find(r.message), std::string::npos) << window->LastError();
        EXPECT_EQ(window->Results()->SweepAnalysis(), nullptr);
    }

    const fs::path sweepFolder = m_dir / "sweep";
    std::string error;
    fs::create_directories(sweepFolder);
    ASSERT_TRUE(sweep::WriteResults(sweepFolder, Table(), error)) << error;
    ASSERT_TRUE(window->ShowSweepAnalysis(sweepFolder / sweep::kResultsJson)) << window->LastError();
    CSweepAnalysisView* view = window->Results()->SweepAnalysis();
    ASSERT_NE(view, nullptr);
    QTabWidget* tabs = window->Results()->Tabs();
    EXPECT_EQ(tabs->currentWidget(), view);
    EXPECT_EQ(tabs->tabText(tabs->indexOf(view)), "扫描分析");
    EXPECT_EQ(view->Folder(), sweepFolder);

    // The valid rows in the analysis's order, figure and median in percent.
    const QStandardItemModel& model = *view->Table();
    ASSERT_EQ(model.columnCount(), 5);
    const QStringList headings{"运行编号", "positionCount", "switchPeriod", "总收益率 %", "邻域中位数 %"};
    for (int c = 0; c < 5; ++c)
        EXPECT_EQ(model.headerData(c, Qt::Horizontal).toString(), headings[c]);
    sweep::SResultTable table;
    ASSERT_TRUE(sweep::ReadResultsJson(sweepFolder / sweep::kResultsJson, table, error)) << error;
    nlohmann::ordered_json analysis;
    ASSERT_TRUE(sweep::AnalyseSweep(table, sweepFolder / "runs", 16, {}, analysis, error)) << error;
    ASSERT_EQ(model.rowCount(), 6) << "the refused row has no figure";
    for (int r = 0; r < 6; ++r) {
        const auto& e = analysis["neighbourhood"][static_cast<std::size_t>(r)];
        EXPECT_EQ(CellText(model, r, 0).toStdString(), e["runId"].get<std::string>());
        EXPECT_EQ(CellText(model, r, 3), QString::number(e["figure"].get<double>() * 100, 'f', 2));
        EXPECT_EQ(CellText(model, r, 4), QString::number(e["neighbourhoodMedian"].get<double>() * 100, 'f', 2));
    }
    // Shown in the analysis's order until a heading is clicked.
    for (int r = 0; r < 6; ++r)
        EXPECT_EQ(CellText(*view->Sorted(), r, 0), CellText(model, r, 0));
    // Sorted by the figure, highest first: 30 positions monthly, 8 %.
    view->Sorted()->sort(3, Qt::DescendingOrder);
    EXPECT_EQ(CellText(*view->Sorted(), 0, 0), "run5");
    EXPECT_EQ(CellText(*view->Sorted(), 0, 1), "30");
    EXPECT_EQ(CellText(*view->Sorted(), 0, 2), "月");
    EXPECT_EQ(CellText(*view->Sorted(), 0, 3), "8.00");
    EXPECT_EQ(CellText(*view->Sorted(), 5, 3), "1.00");
    // The heat map of the first two axes: a cell per combination, in percent.
    QTableWidget* map = view->Map();
    ASSERT_EQ(map->columnCount(), 3);
    ASSERT_EQ(map->rowCount(), 3) << "周 and 月 two places apart, the gap between them empty";
    EXPECT_EQ(map->horizontalHeaderItem(2)->text(), "30");
    EXPECT_EQ(map->verticalHeaderItem(0)->text(), "周");
    EXPECT_EQ(map->verticalHeaderItem(2)->text(), "月");
    EXPECT_EQ(map->item(0, 0)->text(), "1.00");
    EXPECT_EQ(map->item(2, 2)->text(), "8.00");
    EXPECT_EQ(map->item(1, 1)->text(), "");
    EXPECT_TRUE(view->Overfitting()->text().contains(QStringLiteral("请用 sweep --keep-runs 重新扫描")))
        << view->Overfitting()->text().toStdString();

    // With the runs kept the same tab gives the deflated Sharpe ratio and the PBO.
    const int count = tabs->count();
    WriteRuns(sweepFolder / "runs", table);
    ASSERT_TRUE(window->ShowSweepAnalysis(sweepFolder)) << window->LastError();
    EXPECT_EQ(tabs->count(), count);
    ASSERT_TRUE(sweep::AnalyseSweep(table, sweepFolder / "runs", 16, {}, analysis, error)) << error;
    const auto& o = analysis["overfitting"];
    ASSERT_TRUE(o["available"].get<bool>()) << o.dump();
    const QString text = view->Overfitting()->text();
    EXPECT_TRUE(text.contains(QStringLiteral("紧缩夏普比率 %1").arg(o["deflatedSharpe"].get<double>(), 0, 'f', 3)))
        << text.toStdString();
    EXPECT_TRUE(text.contains(
        QStringLiteral("回测过拟合概率 %1").arg(o["probabilityOfOverfitting"].get<double>(), 0, 'f', 3)))
        << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("--keep-runs")));
    EXPECT_FALSE(fs::exists(sweepFolder / sweep::kAnalysisJson)) << "the window writes nothing";

    // A walk-forward's folder has no table of its own: its last window's sweep is analysed.
    const fs::path walk = m_dir / "walk";
    fs::create_directories(walk / "window-02");
    ASSERT_TRUE(sweep::WriteResults(walk / "window-02", Table(), error)) << error;
    std::ofstream(walk / "walkforward.json") << R"({"format": "veltrum-walk-forward", "windows": [{}, {}]})";
    ASSERT_TRUE(window->ShowSweepAnalysis(walk)) << window->LastError();
    EXPECT_EQ(view->Folder(), walk / "window-02");
    EXPECT_EQ(view->Table()->rowCount(), 6);
    window->close();
}

} // namespace
