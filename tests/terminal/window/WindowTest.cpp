// The main window and the screen services: the module's command items in
// the menu and on the toolbar, the close handshake, the wizard opening a
// chart, the chart of a module-served goods, message boxes from a worker
// thread, the board chooser and tooltips.
#include "analytics/ForecastJson.h"
#include "terminal/window/ForecastView.h"
#include "common/Text.h"
#include "terminal/window/ChartWidget.h"
#include "terminal/window/DlgBoardChooser.h"
#include "terminal/window/CsvTableView.h"
#include "terminal/window/HostTooltip.h"
#include "terminal/window/MainWindow.h"
#include "terminal/window/ModuleEventPump.h"
#include "terminal/window/ResultView.h"
#include "terminal/window/RunResult.h"

#include <fstream>
#include <unistd.h>
#include "terminal/window/WindowUi.h"
#include "tests/terminal/window/WindowTestSupport.h"

#include <QAction>
#include <QCloseEvent>
#include <QDialog>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolTip>
#include <QTreeWidget>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

using namespace terminal;
using windowtest::CCountingHelper;
using windowtest::CFakeGoodsDirectory;
using windowtest::MakeSeries;

namespace {

class CCountingItem final : public host::ICommandItemProvider {
public:
    void* GetInterface(int32_t) override { return nullptr; }
    void Reserved1(int32_t) override {}
    void Reserved2(int32_t) override {}
    void Execute(host::ICommandContext* context) override
    {
        ++runs;
        lastAction = context ? context->GetAction() : -1;
    }
    int runs = 0;
    int32_t lastAction = 0;
};

class CModuleDouble final : public host::IPluginRegularDLL, public host::IPluginQueryClose {
public:
    void* GetInterface(int32_t) override { return nullptr; }
    int32_t PreTranslateMessage(host::SHostMessage*) override { return 0; }
    int32_t OnIdle(int32_t) override { return 0; }
    int32_t QueryClose() override
    {
        ++queries;
        return mayClose ? 1 : 0;
    }
    int queries = 0;
    bool mayClose = true;
};

// Records the event-loop hooks as a module would see them.
class CPumpedModule final : public host::IPluginRegularDLL {
public:
    void* GetInterface(int32_t) override { return nullptr; }
    int32_t PreTranslateMessage(host::SHostMessage* message) override
    {
        const auto* event = reinterpret_cast<const QEvent*>(message);
        if (event->type() == QEvent::KeyPress)
            ++keyPresses;
        return swallowKeys && event->type() == QEvent::KeyPress ? 1 : 0;
    }
    int32_t OnIdle(int32_t count) override
    {
        idleCounts.push_back(count);
        return count < wantedIdle ? 1 : 0;
    }
    int keyPresses = 0;
    bool swallowKeys = false;
    int wantedIdle = 2; // more idle time after calls 0 and 1
    std::vector<int32_t> idleCounts;
};

class CKeyCounter final : public QWidget {
public:
    int presses = 0;
    bool passOn = false; // leave the key to the parent

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        ++presses;
        if (passOn)
            event->ignore();
    }
};

// The idle counts since the last restart.
std::vector<int32_t> LastIdleRun(const std::vector<int32_t>& counts)
{
    auto it = std::find(counts.rbegin(), counts.rend(), 0);
    if (it == counts.rend())
        return counts;
    return std::vector<int32_t>(std::prev(it.base()), counts.end());
}

SCommandItem Item(int32_t site, const char* gbkText, host::ICommandItemProvider* handler)
{
    SCommandItem item;
    item.site = site;
    item.record.nKind = 511;
    std::strncpy(item.record.szText, gbkText, sizeof item.record.szText - 1);
    item.record.nFlags = site == host::kCommandSiteMenu ? 0x00C80004u : 0x00C80000u;
    item.record.nEnabled = 1;
    item.handler = handler;
    item.text = gbkText; // UTF-8 and GBK agree on ASCII
    return item;
}

