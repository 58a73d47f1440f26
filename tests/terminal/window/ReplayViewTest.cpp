// The account beside the strategy's 900001 and the benchmark: the chart's
// arithmetic in a table of cases, and the window as a user meets it: a
// replay written beside the index file shows at the next look in the
// result view's "交割单回测" tab with its three lines, and the menu's entry
// says plainly when there is no replay yet.
#include "index/YieldItem.h"
#include "terminal/replay/ReplayOutputs.h"
#include "terminal/window/MainWindow.h"
#include "terminal/window/ReplayView.h"
#include "terminal/window/ResultView.h"
#include "terminal/window/WalkForwardView.h"
#include "terminal/window/RunResult.h"
#include "tests/support/TempFolder.h"
#include "tests/terminal/window/WindowTestSupport.h"

#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTest>
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

namespace {

namespace fs = std::filesystem;
using namespace terminal;

std::vector<analytics::SIndexDay> Days(const std::vector<std::pair<int32_t, double>>& values)
{
    std::vector<analytics::SIndexDay> days;
    for (const auto& [date, value] : values) {
        analytics::SIndexDay d;
        d.date = date;
        d.value = value;
        d.equity = static_cast<float>(value * 100);
        days.push_back(d);
    }
    return days;
}

void WriteIndex(const fs::path& file, const std::vector<analytics::SIndexDay>& days)
{
    fs::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary);
    for (const analytics::SIndexDay& d : days) {
        const float v = static_cast<float>(d.value);
        const SYieldItem item{d.date, 0, d.equity, 0, v, v, v, v};
        out.write(reinterpret_cast<const char*>(&item), sizeof item);
    }
}

// Each of the chart's first `lines` lines is drawn in its colour.
void ExpectLinesDrawn(CCompareChart* chart, std::size_t lines)
{
    QTest::qWait(20);
    const QImage image = chart->grab().toImage();
    for (std::size_t k = 0; k < lines; ++k) {
        int pixels = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                pixels += image.pixelColor(x, y) == CCompareChart::LineColor(k);
        EXPECT_GT(pixels, 20) << "line " << k;
    }
}

TEST(CompareLines, EachSeriesFromTheAccountsValueOnTheFirstDayBothHave)
{
    const auto account = Days({{20230904, 1000}, {20230905, 1010}, {20230906, 990}, {20230907, 1020}});
    const double n = std::nan("");
    struct Case {
        const char* what;
        SCompareSeries series;
        std::vector<double> expected; // empty: no line
    };
    const Case cases[] = {
        {"starts before the account: its last value before the first day counts",
         {"a", {20230901, 20230905, 20230906, 20230907}, {50, 55, 45, 60}}, {1000, 1100, 900, 1200}},
        {"starts within: scaled to the account's value on its first day",
         {"b", {20230905, 20230906}, {2, 4}}, {n, 1010, 2020, 2020}},
        {"a gap carries the last value on", {"c", {20230904, 20230906}, {10, 20}}, {1000, 1000, 2000, 2000}},
        {"ends before the account starts", {"d", {20230801, 20230802}, {1, 2}}, {}},
        {"starts after the account ends", {"e", {20231001}, {1}}, {}},
        {"dates and values of different lengths", {"f", {20230904}, {1, 2}}, {}},
        {"no value above zero", {"g", {20230904, 20230905}, {0, 0}}, {}},
    };
    for (const Case& c : cases) {
        const std::vector<SCompareLine> lines = CompareLines(account, {c.series});
        ASSERT_FALSE(lines.empty()) << c.what;
        EXPECT_EQ(lines[0].name, "账户");
        EXPECT_EQ(lines[0].values, (std::vector<double>{1000, 1010, 990, 1020})) << c.what;
        if (c.expected.empty()) {
            EXPECT_EQ(lines.size(), 1u) << c.what;
            continue;
        }
        ASSERT_EQ(lines.size(), 2u) << c.what;
        EXPECT_EQ(lines[1].name, c.series.name);
        ASSERT_EQ(lines[1].values.size(), c.expected.size()) << c.what;
        for (std::size_t i = 0; i < c.expected.size(); ++i) {
            if (std::isnan(c.expected[i]))
                EXPECT_TRUE(std::isnan(lines[1].values[i])) << c.what << " day " << i;
            else
                EXPECT_NEAR(lines[1].values[i], c.expected[i], 1e-9) << c.what << " day " << i;
        }
    }
}

