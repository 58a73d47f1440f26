// The user's guide's pictures of the module's dialogs, made from the built
// module in the terminal's own host on the sample market, driven as a user
// would: the main dialog filled in with the guide's example and run, the
// technical-selection layout, the liquidity page with the guide's
// comparison, and the terminal's window with the run's result view. Each picture is checked to show what the guide says it shows.
//
// With VELTRUM_GUIDE_IMAGES set to a folder the pictures are written there
// (tools/guide-refresh.sh passes docs/guide/images); otherwise into a
// temporary folder that is removed again. The host's home folder is the
// relative "sample", so no picture carries a machine path.
#include "terminal/generate/SampleGenerator.h"
#include "terminal/host/TerminalHost.h"
#include "terminal/replay/ReplayService.h"
#include "terminal/window/MainWindow.h"
#include "terminal/window/ForecastView.h"
#include "terminal/window/ReplayView.h"
#include "terminal/window/ResultView.h"
#include "terminal/window/WindowCommands.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace {

QApplication& App()
{
    static int argc = 1;
    static char arg0[] = "guide_screens";
    static char* argv[] = {arg0, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

template <class T>
T* Find(QWidget* parent, int id, bool directOnly = false)
{
    return parent->findChild<T*>(QString::number(id), directOnly ? Qt::FindDirectChildrenOnly
                                                                 : Qt::FindChildrenRecursively);
}

QWidget* MainDialog()
{
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->windowTitle() == QString::fromUtf8("Veltrum系统") && w->isVisible())
            return w;
    }
    return nullptr;
}

// The child page of the dialog that holds the control id.
QWidget* PageWith(QWidget* dialog, int id)
{
    for (QWidget* page : dialog->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (Find<QWidget>(page, id, true) != nullptr)
            return page;
    }
    return nullptr;
}

// Moves a drop-down list to the entry with the text, with the keyboard.
bool Choose(QComboBox* box, const QString& text)
{
    if (box == nullptr)
        return false;
    const int index = box->findText(text);
    if (index < 0)
        return false;
    for (int tries = 0; tries <= box->count() && box->currentIndex() != index; ++tries)
        QTest::keyClick(box, box->currentIndex() < index ? Qt::Key_Down : Qt::Key_Up);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return box->currentIndex() == index;
}

// Types into an edit as a user would: focus in, replace the text, focus out
// (the pages react when an edit loses its focus).
void Type(QLineEdit* edit, const QString& text, QWidget* next)
{
    ASSERT_NE(edit, nullptr);
    edit->setFocus(Qt::MouseFocusReason);
    QApplication::processEvents();
    edit->selectAll();
    edit->setText(text);
    if (next != nullptr)
        next->setFocus(Qt::MouseFocusReason);
    QApplication::processEvents();
}

QComboBox* IndicatorList(QWidget* dialog, int rowListId)
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QWidget* row = Find<QWidget>(dialog, rowListId);
    return row != nullptr ? Find<QComboBox>(row, 1001) : nullptr;
}

bool HasMessage(const terminal::CTerminalHost& host, const std::string& text)
{
    const auto messages = host.Messages();
    return std::find(messages.begin(), messages.end(), text) != messages.end();
}

class GuideScreens : public ::testing::Test {
protected:
    void SetUp() override
    {
        App();
        const char* out = std::getenv("VELTRUM_GUIDE_IMAGES");
        m_images = out != nullptr && *out ? QDir(QString::fromLocal8Bit(out)).absolutePath()
                                          : m_scratch.filePath("images");
        QDir().mkpath(m_images);
        // A relative home folder: the dialogs show paths below "sample".
        m_oldDir = std::filesystem::current_path();
        std::filesystem::current_path(m_work.path().toStdString());

        std::string error;
        auto market = terminal::CSampleGenerator::Generate(terminal::SGenerateOptions{}, error);
        ASSERT_NE(market, nullptr) << error;
        terminal::STerminalOptions options;
        options.homeDir = "sample";
        m_host = terminal::CTerminalHost::Create(std::move(market), options);
        // The replay the program's host offers the module's "交割单回测" page.
        m_replay = std::make_unique<terminal::replay::CReplayService>(m_host->Market(), "sample");
        m_host->AddService(host::kServiceReplay, static_cast<host::IReplayService*>(m_replay.get()));
        const terminal::SModuleLoadResult loaded = m_host->LoadModule(VELTRUM_MODULE_PATH);
        ASSERT_TRUE(loaded.ok()) << loaded.error;
        ASSERT_TRUE(m_host->RunCommandItem("新Veltrum系统"));
        m_dialog = MainDialog();
        ASSERT_NE(m_dialog, nullptr);
        QApplication::processEvents();
    }