// Waits (serving events) until pred holds or about two seconds passed.
template <typename Pred>
bool WaitFor(Pred pred)
{
    QElapsedTimer t;
    t.start();
    while (!pred() && t.elapsed() < 2000)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    return pred();
}

// Input reaches the module's pre-translation once per event, before the
// widget, which does not get what the module handled; idle calls count up
// until the module wants no more and start again after new input.
TEST(ModuleEventPumpTest, PreTranslatesInputAndGivesIdleTime)
{
    CPumpedModule module;
    CModuleEventPump pump;
    CKeyCounter top;
    auto* child = new CKeyCounter;
    child->setParent(&top);
    child->setFocusPolicy(Qt::StrongFocus);
    top.show();
    pump.Attach(&module);
    ASSERT_TRUE(WaitFor([&] { return !pump.IdlePending(); }));
    EXPECT_EQ(LastIdleRun(module.idleCounts), (std::vector<int32_t>{0, 1, 2}));

    module.idleCounts.clear();
    QTest::keyClick(child, Qt::Key_A);
    EXPECT_EQ(module.keyPresses, 1);
    EXPECT_EQ(child->presses, 1);
    ASSERT_TRUE(WaitFor([&] { return !pump.IdlePending(); }));
    ASSERT_FALSE(module.idleCounts.empty());
    EXPECT_EQ(module.idleCounts.front(), 0);

    // A second key to the same widget is a new message, not the first one
    // travelling on.
    QTest::keyClick(child, Qt::Key_A);
    EXPECT_EQ(module.keyPresses, 2);
    EXPECT_EQ(child->presses, 2);

    // A key the child leaves to its parent reaches the module once.
    child->passOn = true;
    QTest::keyClick(child, Qt::Key_Z);
    EXPECT_EQ(module.keyPresses, 3);
    EXPECT_EQ(child->presses, 3);
    EXPECT_EQ(top.presses, 1);
    child->passOn = false;

    module.swallowKeys = true;
    QTest::keyClick(child, Qt::Key_B);
    EXPECT_EQ(module.keyPresses, 4);
    EXPECT_EQ(child->presses, 3);

    // Detached, the module is no longer called and the widget gets its keys.
    pump.Attach(nullptr);
    QTest::keyClick(child, Qt::Key_C);
    EXPECT_EQ(module.keyPresses, 4);
    EXPECT_GE(child->presses, 4);
    EXPECT_FALSE(pump.IdlePending());
}

class WindowTest : public ::testing::Test {
protected:
    WindowTest()
        : m_helper(MakeSeries("AIDX900001", "idx", 20240102, 40, 1000))
    {
        windowtest::App();
        m_goods.Add(MakeSeries("SHHQ000001", "SH", 20240102, 40, 3000));
        m_goods.Add(MakeSeries("SHHQ600000", "PF", 20240102, 40, 10));
    }

    std::unique_ptr<CMainWindow> MakeWindow()
    {
        CChartDataSource source(&m_goods, [this](const std::string& code) {
            return code == "AIDX900001" ? SExternalGoods{&m_helper, "自定义指数"}
                                        : SExternalGoods{};
        });
        std::vector<SWizardEntry> catalogue = {{"SHHQ000001", "000001", "上证指数"},
                                               {"SHHQ600000", "600000", "浦发银行"},
                                               {"AIDX900001", "900001", "自定义指数"}};
        return std::make_unique<CMainWindow>(std::move(source), std::move(catalogue));
    }

    CFakeGoodsDirectory m_goods;
    CCountingHelper m_helper;
};