class ReplayWindowTest : public ::testing::Test {
protected:
    ReplayWindowTest()
    {
        windowtest::App();
        m_goods.Add(windowtest::MakeSeries("SHHQ000001", "SH", 20240102, 20, 3000));
    }
    std::unique_ptr<CMainWindow> MakeWindow()
    {
        CChartDataSource source(&m_goods, [](const std::string&) { return SExternalGoods{}; });
        auto window = std::make_unique<CMainWindow>(std::move(source), std::vector<SWizardEntry>{});
        SResultSource results;
        results.files = [this] {
            SRunResultFiles files;
            files.indexFile = m_dir / "Quantor" / "External" / "AtvIdx900001.dat";
            return files;
        };
        results.read = [](const SRunResultFiles&) { return SRunResult{}; };
        window->AttachResults(std::move(results));
        return window;
    }
    // The replay's files as the replay service writes them, for the home m_dir.
    void WriteReplay(const std::vector<analytics::SIndexDay>& days, const std::vector<replay::SFeeDifference>& fees)
    {
        analytics::SRunData run;
        run.days = days;
        std::string error;
        ASSERT_TRUE(replay::WriteAccountFiles(replay::ReplayFolder(m_dir.Path()), run, fees, error)) << error;
    }

    testsupport::CTempFolder m_dir{"replay-window"};
    windowtest::CFakeGoodsDirectory m_goods;
};

TEST_F(ReplayWindowTest, ANewReplayShowsTheAccountBesideTheStrategyAndTheBenchmark)
{
    auto window = MakeWindow();
    window->resize(1000, 700);
    window->show();
    // Nothing replayed yet: the menu's entry says what to do.
    EXPECT_FALSE(window->ShowReplay());
    EXPECT_NE(window->LastError().find("还没有交割单回测"), std::string::npos) << window->LastError();
    window->CheckForNewResult();
    EXPECT_EQ(window->Results()->Replay(), nullptr);

    WriteIndex(m_dir / "Quantor" / "External" / "AtvIdx900001.dat",
               Days({{20240101, 1500}, {20240103, 1600}, {20240105, 1200}, {20240110, 1800}}));
    replay::SFeeDifference fee;
    fee.message = "第 6 行 20240104 SHHQ600000 卖出：印花税应为 15.05 元，交割单为 30.09 元";
    WriteReplay(Days({{20240103, 1000}, {20240104, 1005}, {20240105, 980}, {20240108, 1030}}), {fee});
    window->CheckForNewResult();
    CReplayView* view = window->Results()->Replay();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(window->Results()->Tabs()->currentWidget(), view);
    EXPECT_EQ(window->Results()->Tabs()->tabText(window->Results()->Tabs()->indexOf(view)), "交割单回测");
    ASSERT_EQ(view->Lines().size(), 3u);
    EXPECT_EQ(view->Lines()[1].name, "策略 900001");
    EXPECT_EQ(view->Lines()[2].name, "上证指数");
    // The strategy from the account's 1000 on its first day: 1600 → 1000, 1200 → 750.
    EXPECT_NEAR(view->Lines()[1].values[0], 1000, 1e-9);
    EXPECT_NEAR(view->Lines()[1].values[2], 750, 1e-9);
    EXPECT_NEAR(view->Lines()[1].values[3], 750, 1e-9);
    for (double v : view->Lines()[2].values)
        EXPECT_TRUE(std::isfinite(v));
    EXPECT_NEAR(view->Lines()[2].values[0], 1000, 1e-9);
    EXPECT_TRUE(view->FeeCheck()->toPlainText().contains(QString::fromStdString(fee.message)));
    EXPECT_TRUE(view->Title()->text().contains(QStringLiteral("账户 1030.00")));

    // All three lines are drawn, each in its colour.
    ExpectLinesDrawn(view->Chart(), 3);

    // Seen once; a later replay is shown again.
    window->Results()->Tabs()->setCurrentIndex(0);
    window->CheckForNewResult();
    EXPECT_EQ(window->Results()->Tabs()->currentIndex(), 0);
    WriteReplay(Days({{20240103, 1000}, {20240104, 1100}}), {});
    window->CheckForNewResult();
    EXPECT_EQ(window->Results()->Tabs()->currentWidget(), view);
    EXPECT_EQ(view->Lines()[0].values.back(), 1100);
    EXPECT_TRUE(view->FeeCheck()->toPlainText().contains(QStringLiteral("都与规则表一致")));
    window->close();
}

