// The window and the chart command over the terminal host with the module
// the build produces: the custom index "AIDX900001" is read through the
// module's day-data operations with every record given back, the module's
// command item sits in the menu and on the toolbar, and closing the window
// releases the module.
#include "index/YieldItem.h"
#include "terminal/host/TerminalHost.h"
#include "terminal/model/MarketBuilder.h"
#include "terminal/window/ChartWidget.h"
#include "terminal/window/CsvTableView.h"
#include "terminal/window/DlgBoardChooser.h"
#include "terminal/window/MainWindow.h"
#include "terminal/window/ResultView.h"
#include "terminal/window/RunResult.h"
#include "terminal/window/WindowCommands.h"
#include "terminal/window/WindowUi.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QImage>
#include <QLabel>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QStatusBar>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolTip>
#include <QWindow>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

using namespace terminal;

namespace {

const std::vector<int32_t> kDays = {20240102, 20240103, 20240104, 20240105, 20240108,
                                    20240109, 20240110, 20240111, 20240112, 20240115};

std::unique_ptr<CMarket> Market()
{
    return CMarketBuilder()
        .Calendar(kDays, {3000, 3010, 2990, 3020, 3050, 3040, 3060, 3030, 3070, 3100})
        .Stock("SHHQ600000", "浦发银行", {10, 11, 12, 11, 10, 11, 12, 13, 12, 14})
        .Build();
}

void WriteIndexFile(const CTerminalHost& host)
{
    const auto dir = std::filesystem::path(host.HomeDir()) / "Quantor" / "External";
    std::filesystem::create_directories(dir);
    std::ofstream file(dir / "AtvIdx900001.dat", std::ios::binary | std::ios::trunc);
    for (std::size_t i = 0; i < kDays.size(); ++i) {
        SYieldItem item{};
        item.nDate = kDays[i];
        item.fOpen = item.fHigh = item.fLow = item.fClose = 1000.0f + 10.0f * static_cast<float>(i);
        file.write(reinterpret_cast<const char*>(&item), sizeof item);
    }
}

// Passes every call on to the module's helper and counts the records it
// hands out against those given back.
class CCountingProxy final : public host::IGoodsInfoExternalDataHelper {
public:
    explicit CCountingProxy(host::IGoodsInfoExternalDataHelper* inner) : m_inner(inner) {}
    void* GetInterface(int32_t id) override { return m_inner->GetInterface(id); }
    int32_t GetData(const char* p, int32_t a, int32_t b, int32_t c,
                    host::SExtKlineData** out) override
    {
        return Count(m_inner->GetData(p, a, b, c, out), out);
    }
    int32_t GetDataByRange(const char* p, int32_t a, int32_t b, int32_t c,
                           host::SExtKlineData** out, int32_t from, int32_t to) override
    {
        ++asked;
        return Count(m_inner->GetDataByRange(p, a, b, c, out, from, to), out);
    }
    void FreeData(host::SExtKlineData* rec) override
    {
        if (rec) {
            EXPECT_EQ(m_live.erase(rec), 1u);
            ++freed;
        }
        m_inner->FreeData(rec);
    }
    int32_t Reserved() override { return m_inner->Reserved(); }
    uint32_t GetMarketTag() override { return m_inner->GetMarketTag(); }
    int32_t GetDataLastN(const char* p, int32_t a, int32_t b, int32_t c,
                         host::SExtKlineData** out, int32_t to, int32_t k) override
    {
        ++asked;
        return Count(m_inner->GetDataLastN(p, a, b, c, out, to, k), out);
    }
    int32_t GetDataRangeLastN(const char* p, int32_t a, int32_t b, int32_t c,
                              host::SExtKlineData** out, int32_t from, int32_t to,
                              int32_t k) override
    {
        ++asked;
        return Count(m_inner->GetDataRangeLastN(p, a, b, c, out, from, to, k), out);
    }