    void TearDown() override
    {
        if (m_host)
            m_host->UnloadModule();
        QApplication::processEvents();
        m_host.reset();
        std::filesystem::current_path(m_oldDir);
    }

    // Saves the widget as images/name and checks that it is a real picture.
    void Shoot(QWidget* widget, const char* name)
    {
        widget->repaint();
        QApplication::processEvents();
        const QString path = m_images + "/" + name;
        ASSERT_TRUE(widget->grab().save(path, "PNG")) << path.toStdString();
        const QImage image(path);
        EXPECT_GT(image.width(), 400) << name;
        EXPECT_GT(image.height(), 300) << name;
    }

    // Clicks the page tab "固收管理" (index 1) of the lower panel: the tabs
    // stand on the top edge of the hidden frame 2084.
    void ClickLiquidityTab()
    {
        QWidget* frame = Find<QWidget>(m_dialog, 2084, true);
        ASSERT_NE(frame, nullptr);
        const QRect r = frame->geometry();
        const int label = QFontMetrics(m_dialog->font()).horizontalAdvance(QString::fromUtf8("权益管理"));
        // First tab: label + 14 px wide, then a gap of 14 px; aim at the
        // second tab's left part, well inside its top rectangle.
        const QPoint at(r.left() + label + 14 + 14 + 10, r.top() - 12);
        QTest::mouseClick(m_dialog, Qt::LeftButton, Qt::NoModifier, at);
        QApplication::processEvents();
    }

    QTemporaryDir m_scratch;
    QTemporaryDir m_work;
    QString m_images;
    std::filesystem::path m_oldDir;
    std::unique_ptr<terminal::replay::CReplayService> m_replay; // outlives the host
    std::unique_ptr<terminal::CTerminalHost> m_host;
    QWidget* m_dialog = nullptr;
};

