// The table files shown in the window and the result view: report files in
// GBK come out as the run wrote them, dates as dates, numbers sorting by
// value; the result view fills its figures and both tables from a run's
// files, says when nothing was selected or there is no result yet, and
// opens any other table file in a tab of its own.
#include "analytics/ForecastJson.h"
#include "common/Text.h"
#include "index/YieldItem.h"
#include "terminal/window/CsvTableModel.h"
#include "terminal/window/CsvTableView.h"
#include "terminal/window/ForecastView.h"
#include "terminal/window/ResultView.h"

#include <QApplication>
#include <QComboBox>

#include <QLabel>
#include <QSortFilterProxyModel>
#include <QTabWidget>
#include <QTableWidget>

#include <QImage>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

using namespace terminal;

namespace {

namespace fs = std::filesystem;

class ResultViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = fs::temp_directory_path() / ("veltrum_result_" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    // Writes UTF-8 text as the run does: in GBK.
    fs::path WriteGbk(const std::string& name, const std::string& utf8)
    {
        const fs::path path = dir / fs::u8path(name);
        std::ofstream(path, std::ios::binary) << common::Utf8ToGbk(utf8);
        return path;
    }
    fs::path WriteIndex(const std::vector<float>& values)
    {
        std::vector<SYieldItem> items;
        int32_t date = 20240102;
        for (float v : values)
            items.push_back(SYieldItem{date++, 0, 500000.0, 500000.0, v, v, v, v});
        const fs::path path = dir / "AtvIdx900001.dat";
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(items.data()),
                   static_cast<std::streamsize>(items.size() * sizeof(SYieldItem)));
        return path;
    }
    static QString Cell(const QAbstractItemModel& model, int row, int column)
    {
        return model.data(model.index(row, column)).toString();
    }

    fs::path dir;
};

TEST_F(ResultViewTest, ReportTablesKeepTheirTextShowDatesAndSortByValue)
{
    const fs::path funds = WriteGbk("900001资金状况.txt",
                                    "日期,权益,市值,机动资金,固收,总资金\n"
                                    "20240103,9.50,9.00,0.50,100.00,109.50\n"
                                    "20240102,10.00,9.00,1.00,100.00,110.00\n"
                                    "20240104,100.25,99.00,1.25,100.00,200.25\n");
    CCsvTableView view;
    std::string error;
    ASSERT_TRUE(view.Load(funds, error)) << error;
    const CCsvTableModel& table = view.Table();
    ASSERT_EQ(table.rowCount(), 3);
    ASSERT_EQ(table.columnCount(), 6);
    EXPECT_EQ(table.headerData(1, Qt::Horizontal).toString(), QStringLiteral("权益"));
    EXPECT_EQ(table.KindOf(0), CCsvTableModel::EColumnKind::Date);
    EXPECT_EQ(table.KindOf(1), CCsvTableModel::EColumnKind::Number);
    // The file's order and text, the date as a date.
    EXPECT_EQ(Cell(table, 0, 0), QStringLiteral("2024-01-03"));
    EXPECT_EQ(Cell(table, 0, 1), QStringLiteral("9.50"));

    // Sorted by value, not by text: 9.50 < 10.00 < 100.25.
    QSortFilterProxyModel& sorted = view.Sorted();
    sorted.sort(1, Qt::AscendingOrder);
    EXPECT_EQ(Cell(sorted, 0, 1), QStringLiteral("9.50"));
    EXPECT_EQ(Cell(sorted, 1, 1), QStringLiteral("10.00"));
    EXPECT_EQ(Cell(sorted, 2, 1), QStringLiteral("100.25"));
    sorted.sort(0, Qt::AscendingOrder);
    EXPECT_EQ(Cell(sorted, 0, 0), QStringLiteral("2024-01-02"));
}

TEST_F(ResultViewTest, EmptyNumberCellsSortLastInEitherOrder)
{
    const fs::path results = dir / "results.csv";
    std::ofstream(results, std::ios::binary) << "run,sharpe\n"
                                                "a,0.5\n"
                                                "refused,\n"
                                                "b,1.5\n";
    CCsvTableView view;
    std::string error;
    ASSERT_TRUE(view.Load(results, error)) << error;
    QSortFilterProxyModel& sorted = view.Sorted();
    for (const Qt::SortOrder order : {Qt::AscendingOrder, Qt::DescendingOrder}) {
        sorted.sort(1, order);
        EXPECT_EQ(Cell(sorted, 2, 0), QStringLiteral("refused")) << order;
        EXPECT_EQ(Cell(sorted, 0, 0), order == Qt::AscendingOrder ? QStringLiteral("a")
                                                                   : QStringLiteral("b"));
    }
}