    int asked = 0, handedOut = 0, freed = 0;

private:
    int32_t Count(int32_t ok, host::SExtKlineData** out)
    {
        if (ok && *out) {
            m_live.insert(*out);
            ++handedOut;
        }
        return ok;
    }
    host::IGoodsInfoExternalDataHelper* m_inner;
    std::set<host::SExtKlineData*> m_live;
};

class ModuleWindowTest : public ::testing::Test {
protected:
    void Load(ITerminalUi* ui = nullptr)
    {
        STerminalOptions options;
        options.ui = ui;
        m_host = CTerminalHost::Create(Market(), options);
        WriteIndexFile(*m_host);
        const SModuleLoadResult result = m_host->LoadModule(VELTRUM_MODULE_PATH);
        ASSERT_TRUE(result.ok()) << result.error;
    }

    std::unique_ptr<CTerminalHost> m_host;
};

// A run from a settings file saves no dialog settings: its reports are found
// where such a run writes them by default, once they are there.
TEST_F(ModuleWindowTest, ReportsOfARunWithoutSavedSettingsAreFoundInTheirDefaultPlace)
{
    Load();
    const auto dir = std::filesystem::path(m_host->HomeDir()) / "Quantor" / "External";
    EXPECT_TRUE(LastRunFiles(*m_host).holdingsReport.empty());
    std::ofstream(dir / "Pool.csv") << "调仓日期,股票代码,股票代码,持股数量,市值\n";
    const SRunResultFiles files = LastRunFiles(*m_host);
    EXPECT_EQ(files.holdingsReport, dir / "Pool.csv");
    EXPECT_EQ(files.fundsReport, dir / std::filesystem::u8path("900001资金状况.txt"));
    EXPECT_EQ(files.indexFile, dir / "AtvIdx900001.dat");
}

TEST_F(ModuleWindowTest, CustomIndexComesFromTheModuleAndEveryRecordIsFreed)
{
    Load();
    auto* helper = static_cast<host::IGoodsInfoExternalDataHelper*>(
        m_host->Plugin()->GetInterface(host::kIfaceExternalDataHelper));
    ASSERT_TRUE(helper);
    CCountingProxy proxy(helper);
    CChartDataSource source(m_host->GoodsDirectory(), [&proxy](const std::string& code) {
        return code == "AIDX900001" ? SExternalGoods{&proxy, "自定义指数"} : SExternalGoods{};
    });
    struct SCase {
        SDateRange range;
        std::size_t bars;
        float firstClose;
    };
    const std::vector<SCase> cases = {
        {{0, 0}, 10, 1000.0f},
        {{20240104, 20240110}, 5, 1020.0f},
        {{0, 20240105}, 4, 1000.0f},
        {{20240110, 0}, 4, 1060.0f},
        {{20250101, 0}, 0, 0.0f},
    };
    for (const SCase& c : cases) {
        std::string error;
        const auto series = source.Load("AIDX900001", c.range, &error);
        if (c.bars == 0) {
            EXPECT_FALSE(series);
            continue;
        }
        ASSERT_TRUE(series) << error;
        EXPECT_EQ(series->size() - series->firstShown, c.bars)
            << c.range.from << "-" << c.range.to;
        EXPECT_FLOAT_EQ(series->close[series->firstShown], c.firstClose);
    }
    // With a begin date the bars before it are asked for as well.
    EXPECT_EQ(proxy.asked, static_cast<int>(cases.size()) + 2);
    EXPECT_GT(proxy.handedOut, 0);
    EXPECT_EQ(proxy.freed, proxy.handedOut);
}

TEST_F(ModuleWindowTest, ChartCommandDrawsTheCustomIndexAgainstTheShanghaiIndex)
{
    Load();
    const auto file = std::filesystem::path(m_host->HomeDir()) / "idx.png";
    std::ostringstream out, err;
    ASSERT_EQ(RunHostChartCommand(*m_host,
                                  {"900001", "--overlay", "SHHQ000001", "--png", file.string(),
                                   "--size", "400x300"},
                                  out, err),
              0)
        << err.str();
    EXPECT_NE(out.str().find("AIDX900001"), std::string::npos) << out.str();
    const QImage image(QString::fromStdString(file.string()));
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), QSize(400, 300));

    // The wizard knows the module's goods as well as the market's.
    bool custom = false, stock = false;
    for (const SWizardEntry& e : HostCatalogue(*m_host)) {
        custom = custom || e.fullCode == "AIDX900001";
        stock = stock || e.fullCode == "SHHQ600000";
    }
    EXPECT_TRUE(custom);
    EXPECT_TRUE(stock);

    std::ostringstream usageErr;
    EXPECT_EQ(RunHostChartCommand(*m_host, {"900001"}, out, usageErr), 2);
    EXPECT_NE(usageErr.str().find("--png"), std::string::npos);
}