TEST_F(WindowTest, CommandItemsAppearWhereTheyBelongAndRunExecute)
{
    auto window = MakeWindow();
    CCountingItem menuItem, barItem;
    window->AddCommandItems({Item(host::kCommandSiteMenu, "Run A", &menuItem),
                             Item(host::kCommandSiteToolbar, "Run B", &barItem),
                             Item(42, "Nowhere", &barItem)});
    window->AttachModule({});

    QAction* inMenu = nullptr;
    for (QAction* a : window->CommandMenu()->actions())
        if (a->text() == "Run A")
            inMenu = a;
    QAction* onBar = nullptr;
    for (QAction* a : window->CommandBar()->actions()) {
        EXPECT_NE(a->text(), "Run A");
        EXPECT_NE(a->text(), "Nowhere");
        if (a->text() == "Run B")
            onBar = a;
    }
    for (QAction* a : window->CommandMenu()->actions())
        EXPECT_NE(a->text(), "Run B");
    ASSERT_TRUE(inMenu);
    ASSERT_TRUE(onBar);

    inMenu->trigger();
    EXPECT_EQ(menuItem.runs, 1);
    EXPECT_EQ(menuItem.lastAction, host::kCommandActionRun);
    EXPECT_EQ(barItem.runs, 0);
    onBar->trigger();
    onBar->trigger();
    EXPECT_EQ(barItem.runs, 2);
    EXPECT_EQ(barItem.lastAction, host::kCommandActionRun);
}

TEST_F(WindowTest, ClosingAsksTheModuleThenReleasesItOnce)
{
    auto window = MakeWindow();
    CModuleDouble module;
    CCountingItem item;
    int released = 0;
    window->AddCommandItems({Item(host::kCommandSiteMenu, "Run", &item)});
    window->AttachModule({&module, &module, [&released] { ++released; }});
    window->show();

    module.mayClose = false;
    EXPECT_FALSE(window->close());
    EXPECT_EQ(module.queries, 1);
    EXPECT_EQ(released, 0);
    EXPECT_TRUE(window->isVisible());

    module.mayClose = true;
    EXPECT_TRUE(window->close());
    EXPECT_EQ(module.queries, 2);
    EXPECT_EQ(released, 1);
    EXPECT_FALSE(window->ModuleAttached());
    // The module is gone: its items no longer reach it.
    window->CommandMenu()->actions().back()->trigger();
    EXPECT_EQ(item.runs, 0);
    window.reset();
    EXPECT_EQ(released, 1);
}

TEST_F(WindowTest, TypingOpensTheWizardAndEnterOpensTheChart)
{
    auto window = MakeWindow();
    window->show();
    QKeyEvent nine(QEvent::KeyPress, Qt::Key_9, Qt::NoModifier, QStringLiteral("9"));
    QApplication::sendEvent(window.get(), &nine);
    CDlgGoodsWizard* wizard = window->Wizard();
    ASSERT_TRUE(wizard);
    wizard->SetText(QStringLiteral("900001"));
    ASSERT_FALSE(wizard->Offers().empty());
    EXPECT_EQ(wizard->Offers().front().fullCode, "AIDX900001");
    QLineEdit* edit = wizard->findChild<QLineEdit*>();
    ASSERT_TRUE(edit);
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(edit, &enter);

    const CChartModel& model = window->Chart()->Model();
    ASSERT_FALSE(model.Empty()) << window->LastError();
    EXPECT_EQ(model.Series().fullCode, "AIDX900001");
    EXPECT_EQ(model.BarCount(), 40);
    EXPECT_GT(m_helper.calls["GetDataLastN"] + m_helper.calls["GetDataByRange"], 0);
    EXPECT_EQ(m_helper.freed, m_helper.handedOut);
    window->close();
}