TEST_F(ReplayWindowTest, WithoutAStrategyRunTheAccountStandsBesideTheBenchmark)
{
    auto window = MakeWindow();
    WriteReplay(Days({{20240103, 1000}, {20240104, 1005}}), {});
    ASSERT_TRUE(window->ShowReplay()) << window->LastError();
    CReplayView* view = window->Results()->Replay();
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(view->Lines().size(), 2u);
    EXPECT_EQ(view->Lines()[1].name, "上证指数");
    EXPECT_TRUE(view->Title()->text().contains(QStringLiteral("还没有策略的 900001")));
    window->close();
}

// A walk-forward's chained index (WalkForward.dat, the index file's records)
// is charted beside 900001 and the benchmark from the menu 结果; a folder
// without one is refused with the reason, and another folder reuses the tab.
TEST_F(ReplayWindowTest, AWalkForwardsIndexStandsBesideTheStrategy)
{
    auto window = MakeWindow();
    window->resize(1000, 700);
    window->show();
    bool listed = false;
    for (QAction* menu : window->menuBar()->actions())
        if (menu->text() == QStringLiteral("结果") && menu->menu())
            for (QAction* item : menu->menu()->actions())
                listed = listed || item->text() == QStringLiteral("滚动检验指数（对比 900001）...");
    EXPECT_TRUE(listed) << "the menu 结果 has the walk-forward's entry";

    const fs::path walk = m_dir / "walk";
    fs::create_directories(walk);
    EXPECT_FALSE(window->ShowWalkForward(walk));
    EXPECT_NE(window->LastError().find("无法显示滚动检验指数"), std::string::npos) << window->LastError();
    EXPECT_EQ(window->Results()->WalkForward(), nullptr);

    WriteIndex(m_dir / "Quantor" / "External" / "AtvIdx900001.dat",
               Days({{20240101, 1500}, {20240103, 1600}, {20240105, 1200}, {20240110, 1800}}));
    WriteIndex(walk / "WalkForward.dat", Days({{20240103, 1000}, {20240104, 1010}, {20240105, 990}, {20240108, 1040}}));
    ASSERT_TRUE(window->ShowWalkForward(walk)) << window->LastError();
    CWalkForwardView* view = window->Results()->WalkForward();
    ASSERT_NE(view, nullptr);
    QTabWidget* tabs = window->Results()->Tabs();
    EXPECT_EQ(tabs->currentWidget(), view);
    EXPECT_EQ(tabs->tabText(tabs->indexOf(view)), "滚动检验");
    ASSERT_EQ(view->Lines().size(), 3u);
    EXPECT_EQ(view->Lines()[0].name, "滚动检验");
    EXPECT_EQ(view->Lines()[0].values.back(), 1040);
    EXPECT_EQ(view->Lines()[1].name, "策略 900001");
    EXPECT_EQ(view->Lines()[2].name, "上证指数");
    // 900001 from the walk-forward's 1000 on its first day: 1600 → 1000, 1200 → 750.
    EXPECT_NEAR(view->Lines()[1].values[0], 1000, 1e-9);
    EXPECT_NEAR(view->Lines()[1].values[2], 750, 1e-9);
    EXPECT_TRUE(view->Title()->text().contains(QStringLiteral("滚动检验 1040.00")));
    ExpectLinesDrawn(view->Chart(), 3);

    // A second walk-forward takes the same tab; a damaged one leaves it as it was.
    const int count = tabs->count();
    WriteIndex(m_dir / "walk2" / "WalkForward.dat", Days({{20240103, 1000}, {20240104, 1100}}));
    ASSERT_TRUE(window->ShowWalkForward(m_dir / "walk2")) << window->LastError();
    EXPECT_EQ(tabs->count(), count);
    EXPECT_EQ(view->Lines()[0].values.back(), 1100);
    fs::create_directories(m_dir / "walk3");
    std::ofstream(m_dir / "walk3" / "WalkForward.dat", std::ios::binary) << "not records";
    EXPECT_FALSE(window->ShowWalkForward(m_dir / "walk3"));
    EXPECT_EQ(view->Lines()[0].values.back(), 1100);
    window->close();
}

} // namespace