TEST_F(ModuleWindowTest, ModuleItemsRunFromTheWindowAndClosingReleasesIt)
{
    CWindowUi ui(96);
    Load(&ui);
    CMainWindow window(MakeHostChartSource(*m_host), HostCatalogue(*m_host));
    ui.SetWindow(&window);
    ui.SetBoards(&m_host->Market().boards, m_host->BoardDirectory());
    window.AddCommandItems(m_host->CommandItems());
    host::IPlugin* plugin = m_host->Plugin();
    SModuleHooks hooks;
    hooks.regularDll = static_cast<host::IPluginRegularDLL*>(
        plugin->GetInterface(host::kIfacePluginRegularDll));
    hooks.queryClose = static_cast<host::IPluginQueryClose*>(
        plugin->GetInterface(host::kIfacePluginQueryClose));
    hooks.release = [this] { m_host->UnloadModule(); };
    window.AttachModule(std::move(hooks));
    window.show();
    EXPECT_EQ(m_host->GetMainWindow(), ui.MainWindow());

    const QString text = QStringLiteral("新Veltrum系统");
    int inMenu = 0, onBar = 0;
    for (QAction* a : window.CommandMenu()->actions())
        inMenu += a->text() == text;
    for (QAction* a : window.CommandBar()->actions())
        onBar += a->text() == text;
    EXPECT_EQ(inMenu, 1);
    EXPECT_EQ(onBar, 1);
    EXPECT_TRUE(window.RunCommandItem(text.toStdString()));
    EXPECT_TRUE(window.RunCommandItem(text.toStdString()));
    // 退出 ends the first menu, below the module's item; 图表 holds charts only.
    const QList<QAction*> first = window.CommandMenu()->actions();
    ASSERT_GE(first.size(), 3);
    EXPECT_EQ(first.back()->text(), QStringLiteral("退出"));
    EXPECT_EQ(first.front()->text(), text);
    for (QAction* menu : window.menuBar()->actions()) {
        if (menu->menu() && menu->text() == QStringLiteral("图表")) {
            for (QAction* a : menu->menu()->actions()) {
                EXPECT_NE(a->text(), QStringLiteral("退出"));
            }
        }
    }
    // 取消 with no run says what it is for.
    QWidget* dialog = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->windowTitle() == QStringLiteral("Veltrum系统"))
            dialog = w;
    ASSERT_TRUE(dialog);
    for (const char* id : {"2121"}) {
        auto* control = dialog->findChild<QWidget*>(QString::fromLatin1(id));
        ASSERT_TRUE(control) << id;
        EXPECT_FALSE(control->toolTip().isEmpty()) << id;
    }

    ASSERT_TRUE(window.OpenChart("AIDX900001")) << window.LastError();
    EXPECT_EQ(window.Chart()->Model().BarCount(), 10);

    EXPECT_TRUE(window.close());
    EXPECT_EQ(m_host->Plugin(), nullptr);
    EXPECT_FALSE(window.RunCommandItem(text.toStdString()));
}

// A small market on which the module's defaults need only one value
// indicator to run.
std::unique_ptr<CMarket> RunnableMarket()
{
    std::vector<int32_t> dates;
    for (int32_t d = 20240102; d <= 20240131; ++d)
        dates.push_back(d);
    CMarketBuilder builder;
    builder.Calendar(dates);
    std::vector<std::string> codes;
    for (int i = 0; i < 3; ++i) {
        const std::string code = "SHHQ60000" + std::to_string(i);
        std::vector<float> closes;
        for (std::size_t d = 0; d < dates.size(); ++d)
            closes.push_back(10.0f + static_cast<float>(i) + 0.1f * static_cast<float>(d % 5));
        builder.Stock(code, "股票" + std::to_string(i), closes);
        builder.ReportByName(code, 20231231, 20240101, {{"主营业务收入", 100.0f * (i + 1)}});
        codes.push_back(code);
    }
    builder.Board("沪深A股", {"内地股市"}, codes);
    builder.Board("自选股", {"内地股市", "自选"}, {codes[1], codes[2]});
    return builder.Build();
}