TEST_F(WindowTest, CustomIndexChartAsksTheModuleAndFreesEveryRecord)
{
    auto window = MakeWindow();
    ASSERT_TRUE(window->OpenChart("AIDX900001", {20240105, 20240120})) << window->LastError();
    EXPECT_EQ(m_helper.calls["GetDataByRange"], 1);
    EXPECT_EQ(m_helper.rangeBegin, 20240105);
    EXPECT_EQ(m_helper.rangeEnd, 20240120);
    // The bars before the range, for the moving averages.
    EXPECT_EQ(m_helper.calls["GetDataLastN"], 1);
    EXPECT_EQ(m_helper.lastNEnd, 20240104);
    EXPECT_EQ(m_helper.lastNCount, CChartDataSource::kHistoryBars);
    EXPECT_EQ(window->Chart()->Model().Series().firstShown, 3u);
    EXPECT_EQ(window->Chart()->Model().First(), 3);

    ASSERT_TRUE(window->SetOverlay("SHHQ000001"));
    ASSERT_TRUE(window->OpenChart("AIDX900001"));
    EXPECT_EQ(m_helper.calls["GetDataLastN"], 2);
    EXPECT_EQ(m_helper.lastNEnd, CChartDataSource::kOpenEnd);
    EXPECT_GE(m_helper.handedOut, 2);
    EXPECT_EQ(m_helper.freed, m_helper.handedOut);

    const CChartModel& model = window->Chart()->Model();
    ASSERT_TRUE(model.Overlay());
    // Rebased to the same start as the index.
    EXPECT_NEAR(model.OverlayAt(0), model.Series().close[0], 1e-3);

    EXPECT_FALSE(window->OpenChart("SHHQ999999"));
    EXPECT_NE(window->LastError().find("SHHQ999999"), std::string::npos);
    EXPECT_EQ(model.Series().fullCode, "AIDX900001");
}


QMessageBox* OpenMessageBox()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible())
            return box;
    return nullptr;
}

TEST_F(WindowTest, MessageBoxFromAWorkerBlocksItUntilAnswered)
{
    auto window = MakeWindow();
    window->show();
    CWindowUi ui(96);
    ui.SetWindow(window.get());

    std::atomic<bool> returned{false};
    std::atomic<int> answer{0};
    // The box runs its own event loop; it is inspected and answered from
    // inside that loop, after the worker has had time to run on.
    QString text;
    bool modal = false;
    bool returnedWhileOpen = false;
    int ticks = 0;
    QTimer answerer;
    answerer.setInterval(10);
    QObject::connect(&answerer, &QTimer::timeout, [&] {
        QMessageBox* box = OpenMessageBox();
        if (!box)
            return;
        if (++ticks < 10) {
            returnedWhileOpen = returnedWhileOpen || returned;
            return;
        }
        text = box->text();
        modal = box->isModal();
        box->button(QMessageBox::Ok)->click();
        answerer.stop();
    });
    answerer.start();
    std::thread worker([&] {
        answer = ui.MessageBox("数据计算完毕");
        returned = true;
    });
    const bool done = WaitFor([&] { return returned.load(); });
    worker.join();
    ASSERT_TRUE(done);
    EXPECT_EQ(ticks, 10);
    EXPECT_FALSE(returnedWhileOpen);
    EXPECT_EQ(text, QStringLiteral("数据计算完毕"));
    EXPECT_TRUE(modal);
    EXPECT_EQ(answer, 1);
}

TEST_F(WindowTest, BoxesOneAfterTheOtherAreOwnedByTheWindowTheUserWorksIn)
{
    auto window = MakeWindow();
    window->show();
    CWindowUi ui(96);
    ui.SetWindow(window.get());
    // A module dialog over the main window, the one the user works in.
    QDialog dialog(window.get());
    dialog.setWindowTitle(QStringLiteral("Veltrum系统"));
    dialog.show();
    dialog.activateWindow();
    QApplication::setActiveWindow(&dialog);
    QApplication::processEvents();

    std::vector<QWidget*> owners;
    QTimer answerer;
    answerer.setInterval(5);
    QObject::connect(&answerer, &QTimer::timeout, [&] {
        if (QMessageBox* box = OpenMessageBox()) {
            owners.push_back(box->parentWidget());
            box->button(QMessageBox::Ok)->click();
        }
    });
    answerer.start();
    std::atomic<bool> returned{false};
    std::thread worker([&] {
        ui.MessageBox("第一个");
        ui.MessageBox("第二个");
        returned = true;
    });
    const bool done = WaitFor([&] { return returned.load(); });
    worker.join();
    ASSERT_TRUE(done);
    ASSERT_EQ(owners.size(), 2u);
    EXPECT_EQ(owners[0], &dialog);
    EXPECT_EQ(owners[1], &dialog);
}