// The dialog with the settings of docs/guide/examples/value.json, after its
// run: "数据计算完毕" has been shown and the index served.
TEST_F(GuideScreens, MainDialogWithTheGuideExampleRunsIt)
{
    QWidget* equity = PageWith(m_dialog, 2105);
    ASSERT_NE(equity, nullptr);
    auto* date = Find<QDateEdit>(m_dialog, 2000, true);
    ASSERT_NE(date, nullptr);
    date->setDate(QDate(2020, 1, 2));

    auto* positions = Find<QLineEdit>(PageWith(m_dialog, 2085), 2086);
    auto* equityPct = Find<QLineEdit>(PageWith(m_dialog, 2085), 2085);
    Type(positions, "5", equityPct);
    ASSERT_TRUE(Choose(Find<QComboBox>(equity, 2106), "2"));
    ASSERT_TRUE(Choose(IndicatorList(equity, 999), QString::fromUtf8("市盈率")));
    Type(Find<QLineEdit>(equity, 2008), "0", nullptr);
    Type(Find<QLineEdit>(equity, 2079), "30", nullptr);
    Type(Find<QLineEdit>(equity, 2010), "10", nullptr);
    ASSERT_TRUE(Choose(IndicatorList(equity, 998), QString::fromUtf8("净资产收益率")));
    Type(Find<QLineEdit>(equity, 2026), "0", nullptr);
    Type(Find<QLineEdit>(equity, 2028), "100", nullptr);
    ASSERT_TRUE(Choose(Find<QComboBox>(equity, 2030), QString::fromUtf8("从大到小")));
    // The last row follows the position count of the benchmark page.
    ASSERT_EQ(Find<QLineEdit>(equity, 2033)->text(), QString("5"));
    QTest::mouseClick(Find<QAbstractButton>(equity, 2094), Qt::LeftButton); // 月
    Type(Find<QLineEdit>(equity, 2146), "3", nullptr);
    QTest::mouseClick(Find<QAbstractButton>(equity, 5086), Qt::LeftButton); // 输出持仓报告

    m_host->ClearMessages();
    QTest::mouseClick(Find<QPushButton>(m_dialog, 1, true), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return HasMessage(*m_host, "数据计算完毕"); }, 30000))
        << (m_host->Messages().empty() ? std::string("no message") : m_host->Messages().back());
    QTest::qWait(250); // the timer tick that returns the buttons to idle
    Shoot(m_dialog, "dialog-example.png");

    // The run is the guide's example: its first day holds the five stocks
    // the guide's worked example buys (the check recomputes their numbers).
    QFile pool("sample/Quantor/External/Pool.csv");
    ASSERT_TRUE(pool.open(QIODevice::ReadOnly));
    pool.readLine();
    EXPECT_TRUE(QString::fromLatin1(pool.readLine()).startsWith("20200102,600105,"));

    // The terminal's window after that run: the custom index against the
    // Shanghai index, and the result view with its key figures and the
    // funds report.
    terminal::CMainWindow window(terminal::MakeHostChartSource(*m_host),
                                 terminal::HostCatalogue(*m_host));
    window.AddCommandItems(m_host->CommandItems());
    window.AttachResults(terminal::HostResultSource(*m_host));
    window.resize(1100, 760);
    window.SetOverlayCode(terminal::kShanghaiIndexCode);
    ASSERT_TRUE(window.OpenChart(terminal::kCustomIndexCode)) << window.LastError();
    window.show();
    window.ShowLastResult();
    QTest::qWait(100);
    terminal::CResultView* results = window.Results();
    ASSERT_NE(results, nullptr);
    ASSERT_TRUE(results->isVisible());
    QTableWidget* figures = results->Figures();
    ASSERT_GT(figures->rowCount(), 5);
    // The run of the sample calendar from the example's start date.
    EXPECT_EQ(figures->item(0, 0)->text(), QString::fromUtf8("模拟天数"));
    EXPECT_TRUE(figures->item(0, 1)->text().startsWith("1485 (2020-01-02"))
        << figures->item(0, 1)->text().toStdString();
    Shoot(&window, "result-view.png");
    results->Tabs()->setCurrentIndex(1); // 资金状况
    QTest::qWait(50);
    Shoot(&window, "result-funds.png");

    // The run's futures: the run-kind strip's "未来回测" tab, five years of
    // 5000 paths for three equity shares, on the forecast page and in the
    // result view.
    QWidget* frame = Find<QWidget>(m_dialog, 2147, true);
    ASSERT_NE(frame, nullptr);
    const int label = QFontMetrics(m_dialog->font()).horizontalAdvance(QString::fromUtf8("历史回测"));
    QTest::mouseClick(m_dialog, Qt::LeftButton, Qt::NoModifier,
                      QPoint(frame->geometry().left() + label + 14 + 14 + 10, frame->geometry().top() - 12));
    QApplication::processEvents();
    QWidget* forecast = PageWith(m_dialog, 2208);
    ASSERT_NE(forecast, nullptr);
    ASSERT_TRUE(forecast->isVisible());
    Find<QLineEdit>(forecast, 2201)->setText("5");
    Find<QLineEdit>(forecast, 2202)->setText("5000");
    QTest::mouseClick(Find<QPushButton>(forecast, 2208), Qt::LeftButton);
    QLabel* status = Find<QLabel>(forecast, 2209);
    ASSERT_NE(status, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return status->text().contains(QString::fromUtf8("条路径")); }, 30000));
    ASSERT_TRUE(status->text().startsWith(QString::fromUtf8("5000 条路径"))) << status->text().toStdString();
    Shoot(m_dialog, "forecast-page.png");
    window.CheckForNewResult();
    QTest::qWait(50);
    ASSERT_NE(results->Forecast(), nullptr);
    EXPECT_EQ(results->Forecast()->Result().shares.size(), 3u);
    Shoot(&window, "forecast-result.png");

    // The guide's sample statement on the strip's "交割单回测" page, and the
    // account beside this run's 900001 and the Shanghai index in the result
    // view.
    std::filesystem::copy_file(std::filesystem::path(VELTRUM_SOURCE_DIR) / "examples" / "statement" /
                                   "交割单示例.csv",
                               "交割单示例.csv");
    QTest::mouseClick(m_dialog, Qt::LeftButton, Qt::NoModifier,
                      QPoint(frame->geometry().left() + 2 * (label + 14 + 14) + 10, frame->geometry().top() - 12));
    QApplication::processEvents();
    QWidget* replayPage = PageWith(m_dialog, 2307);
    ASSERT_NE(replayPage, nullptr);
    ASSERT_TRUE(replayPage->isVisible());
    Find<QLineEdit>(replayPage, 2301)->setText(QString::fromUtf8("交割单示例.csv"));
    QTest::mouseClick(Find<QPushButton>(replayPage, 2307), Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_EQ(Find<QLabel>(replayPage, 2308)->text(), QString::fromUtf8("已回放，2 处费用与规则不符。"));
    Shoot(m_dialog, "replay-page.png");
    window.CheckForNewResult();
    QTest::qWait(50);
    ASSERT_NE(results->Replay(), nullptr);
    EXPECT_EQ(results->Replay()->Lines().size(), 3u);
    Shoot(&window, "replay-result.png");
}

// "价值选股后技术增强" with two value rows: the technical row follows row 2
// and the red warning shows.
TEST_F(GuideScreens, TechnicalEnhancementLayout)
{
    QWidget* equity = PageWith(m_dialog, 2105);
    ASSERT_NE(equity, nullptr);
    ASSERT_TRUE(Choose(Find<QComboBox>(equity, 2106), "2"));
    ASSERT_TRUE(Choose(Find<QComboBox>(equity, 2105), QString::fromUtf8("价值选股后技术增强")));
    QTest::mouseClick(Find<QAbstractButton>(equity, 2070), Qt::LeftButton); // MA10大于 MA60
    EXPECT_TRUE(Find<QWidget>(equity, 5122)->isVisible());
    auto* techLabel = Find<QLabel>(equity, 2046);
    ASSERT_NE(techLabel, nullptr);
    EXPECT_EQ(techLabel->text(), QString::fromUtf8("3.在2的基础上进行技术增强筛选(同时符合):"));
    Shoot(equity, "equity-tech.png");
}