QWidget* ModuleDialog()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->windowTitle() == QStringLiteral("Veltrum系统") && w->isVisible())
            return w;
    return nullptr;
}

template <class T>
T* Control(QWidget* parent, int id, bool directOnly = false)
{
    return parent->findChild<T*>(QString::number(id), directOnly ? Qt::FindDirectChildrenOnly
                                                                 : Qt::FindChildrenRecursively);
}

bool Choose(QComboBox* box, int index)
{
    if (!box)
        return false;
    for (int tries = 0; tries <= box->count() && box->currentIndex() != index; ++tries)
        QTest::keyClick(box, box->currentIndex() < index ? Qt::Key_Down : Qt::Key_Up);
    return box->currentIndex() == index;
}

// Answers every message box shown, keeping its text and its owner.
class CBoxAnswerer {
public:
    CBoxAnswerer()
    {
        m_timer.setInterval(10);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                auto* box = qobject_cast<QMessageBox*>(w);
                if (!box || !box->isVisible())
                    continue;
                texts.push_back(box->text().toStdString());
                modal.push_back(box->isModal());
                box->button(QMessageBox::Ok)->click();
            }
        });
        m_timer.start();
    }
    bool Saw(const std::string& text) const
    {
        return std::find(texts.begin(), texts.end(), text) != texts.end();
    }
    std::vector<std::string> texts;
    std::vector<bool> modal;

private:
    QTimer m_timer;
};