TEST_F(WindowTest, ChartsOpenOnRecentBarsAndTheStatusTextOutlivesMenuTips)
{
    auto window = MakeWindow();
    window->show();
    ASSERT_TRUE(window->OpenChart("SHHQ600000"));
    // 40 bars: all of them; a longer series would show its last 120.
    EXPECT_EQ(window->Chart()->Model().Visible(), 40);
    const QString status = window->StatusText();
    EXPECT_TRUE(status.contains(QStringLiteral("SHHQ600000"))) << status.toStdString();
    // Hovering a menu item shows its tip and clears it afterwards.
    QStatusTipEvent tip(QStringLiteral("打开商品"));
    QApplication::sendEvent(window.get(), &tip);
    QStatusTipEvent none{QString()};
    QApplication::sendEvent(window.get(), &none);
    EXPECT_EQ(window->StatusText(), status);
    auto* label = window->statusBar()->findChild<QLabel*>();
    ASSERT_TRUE(label);
    EXPECT_FALSE(label->isHidden());
}

TEST_F(WindowTest, ShowGoodsOpensItsChartAndDpiIsTheConfiguredOne)
{
    auto window = MakeWindow();
    CWindowUi ui(144);
    EXPECT_FALSE(ui.ShowGoods(m_goods.FindGoods("SHHQ600000"))); // no window yet
    ui.SetWindow(window.get());
    EXPECT_EQ(ui.MainWindow(), reinterpret_cast<host::HostWnd>(static_cast<QWidget*>(window.get())));
    EXPECT_EQ(ui.ScreenDpi(), 144);
    EXPECT_GT(CWindowUi(0).ScreenDpi(), 0);

    EXPECT_TRUE(ui.ShowGoods(m_goods.FindGoods("SHHQ600000")));
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->Chart()->Model().Series().fullCode, "SHHQ600000");
    EXPECT_FALSE(ui.ShowGoods(nullptr));
    window->close();
}

// The window thread about to wait for the module's worker lets a worker that
// waits for a box go on; later boxes from other threads do not wait.
TEST_F(WindowTest, EndingMessageBoxesFreesAWaitingWorker)
{
    auto window = MakeWindow();
    window->show();
    CWindowUi ui(96);
    ui.SetWindow(window.get());
    std::atomic<int> answer{0};
    std::thread worker([&] { answer = ui.MessageBox("first"); });
    // Give the worker time to queue its box; the window thread serves no
    // events meanwhile, as when it waits for the worker.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(answer, 0);
    ui.EndMessageBoxes();
    worker.join();
    EXPECT_EQ(answer, 1);

    std::thread late([&] { answer = ui.MessageBox("late") + 1; });
    late.join();
    EXPECT_EQ(answer, 2);
    // The queued request shows nothing any more.
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(OpenMessageBox(), nullptr);
}

class CFakeBoard final : public host::IBoard {
public:
    int32_t GetGoodsList(int32_t, host::IGoodsInfo*** out) override
    {
        *out = nullptr;
        return 0;
    }
    void ReleaseGoodsList(host::IGoodsInfo**) override {}
    const char* GetName() override { return "board"; }
    host::IBoardGroup* GetParentGroup() override { return nullptr; }
};

class CFakeBoardDirectory final : public host::IBoardDirectory {
public:
    host::IBoard* FindBoard(const char* keyOrPath) override
    {
        asked = keyOrPath;
        return &board;
    }
    CFakeBoard board;
    std::string asked; // GBK
};

// Answers the next modal board chooser with the board at path, or cancels
// it when path is empty.
void AnswerChooser(const std::string& path)
{
    QTimer::singleShot(0, [path] {
        auto* chooser = qobject_cast<CDlgBoardChooser*>(QApplication::activeModalWidget());
        ASSERT_TRUE(chooser);
        if (path.empty()) {
            chooser->reject();
            return;
        }
        ASSERT_TRUE(chooser->Select(path));
        // Through the button, as the user would.
        auto* buttons = chooser->findChild<QDialogButtonBox*>();
        QPushButton* ok = buttons ? buttons->button(QDialogButtonBox::Ok) : nullptr;
        // Qt's own texts are Chinese in the terminal.
        EXPECT_TRUE(ok && ok->text().contains(QStringLiteral("确定")));
        QPushButton* cancel = buttons ? buttons->button(QDialogButtonBox::Cancel) : nullptr;
        EXPECT_TRUE(cancel && cancel->text().contains(QStringLiteral("取消")));
        if (ok && ok->isEnabled())
            ok->click();
        else
            chooser->accept();
    });
}