// The liquidity page with the guide's comparison: 25 万 needed, 5 %, 30
// days, 100 % used, on the default products made today.
TEST_F(GuideScreens, LiquidityPageComparesTheGuideExample)
{
    ClickLiquidityTab();
    QWidget* page = PageWith(m_dialog, 2123);
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(page->isVisible());
    Type(Find<QLineEdit>(page, 2001), "25", nullptr);
    Type(Find<QLineEdit>(page, 2003), "5", nullptr);
    Type(Find<QLineEdit>(page, 2005), "30", nullptr);
    Type(Find<QLineEdit>(page, 2006), "100", nullptr);
    QTest::mouseClick(Find<QPushButton>(page, 2123), Qt::LeftButton);
    QApplication::processEvents();
    auto* verdict = Find<QLabel>(page, 5122);
    ASSERT_NE(verdict, nullptr);
    EXPECT_EQ(verdict->text(), QString::fromUtf8("融资总费用1027元，提前赎回总损失7元，建议赎回"));
    EXPECT_EQ(Find<QLabel>(page, 2124)->text(), QString::fromUtf8("1027元"));
    Shoot(m_dialog, "fixincome.png");
}

// "更多技术增强条件" with the guide's two conditions: at least 5000 万元 of
// average daily turnover over 20 days, and at most 1 limit-up in 20 days.
TEST_F(GuideScreens, MoreConditionsWithTheGuideExample)
{
    QWidget* equity = PageWith(m_dialog, 2105);
    ASSERT_NE(equity, nullptr);
    ASSERT_TRUE(Choose(Find<QComboBox>(equity, 2105), QString::fromUtf8("价值选股后技术增强")));
    QTest::mouseClick(Find<QPushButton>(equity, 2071), Qt::LeftButton);
    QApplication::processEvents();
    QWidget* more = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->windowTitle() == QString::fromUtf8("更多技术增强条件") && w->isVisible())
            more = w;
    }
    ASSERT_NE(more, nullptr);
    QTest::mouseClick(Find<QAbstractButton>(more, 3105), Qt::LeftButton);
    QTest::mouseClick(Find<QAbstractButton>(more, 3107), Qt::LeftButton);
    Type(Find<QLineEdit>(more, 3127), "1", nullptr);
    Shoot(more, "more-conditions.png");
    QTest::mouseClick(Find<QPushButton>(more, 1), Qt::LeftButton); // 确定
    QApplication::processEvents();
    EXPECT_EQ(Find<QPushButton>(equity, 2071)->text(), QString::fromUtf8("更多技术增强条件(2)"));
}

// "创建最优配置" with the guide's need: 30 万 needed within 100 days for
// sure, nothing to be redeemed early, on the default products.
TEST_F(GuideScreens, OptimalLadderSplitsTheGuideExample)
{
    ClickLiquidityTab();
    QWidget* page = PageWith(m_dialog, 2122);
    ASSERT_NE(page, nullptr);
    QTest::mouseClick(Find<QPushButton>(page, 2122), Qt::LeftButton);
    QApplication::processEvents();
    QWidget* ladder = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->windowTitle() == QString::fromUtf8("创建最优配置") && w->isVisible())
            ladder = w;
    }
    ASSERT_NE(ladder, nullptr);
    Type(Find<QLineEdit>(ladder, 3010), "30", nullptr);
    Type(Find<QLineEdit>(ladder, 3020), "100", nullptr);
    QTest::mouseClick(Find<QPushButton>(ladder, 3042), Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_EQ(Find<QLabel>(ladder, 3062)->text(), QString("30.00"));
    EXPECT_EQ(Find<QLabel>(ladder, 3064)->text(), QString("70.00"));
    EXPECT_EQ(Find<QLabel>(ladder, 3080)->text(),
              QString::fromUtf8("年化收益44000元，预期提前赎回损失0元，净收益44000元"));
    Shoot(ladder, "optimal-ladder.png");
    QTest::mouseClick(Find<QPushButton>(ladder, 1), Qt::LeftButton); // 确定
    QApplication::processEvents();
    EXPECT_EQ(Find<QLineEdit>(page, 2128)->text(), QString("30.00"));
    EXPECT_EQ(Find<QLineEdit>(page, 2130)->text(), QString("70.00"));
}

} // namespace