TEST_F(ResultViewTest, HoldingsNamesAndCodesStayText)
{
    const fs::path holdings = WriteGbk("Pool.csv",
                                       "调仓日期,股票代码,股票代码,持股数量,市值\n"
                                       "20240102,600000,浦发银行,100,1000.000000\n"
                                       "20240102,000001,平安银行,200,2400.000000\n");
    CCsvTableModel table;
    std::string error;
    ASSERT_TRUE(table.Load(holdings, error)) << error;
    EXPECT_EQ(Cell(table, 1, 2), QStringLiteral("平安银行"));
    // A code keeps its leading zeros.
    EXPECT_EQ(Cell(table, 1, 1), QStringLiteral("000001"));
    EXPECT_EQ(table.KindOf(2), CCsvTableModel::EColumnKind::Text);
}

TEST_F(ResultViewTest, AMissingFileIsAnErrorAndAnEmptyTable)
{
    CCsvTableModel table;
    std::string error;
    EXPECT_FALSE(table.Load(dir / "none.csv", error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(table.rowCount(), 0);
    EXPECT_EQ(table.columnCount(), 0);
}

TEST_F(ResultViewTest, ShowsTheRunsFiguresAndBothReports)
{
    SRunResultFiles files;
    files.indexFile = WriteIndex({1000.0f, 1010.0f, 990.0f});
    files.fundsReport = WriteGbk("900001资金状况.txt",
                                 "日期,权益,市值,机动资金,固收,总资金\n"
                                 "20240102,500000.00,490000.00,10000.00,500000.00,1000000.00\n"
                                 "20240103,510000.00,500000.00,10000.00,500000.00,1010000.00\n"
                                 "20240104,490000.00,480000.00,10000.00,500000.00,990000.00\n");
    files.holdingsReport = WriteGbk("Pool.csv",
                                    "调仓日期,股票代码,股票代码,持股数量,市值\n"
                                    "20240102,600000,浦发银行,100,1000.000000\n");
    const SRunResult result = ReadRunResult(files, nullptr, nullptr);
    ASSERT_TRUE(result.hasDays) << result.error;
    EXPECT_FALSE(result.nothingSelected);

    CResultView view;
    view.ShowRun(result, files);
    QTableWidget* figures = view.Figures();
    ASSERT_GE(figures->rowCount(), 6);
    auto valueOf = [figures](const QString& label) {
        for (int r = 0; r < figures->rowCount(); ++r)
            if (figures->item(r, 0)->text() == label)
                return figures->item(r, 1)->text();
        return QString();
    };
    EXPECT_EQ(valueOf(QStringLiteral("模拟天数")), QStringLiteral("3 (2024-01-02 至 2024-01-04)"));
    EXPECT_EQ(valueOf(QStringLiteral("最终指数")), QStringLiteral("990.00"));
    EXPECT_EQ(valueOf(QStringLiteral("持有股票")), QStringLiteral("1 只股票"));
    EXPECT_FALSE(valueOf(QStringLiteral("夏普比率")).startsWith(QStringLiteral("—")));
    EXPECT_EQ(valueOf(QStringLiteral("总收益率")), QStringLiteral("-1.00 %"));
    EXPECT_TRUE(valueOf(QStringLiteral("最大回撤")).startsWith(QStringLiteral("1.98 %")));
    EXPECT_EQ(view.Funds()->Table().rowCount(), 3);
    EXPECT_EQ(view.Holdings()->Table().rowCount(), 1);
    EXPECT_TRUE(view.Note()->isHidden());
}

TEST_F(ResultViewTest, SaysWhenNoStockWasSelectedOrThereIsNoResult)
{
    SRunResultFiles files;
    files.indexFile = WriteIndex({1000.0f, 1000.0f});
    files.holdingsReport = WriteGbk("Pool.csv", "调仓日期,股票代码,股票代码,持股数量,市值\n");
    const SRunResult flat = ReadRunResult(files, nullptr, nullptr);
    EXPECT_TRUE(flat.nothingSelected);
    CResultView view;
    view.ShowRun(flat, files);
    EXPECT_FALSE(view.Note()->isHidden());
    EXPECT_TRUE(view.Note()->text().contains(QStringLiteral("没有股票通过选股条件")));
    // Figures that mean nothing for such a run say so instead of a number.
    auto valueOf = [&view](const QString& label) {
        for (int r = 0; r < view.Figures()->rowCount(); ++r)
            if (view.Figures()->item(r, 0)->text() == label)
                return view.Figures()->item(r, 1)->text();
        return QString();
    };
    EXPECT_EQ(valueOf(QStringLiteral("持有股票")), QStringLiteral("没有买进任何股票"));
    EXPECT_TRUE(valueOf(QStringLiteral("平均权益占比")).startsWith(QStringLiteral("— 没有买进股票")))
        << valueOf(QStringLiteral("平均权益占比")).toStdString();
    EXPECT_TRUE(valueOf(QStringLiteral("夏普比率")).contains(QStringLiteral("没有意义")))
        << valueOf(QStringLiteral("夏普比率")).toStdString();

    // An index file without days (or none at all) is no result.
    files.indexFile = WriteIndex({});
    const SRunResult none = ReadRunResult(files, nullptr, nullptr);
    EXPECT_FALSE(none.hasDays);
    view.ShowRun(none, files);
    EXPECT_TRUE(view.Note()->text().contains(QStringLiteral("还没有回测结果")));
    // ... and says where a run is started.
    EXPECT_TRUE(view.Note()->text().contains(QStringLiteral("新Veltrum系统")));
    EXPECT_EQ(view.Figures()->rowCount(), 0);
}

// A run that wrote no reports (the dialog's default) leaves the report tabs
// saying why they are empty and how to fill them, on screen as well.
TEST_F(ResultViewTest, ReportTabsOfARunWithoutReportsSayHowToGetThem)
{
    SRunResultFiles files;
    files.indexFile = WriteIndex({1000.0f, 1010.0f});
    CResultView view;
    view.resize(600, 400);
    view.ShowRun(ReadRunResult(files, nullptr, nullptr), files);
    for (CCsvTableView* table : {view.Funds(), view.Holdings()}) {
        EXPECT_EQ(table->Table().rowCount(), 0);
        EXPECT_TRUE(table->EmptyNote().contains(QStringLiteral("勾选“输出持仓报告”")))
            << table->EmptyNote().toStdString();
        table->resize(500, 300);
        const QImage shot = table->grab().toImage();
        const QColor base = table->palette().color(QPalette::Base);
        int inked = 0;
        // The middle of the table, away from its frame and headers.
        for (int y = shot.height() / 4; y < shot.height() * 3 / 4; y += 2)
            for (int x = shot.width() / 4; x < shot.width() * 3 / 4; x += 2)
                inked += shot.pixelColor(x, y) != base;
        EXPECT_GT(inked, 50) << "the tab is blank";
    }
    EXPECT_TRUE(view.Funds()->EmptyNote().contains(QStringLiteral("资金状况报告")));
    EXPECT_TRUE(view.Holdings()->EmptyNote().contains(QStringLiteral("持仓报告")));
}

TEST_F(ResultViewTest, OtherTableFilesOpenInTheirOwnTabOnce)
{
    const fs::path results = WriteGbk("results.csv", "run,total_return\n1,0.25\n2,-0.5\n");
    CResultView view;
    const int before = view.Tabs()->count();
    std::string error;
    ASSERT_TRUE(view.OpenTable(results, error)) << error;
    ASSERT_TRUE(view.OpenTable(results, error)) << error;
    EXPECT_EQ(view.Tabs()->count(), before + 1);
    EXPECT_EQ(view.Tabs()->tabText(before), QStringLiteral("results.csv"));
    EXPECT_FALSE(view.OpenTable(dir / "none.csv", error));
    EXPECT_EQ(view.Tabs()->count(), before + 1);
}

QStringList Headings(const CCsvTableModel& table)
{
    QStringList out;
    for (int c = 0; c < table.columnCount(); ++c)
        out << table.headerData(c, Qt::Horizontal).toString();
    return out;
}

// The views show the files in the words and units of the rest of the view;
// the files stay as they are, and sorting still goes by the file's values.
TEST_F(ResultViewTest, ReportsAndSweepResultsReadInTheViewsWordsAndUnits)
{
    SRunResultFiles files;
    files.indexFile = WriteIndex({1000.0f, 1010.0f});
    files.holdingsReport = WriteGbk("Pool.csv",
                                    "调仓日期,股票代码,股票代码,持股数量,市值\n"
                                    "20240102,600000,浦发银行,2600,58395.996094\n");
    CResultView view;
    view.ShowRun(ReadRunResult(files, nullptr, nullptr), files);
    const CCsvTableModel& holdings = view.Holdings()->Table();
    EXPECT_EQ(Headings(holdings), (QStringList{"调仓日期", "股票代码", "股票名称", "持股数量", "市值"}));
    EXPECT_EQ(holdings.data(holdings.index(0, 4)).toString(), QStringLiteral("58396.00"));
    EXPECT_DOUBLE_EQ(holdings.data(holdings.index(0, 4), CCsvTableModel::kSortRole).toDouble(), 58395.996094);

    const fs::path results = WriteGbk("results.csv",
                                      "run_id,positionCount,status,message,return,annual_return,sharpe,fees\n"
                                      "abcb5662d656,10,ok,,3.337550,0.161500,0.839123,1234.5\n"
                                      "d41f033d58d2,0,invalid,仓位数量必须大于0,,,,\n");
    std::string error;
    ASSERT_TRUE(view.OpenTable(results, error)) << error;
    auto* sweep = qobject_cast<CCsvTableView*>(view.Tabs()->currentWidget());
    ASSERT_TRUE(sweep);
    const CCsvTableModel& table = sweep->Table();
    EXPECT_EQ(Headings(table), (QStringList{"运行编号", "positionCount", "状态", "说明", "总收益率 %",
                                            "年化收益率 %", "夏普比率", "手续费 (元)"}));
    struct SCell {
        int row, column;
        const char* shown;
    };
    const SCell cells[] = {
        {0, 0, "abcb5662d656"}, {0, 2, "完成"}, {0, 4, "333.75"}, {0, 5, "16.15"},
        {0, 6, "0.839"},        {0, 7, "1234.50"}, {1, 2, "设置无效"}, {1, 4, ""},
    };
    for (const SCell& c : cells)
        EXPECT_EQ(table.data(table.index(c.row, c.column)).toString(), QString::fromUtf8(c.shown))
            << c.row << "," << c.column;
    // Opened again (the file rewritten by a resumed sweep), it reads the same.
    ASSERT_TRUE(view.OpenTable(results, error)) << error;
    EXPECT_EQ(table.data(table.index(0, 4)).toString(), QStringLiteral("333.75"));
    EXPECT_EQ(table.ColumnOf(QStringLiteral("run_id")), 0);
}

} // namespace

namespace {

// A small forecast's document, as the dialog's page leaves it.
fs::path WriteForecast(const fs::path& dir)
{
    analytics::SForecastHistory history;
    history.returns = {0.01, -0.02, 0.015, 0.0, -0.005, 0.02};
    history.dates.assign(history.returns.size(), 20240102);
    analytics::SForecastOptions options;
    options.days = 300;
    options.paths = 200;
    options.shares = {0.5, 0.9};
    analytics::SForecastResult result;
    std::string error;
    EXPECT_TRUE(analytics::RunForecast(history, analytics::SForecastRules(), options, result, error)) << error;
    const fs::path path = dir / "AtvIdx900001.forecast.json";
    std::ofstream(path) << analytics::ForecastToJson(result, analytics::SForecastSource()).dump();
    return path;
}

} // namespace

TEST_F(ResultViewTest, ForecastShowsItsFanAndFiguresInATabOfItsOwn)
{
    CResultView view;
    std::string error;
    // Not a forecast: no tab.
    const fs::path bad = WriteGbk("AtvIdx900001.forecast.json", "{\"format\": \"other\"}");
    EXPECT_FALSE(view.ShowForecast(bad, error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(view.Tabs()->count(), 3);

    const fs::path file = WriteForecast(dir);
    ASSERT_TRUE(view.ShowForecast(file, error)) << error;
    ASSERT_EQ(view.Tabs()->count(), 4);
    EXPECT_EQ(view.Tabs()->tabText(3), QStringLiteral("未来回测"));
    EXPECT_EQ(view.Tabs()->currentIndex(), 3);
    CForecastView* forecast = view.Forecast();
    ASSERT_NE(forecast, nullptr);
    EXPECT_EQ(forecast->Table()->columnCount(), 3);
    EXPECT_EQ(forecast->Table()->horizontalHeaderItem(2)->text(), QStringLiteral("权益 90 %"));
    EXPECT_EQ(forecast->Shares()->count(), 2);
    EXPECT_EQ(forecast->Result().shares[1].bands.size(), 300u);
    // The second share's fan on choosing it; the picture is drawn.
    forecast->Shares()->setCurrentIndex(1);
    forecast->resize(800, 600);
    const QImage image = forecast->Fan()->grab().toImage();
    int red = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            red += image.pixelColor(x, y).red() > 150 && image.pixelColor(x, y).green() < 120;
    EXPECT_GT(red, 50);
    // A new forecast fills the same tab; a closed tab comes back.
    ASSERT_TRUE(view.ShowForecast(file, error));
    EXPECT_EQ(view.Tabs()->count(), 4);
    emit view.Tabs()->tabCloseRequested(3);
    QApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(view.Tabs()->count(), 3);
    ASSERT_TRUE(view.ShowForecast(file, error));
    EXPECT_EQ(view.Tabs()->count(), 4);
}