TEST_F(WindowTest, BoardChooserReturnsTheChosenBoardOrNone)
{
    auto window = MakeWindow();
    window->show();
    const std::vector<SBoard> boards = {
        {"沪深A股", {"内地股市"}, {}},
        {"上证50", {"内地股市", "指数成份"}, {}},
        {"自选股", {}, {}},
    };
    CFakeBoardDirectory dir;
    CWindowUi ui(96);
    ui.SetWindow(window.get());
    ui.SetBoards(&boards, &dir);

    AnswerChooser("内地股市\\指数成份\\上证50");
    EXPECT_EQ(ui.ChooseBoard(ui.MainWindow()), &dir.board);
    EXPECT_EQ(dir.asked, common::Utf8ToGbk("内地股市\\指数成份\\上证50"));

    dir.asked.clear();
    AnswerChooser("");
    EXPECT_EQ(ui.ChooseBoard(nullptr), nullptr);
    EXPECT_TRUE(dir.asked.empty());

    // A group is no board: it cannot be accepted.
    CDlgBoardChooser chooser(boards, window.get());
    EXPECT_FALSE(chooser.Select("内地股市"));
    EXPECT_TRUE(chooser.Select("自选股"));
    EXPECT_EQ(CDlgBoardChooser::BoardPath(boards[1]), "内地股市\\指数成份\\上证50");
}

TEST_F(WindowTest, TooltipShowsOverItsRectanglesOnly)
{
    QWidget owner;
    owner.resize(300, 200);
    owner.show();
    CWindowUi ui(96);
    host::IHostTooltip* tip = ui.CreateTooltip(reinterpret_cast<host::HostWnd>(&owner));
    ASSERT_TRUE(tip);
    tip->SetMaxWidth(400);
    tip->SetDelay(2, 86400);
    tip->BeginUpdate(reinterpret_cast<host::HostWnd>(&owner), 0);
    tip->AddTool(common::Utf8ToGbk("换股周期").c_str(), 0, host::SHostRect{10, 10, 110, 40},
                 reinterpret_cast<host::HostWnd>(&owner), 7, 1);
    tip->EndUpdate(reinterpret_cast<host::HostWnd>(&owner), 0);
    tip->Activate(1);

    QHelpEvent inside(QEvent::ToolTip, QPoint(50, 20), owner.mapToGlobal(QPoint(50, 20)));
    QApplication::sendEvent(&owner, &inside);
    EXPECT_TRUE(QToolTip::isVisible());
    EXPECT_EQ(QToolTip::text(), QStringLiteral("换股周期"));

    QHelpEvent outside(QEvent::ToolTip, QPoint(200, 150), owner.mapToGlobal(QPoint(200, 150)));
    QApplication::sendEvent(&owner, &outside);
    EXPECT_TRUE(WaitFor([] { return !QToolTip::isVisible(); }));

    tip->Activate(0);
    QApplication::sendEvent(&owner, &inside);
    EXPECT_FALSE(QToolTip::isVisible());
    tip->Destroy();
}