// What a person does: open "新Veltrum系统" from the menu, run a back-test in
// the module's dialog, answer its box, press "点击查看" and see the custom
// index in the window; typing "900001" opens it as well.
TEST(ModuleWindowEndToEndTest, BacktestFromTheMenuThenTheIndexChart)
{
    CWindowUi ui(96);
    STerminalOptions options;
    options.ui = &ui;
    auto host = CTerminalHost::Create(RunnableMarket(), options);
    const SModuleLoadResult loaded = host->LoadModule(VELTRUM_MODULE_PATH);
    ASSERT_TRUE(loaded.ok()) << loaded.error;
    CMainWindow window(MakeHostChartSource(*host), HostCatalogue(*host));
    ui.SetWindow(&window);
    ui.SetBoards(&host->Market().boards, host->BoardDirectory());
    window.AddCommandItems(host->CommandItems());
    window.AttachResults(HostResultSource(*host));
    SModuleHooks hooks;
    hooks.queryClose = static_cast<host::IPluginQueryClose*>(
        host->Plugin()->GetInterface(host::kIfacePluginQueryClose));
    hooks.release = [&] {
        ui.EndMessageBoxes();
        host->UnloadModule();
    };
    window.AttachModule(std::move(hooks));
    window.show();
    CBoxAnswerer answerer;
    // A fresh home has no index file yet: the window opens on the Shanghai index.
    OpenFirstChart(window);
    EXPECT_EQ(window.Chart()->Model().Series().fullCode, "SHHQ000001");
    // ... with no error over the status line's hint: no run yet is none.
    EXPECT_TRUE(window.statusBar()->currentMessage().isEmpty())
        << window.statusBar()->currentMessage().toStdString();

    QAction* item = nullptr;
    for (QAction* a : window.CommandMenu()->actions())
        if (a->text() == QStringLiteral("新Veltrum系统"))
            item = a;
    ASSERT_TRUE(item);
    item->trigger();
    QWidget* dialog = ModuleDialog();
    ASSERT_TRUE(dialog);
    // Owned by the terminal's window: it stays above it, also when the
    // chart is clicked.
    EXPECT_EQ(dialog->parentWidget(), &window);
    ASSERT_TRUE(dialog->windowHandle());
    EXPECT_EQ(dialog->windowHandle()->transientParent(), window.windowHandle());
    QTest::mouseClick(window.Chart(), Qt::LeftButton);
    EXPECT_TRUE(dialog->isVisible());

    // The dialog's board button brings up the terminal's board chooser.
    QPushButton* boardButton = nullptr;
    for (QPushButton* b : dialog->findChildren<QPushButton*>())
        if (b->text() == QStringLiteral("板块选择"))
            boardButton = b;
    ASSERT_TRUE(boardButton);
    bool chooserSeen = false;
    QTimer::singleShot(0, [&chooserSeen] {
        auto* chooser = qobject_cast<CDlgBoardChooser*>(QApplication::activeModalWidget());
        if (!chooser)
            return;
        chooserSeen = chooser->Select("内地股市\\自选\\自选股");
        auto* buttons = chooser->findChild<QDialogButtonBox*>();
        if (buttons)
            buttons->button(QDialogButtonBox::Ok)->click();
        else
            chooser->reject();
    });
    QTest::mouseClick(boardButton, Qt::LeftButton);
    EXPECT_TRUE(chooserSeen);
    EXPECT_EQ(Control<QLineEdit>(dialog, 2082)->text(), QStringLiteral("自选股"));

    ASSERT_TRUE(Choose(Control<QComboBox>(dialog, 2106), 2)); // one value row
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QWidget* row = Control<QWidget>(dialog, 999);
    ASSERT_TRUE(row);
    auto* list = Control<QComboBox>(row, 1001);
    ASSERT_TRUE(list);
    ASSERT_TRUE(Choose(list, list->findText(QStringLiteral("主营业务收入"))));
    Control<QLineEdit>(dialog, 2086)->setText("2");
    // A range the stocks' revenues lie in, so the run holds stocks.
    Control<QLineEdit>(dialog, 2008)->setText("0");
    Control<QLineEdit>(dialog, 2079)->setText("100000");
    // With both reports, for the result view.
    auto* report = Control<QCheckBox>(dialog, 5086);
    ASSERT_TRUE(report);
    report->setChecked(true);
    // The date picker's default, today, lies after the market's last day:
    // the run is refused with a box that names that day.
    QTest::mouseClick(Control<QPushButton>(dialog, 1, true), Qt::LeftButton);
    auto sawRefusal = [&answerer] {
        return std::any_of(answerer.texts.begin(), answerer.texts.end(), [](const std::string& t) {
            return t.find("2024-01-31") != std::string::npos &&
                   t.find("请选择更早的起始日期") != std::string::npos;
        });
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return sawRefusal(); }, 15000))
        << (answerer.texts.empty() ? std::string("no box") : answerer.texts.back());
    EXPECT_FALSE(answerer.Saw("数据计算完毕"));
    EXPECT_EQ(window.Chart()->Model().Series().fullCode, "SHHQ000001");

    Control<QDateEdit>(dialog, 2000, true)->setDate(QDate(2024, 1, 2));
    QTest::mouseClick(Control<QPushButton>(dialog, 1, true), Qt::LeftButton);

    ASSERT_TRUE(QTest::qWaitFor([&] { return answerer.Saw("数据计算完毕"); }, 15000))
        << (answerer.texts.empty() ? std::string("no box") : answerer.texts.back());
    EXPECT_TRUE(std::all_of(answerer.modal.begin(), answerer.modal.end(), [](bool m) { return m; }));

    // The help marks of the equity page carry the module's tooltips.
    QWidget* help = Control<QWidget>(dialog, 2152); // the mark after the stock deviation rule
    ASSERT_TRUE(help);
    ASSERT_TRUE(help->isVisible());
    const QPoint at = help->rect().center();
    QHelpEvent hover(QEvent::ToolTip, at, help->mapToGlobal(at));
    QApplication::sendEvent(help, &hover);
    EXPECT_TRUE(QToolTip::isVisible());
    EXPECT_TRUE(QToolTip::text().startsWith(QStringLiteral("个股偏离度"))) << QToolTip::text().toStdString();
    QToolTip::hideText();

    // The result view comes up by itself with the run's figures and reports.
    window.CheckForNewResult();
    CResultView* results = window.Results();
    ASSERT_TRUE(results->isVisible());
    ASSERT_GT(results->Figures()->rowCount(), 5);
    EXPECT_EQ(results->Figures()->item(0, 0)->text(), QStringLiteral("模拟天数"));
    EXPECT_TRUE(results->Figures()->item(0, 1)->text().startsWith(QStringLiteral("29 (2024-01-02")))
        << results->Figures()->item(0, 1)->text().toStdString();
    EXPECT_EQ(results->Funds()->Table().rowCount(), 29);
    EXPECT_GT(results->Holdings()->Table().rowCount(), 0);
    EXPECT_TRUE(results->Note()->isHidden());

    OpenFirstChart(window);
    EXPECT_EQ(window.Chart()->Model().Series().fullCode, "AIDX900001");
    // The index has no volume: its lower pane is the drawdown.
    EXPECT_FALSE(window.Chart()->Model().HasVolume());
    window.OpenChart("SHHQ000001");
    QTest::mouseClick(Control<QPushButton>(dialog, 2148, true), Qt::LeftButton);
    const CChartModel& model = window.Chart()->Model();
    EXPECT_EQ(model.Series().fullCode, "AIDX900001");
    EXPECT_GT(model.BarCount(), 10);
    EXPECT_EQ(model.Series().dates.front(), 20240102);

    window.OpenChart("SHHQ000001");
    window.activateWindow();
    QTest::keyClicks(&window, "9");
    ASSERT_TRUE(window.Wizard());
    window.Wizard()->SetText(QStringLiteral("900001"));
    QTest::keyClick(window.Wizard()->findChild<QLineEdit*>(), Qt::Key_Return);
    EXPECT_EQ(model.Series().fullCode, "AIDX900001");

    // A second run with other settings: the chart on the custom index draws
    // the new index by itself, with nothing typed or pressed.
    // An earlier command-line run's web report, figures and picture lie
    // beside the index: the run brings them up to itself.
    const SRunResultFiles web = LastRunFiles(*host);
    for (const auto& file : {web.htmlReport, web.jsonReport, web.chartImage}) {
        std::ofstream(file) << "an earlier run's";
        std::filesystem::last_write_time(file, std::filesystem::file_time_type::clock::now() -
                                                   std::chrono::hours(1));
    }
    auto slurp = [](const std::filesystem::path& file) {
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    const float before = model.Series().close.back();
    const auto boxes = std::count(answerer.texts.begin(), answerer.texts.end(), "数据计算完毕");
    Control<QLineEdit>(dialog, 2086)->setText("1");
    QTest::mouseClick(Control<QPushButton>(dialog, 1, true), Qt::LeftButton);
    auto newFigure = [&] {
        return std::count(answerer.texts.begin(), answerer.texts.end(), "数据计算完毕") > boxes &&
               model.Series().close.back() != before;
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return newFigure(); }, 15000)) << "the chart still shows " << before;
    std::string error;
    const auto fresh = MakeHostChartSource(*host).Load("AIDX900001", {}, &error);
    ASSERT_TRUE(fresh) << error;
    EXPECT_EQ(model.Series().close.back(), fresh->close.back());
    EXPECT_TRUE(QTest::qWaitFor([&] { return slurp(web.chartImage) != "an earlier run's"; }, 5000));
    EXPECT_NE(slurp(web.htmlReport).find("<html"), std::string::npos);
    EXPECT_NE(slurp(web.jsonReport).find("\"finalIndex\""), std::string::npos) << slurp(web.jsonReport).substr(0, 200);
    EXPECT_FALSE(QImage(QString::fromStdString(web.chartImage.string())).isNull());
    EXPECT_FALSE(WebReportStale(web));
    EXPECT_TRUE(window.Results()->WebReportButton()->isEnabled());

    EXPECT_TRUE(window.close());
    EXPECT_EQ(host->Plugin(), nullptr);
    QApplication::processEvents();
    EXPECT_EQ(ModuleDialog(), nullptr);
}

} // namespace