// A sweep's results.csv opened in the result view: choosing a row (in any
// sort order) runs that row's settings by themselves and then shows the
// custom index; a run that fails says why and a second row waits its turn.
TEST_F(WindowTest, ChoosingASweepRowRunsItAndShowsTheCustomIndex)
{
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("veltrum_sweep_rows_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::filesystem::path table = dir / "results.csv";
    std::ofstream(table, std::ios::binary)
        << "\xEF\xBB\xBFrun_id,positionCount,sharpe,status,message\n"
           "aaaaaaaaaaaa,10,0.5,ok,\n"
           "bbbbbbbbbbbb,20,0.9,ok,\n"
           "cccccccccccc,30,,invalid,no\n";
    auto window = MakeWindow();
    std::vector<std::string> ran;
    std::atomic<bool> release{false};
    bool succeed = true;
    window->AttachResultsRowRunner([&](const std::filesystem::path& file, const std::string& id,
                                       const std::atomic<uint8_t>*, std::string& error) {
        EXPECT_EQ(file, table);
        while (!release)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ran.push_back(id);
        if (!succeed)
            error = "run " + id + ": failed";
        return succeed;
    });
    // A file that is not there: the status line says so in Chinese.
    EXPECT_FALSE(window->OpenTableFile(table.string() + ".none"));
    EXPECT_EQ(window->LastError().rfind("无法打开表格文件 ", 0), 0u) << window->LastError();
    ASSERT_TRUE(window->OpenTableFile(table.string())) << window->LastError();
    auto* view = qobject_cast<CCsvTableView*>(window->Results()->Tabs()->currentWidget());
    ASSERT_TRUE(view);
    // Sorted by run id, last first: the third row shown is the file's first.
    view->sortByColumn(0, Qt::DescendingOrder);
    emit view->activated(view->model()->index(2, 0));
    EXPECT_TRUE(window->ResultsRowRunning());
    EXPECT_FALSE(window->RunResultsRow(table, 0)); // one at a time
    release = true;
    ASSERT_TRUE(WaitFor([&] { return !window->ResultsRowRunning(); }));
    EXPECT_EQ(ran, std::vector<std::string>{"aaaaaaaaaaaa"});
    EXPECT_EQ(window->Chart()->Model().Series().fullCode, "AIDX900001");

    ASSERT_TRUE(window->OpenChart("SHHQ600000"));
    succeed = false;
    ASSERT_TRUE(window->RunResultsRow(table, 1));
    ASSERT_TRUE(WaitFor([&] { return !window->ResultsRowRunning(); }));
    EXPECT_EQ(ran.back(), "bbbbbbbbbbbb");
    EXPECT_EQ(window->LastError(), "run bbbbbbbbbbbb: failed");
    EXPECT_EQ(window->Chart()->Model().Series().fullCode, "SHHQ600000");
    window->close();
    std::filesystem::remove_all(dir);
}

} // namespace


// A forecast the dialog's page leaves beside the index file shows in the
// result view at the next look, once; a damaged one is reported.
TEST_F(WindowTest, ANewForecastBesideTheIndexFileShowsInTheResultView)
{
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("veltrum-forecast-window-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    auto window = MakeWindow();
    SResultSource source;
    source.files = [&dir] {
        SRunResultFiles files;
        files.indexFile = dir / "AtvIdx900001.dat";
        return files;
    };
    source.read = [](const SRunResultFiles&) { return SRunResult{}; };
    window->AttachResults(std::move(source));
    window->CheckForNewResult();
    EXPECT_EQ(window->Results()->Forecast(), nullptr);

    analytics::SForecastHistory history;
    history.returns = {0.01, -0.01, 0.02};
    history.dates = {20240102, 20240103, 20240104};
    analytics::SForecastOptions options;
    options.days = 20;
    options.paths = 50;
    analytics::SForecastResult result;
    std::string error;
    ASSERT_TRUE(analytics::RunForecast(history, analytics::SForecastRules(), options, result, error));
    std::ofstream(dir / "AtvIdx900001.forecast.json")
        << analytics::ForecastToJson(result, analytics::SForecastSource()).dump();
    window->CheckForNewResult();
    ASSERT_NE(window->Results()->Forecast(), nullptr);
    EXPECT_EQ(window->Results()->Tabs()->currentWidget(), window->Results()->Forecast());
    EXPECT_EQ(window->Results()->Forecast()->Result().days, 20);
    EXPECT_TRUE(window->LastError().empty());

    std::ofstream(dir / "AtvIdx900001.forecast.json") << "{ torn";
    window->CheckForNewResult();
    EXPECT_FALSE(window->LastError().empty());
    std::filesystem::remove_all(dir);
}
