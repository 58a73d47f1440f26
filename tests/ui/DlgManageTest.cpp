// The main dialog driven as a user would: the messages of wrong entries in
// their order, a whole run to its end and its index, stopping a run, the
// tab switch, settings kept across a host restart (and a damaged store),
// the panel geometry at two DPIs, and pictures of both tabs. All on the
// terminal's own host (tests/support/ManageHost.h), driven with the page tests'
// widget helpers.
#include "ui/DlgManage.h"

#include "analytics/ForecastJson.h"
#include "common/Text.h"
#include "engine/RunLock.h"

#include "tests/support/ManageHost.h"
#include "ui/ArgSelComboBox.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QToolTip>
#include <QHelpEvent>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using platform::ScaleDpi;

fs::path TestDir()
{
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // With the process id: the same test may run in another checkout at once.
    return fs::temp_directory_path() / ("veltrum-manage-" + std::to_string(::getpid()) + "-" +
                                        info->test_suite_name() + "-" + info->name());
}

std::string ReadBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Runs the event loop until done() holds or the time is up.
bool PumpUntil(const std::function<bool()>& done, int milliseconds = 60000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > milliseconds)
            return false;
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        QTest::qWait(5);
    }
    return true;
}

// Host options differing from the default in one point.
managehost::SManageHostOptions Dpi(int dpi)
{
    managehost::SManageHostOptions options;
    options.dpi = dpi;
    return options;
}
managehost::SManageHostOptions DefaultBoard(bool present)
{
    managehost::SManageHostOptions options;
    options.defaultBoard = present;
    return options;
}
managehost::SManageHostOptions Gated()
{
    managehost::SManageHostOptions options;
    options.gateCalendar = true;
    return options;
}
managehost::SManageHostOptions Home(const std::string& dir)
{
    managehost::SManageHostOptions options;
    options.homeDir = dir;
    return options;
}

// A host over a home folder (the test's own unless given) and the main
// dialog in it.
struct SRig {
    explicit SRig(managehost::SManageHostOptions options = {})
        : host(WithHome(std::move(options)))
    {
        dialog = std::make_unique<CDlgManage>(host.Services());
        EXPECT_TRUE(dialog->Create(nullptr, host.Instance()));
        dialog->ShowWindow(platform::SW_SHOW);
        Widget()->grab(); // the first paint places the pages
        QApplication::processEvents();
    }
    ~SRig()
    {
        dialog.reset();
        QApplication::processEvents();
    }
    static managehost::SManageHostOptions WithHome(managehost::SManageHostOptions options)
    {
        if (options.homeDir.empty())
            options.homeDir = TestDir().string();
        return options;
    }

    QWidget* Widget() { return pagehost::WidgetOf(*dialog); }
    QWidget* W(int id) { return pagehost::Control(*dialog, id); }
    QWidget* PageW(platform::CWnd& page, int id) { return pagehost::Control(page, id); }
    bool Visible(int id)
    {
        platform::CWnd* control = dialog->GetDlgItem(id);
        return control && control->IsWindowVisible();
    }
    bool Enabled(int id)
    {
        platform::CWnd* control = dialog->GetDlgItem(id);
        return control && control->IsWindowEnabled();
    }
    // Makes the equity page valid: one value row with the test indicator.
    void ChooseOneIndicator()
    {
        CDlgChange& page = dialog->TEST_GetEquityPage();
        pagehost::ChooseEntry(PageW(page, 2106), 2); // "1"
        CArgSelComboBox* control = page.TEST_GetArgList(0);
        ASSERT_NE(control, nullptr);
        auto* list = qobject_cast<QComboBox*>(pagehost::WidgetOf(*control)->findChild<QWidget*>(
            QString::number(CArgSelComboBox::kInnerListId)));
        ASSERT_NE(list, nullptr);
        const int index = list->findText(QString::fromUtf8(managehost::kValueName));
        ASSERT_GE(index, 0);
        pagehost::ChooseEntry(list, index);
    }
    // The first value row's range.
    void SetRange(const char* low, const char* high)
    {
        CDlgChange& page = dialog->TEST_GetEquityPage();
        page.SetDlgItemText(2008, low);
        page.SetDlgItemText(2079, high);
    }
    void SetPositions(int count)
    {
        // The page edits are set as restored values, without a focus change.
        dialog->TEST_GetFixPage().SetSetting(100.0f, static_cast<uint32_t>(count));
        dialog->TEST_GetEquityPage().SetPositionCount(static_cast<uint32_t>(count));
    }
    void SetDate(const QDate& d)
    {
        auto* date = qobject_cast<QDateEdit*>(W(CDlgManage::kIdDate));
        ASSERT_NE(date, nullptr);
        date->setDate(d);
    }
    void Generate() { pagehost::Click(W(platform::IDOK)); }
    // A run over two positions with the test indicator from 2024-01-02 (its
    // range left at 0 to 0 unless set), to its first box and back to idle.
    bool RunToTheEnd()
    {
        SetPositions(2);
        ChooseOneIndicator();
        SetDate(QDate(2024, 1, 2));
        Generate();
        return PumpUntil([this] { return !host.Boxes().empty(); }) && WaitIdle();
    }
    // Starts a run of two positions from 2024-01-02 on a gated host and waits
    // until it holds at the gate; a reason when it never got there.
    std::string StartHeldRun()
    {
        SetPositions(2);
        ChooseOneIndicator();
        SetDate(QDate(2024, 1, 2));
        Generate();
        if (host.Gate().WaitReached())
            return std::string();
        host.Gate().Open();
        return host.Boxes().empty() ? std::string("no run") : host.Boxes().back();
    }
    bool WaitIdle()
    {
        return PumpUntil([this] { return !dialog->IsRunning(); }) &&
               PumpUntil([this] { return Enabled(platform::IDOK) && !Enabled(CDlgManage::kIdStopRun); });
    }
    void ClickAt(const platform::CRect& r)
    {
        QTest::mouseClick(Widget(), Qt::LeftButton, Qt::NoModifier,
                          QPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2));
    }

    managehost::CManageHost host;
    std::unique_ptr<CDlgManage> dialog;
};

class DlgManageTest : public ::testing::Test {
protected:
    void SetUp() override { pagehost::App(); }
    void TearDown() override
    {
        std::error_code ec;
        fs::remove_all(TestDir(), ec);
    }
};

TEST_F(DlgManageTest, WrongEntriesGiveTheirMessagesInRuleOrder)
{
    struct SCase {
        const char* name;
        bool knowsBoard;
        const char* capital; // typed into 2119; null leaves it
        float fixedEquity;
        bool chooseIndicator;
        std::vector<std::string> boxes;
    };
    const SCase cases[] = {
        {"no capital", true, "0", 70.0f, true, {"请输入总资金！"}},
        {"capital before board", false, "0", 70.0f, true, {"请输入总资金！"}},
        {"no board", false, nullptr, 70.0f, true, {"请选择板块！"}},
        {"smallest capital passes", true, "0.0001", 70.0f, false, {"请选择价值指标！"}},
        {"capital not a number keeps 100", true, "abc", 70.0f, false,
         {"请输入一个数字。", "请选择价值指标！"}},
        {"fixed page before equity page", true, nullptr, 0.0f, false,
         {"权益资产必须大于0且小于100%"}},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        SRig rig(DefaultBoard(c.knowsBoard));
        if (c.capital)
            pagehost::TypeInto(rig.W(CDlgManage::kIdTotalFund), QString::fromUtf8(c.capital));
        rig.dialog->TEST_GetFixPage().SetSetting(c.fixedEquity, 20);
        if (c.chooseIndicator)
            rig.ChooseOneIndicator();
        rig.Generate();
        EXPECT_EQ(rig.host.Boxes(), c.boxes);
        EXPECT_FALSE(rig.dialog->IsRunning());
        // Nothing was assembled, so nothing was saved.
        EXPECT_FALSE(rig.host.Bytes(CSettingsStore::kKeyConfigure).has_value());
        EXPECT_FALSE(rig.host.Bytes(CSettingsStore::kKeyCondition).has_value());
    }
}

TEST_F(DlgManageTest, ModeWithoutSelectionIsRefused)
{
    SRig rig;
    auto* mode = qobject_cast<QComboBox*>(rig.W(CDlgManage::kIdConfigMode));
    ASSERT_NE(mode, nullptr);
    mode->setCurrentIndex(-1);
    rig.Generate();
    EXPECT_EQ(rig.host.Boxes(), std::vector<std::string>{"请选择配置方式！"});
}

TEST_F(DlgManageTest, ValidRunEndsWithItsMessageAndIndexFile)
{
    SRig rig;
    int reloads = 0;
    rig.dialog->SetIndexSavedHandler([&reloads] { ++reloads; });
    EXPECT_EQ(rig.dialog->GetDlgItemText(CDlgManage::kIdBoardName), "沪深A股");
    rig.SetPositions(2);
    rig.ChooseOneIndicator();
    rig.SetRange("0", "100");
    auto* date = qobject_cast<QDateEdit*>(rig.W(CDlgManage::kIdDate));
    ASSERT_NE(date, nullptr);
    date->setDate(QDate(2024, 1, 2));
    rig.Generate();
    ASSERT_TRUE(PumpUntil([&] {
        return !rig.host.Boxes().empty() && rig.host.Boxes().back() == "数据计算完毕";
    })) << (rig.host.Boxes().empty() ? std::string("no message") : rig.host.Boxes().back());
    EXPECT_EQ(rig.host.Boxes(), std::vector<std::string>{"数据计算完毕"});
    EXPECT_EQ(reloads, 1);
    ASSERT_TRUE(rig.WaitIdle());
    EXPECT_FALSE(rig.Visible(CDlgManage::kIdProgress));

    const SCalcSettings& s = rig.dialog->TEST_GetSettings();
    EXPECT_EQ(s.beginDate, 20240102);
    EXPECT_DOUBLE_EQ(s.configure.totalCapital, 1000000.0);
    EXPECT_EQ(s.configure.configMode, kConfigFixed);
    EXPECT_EQ(s.configure.positionCount, 2u);
    EXPECT_EQ(s.condition.valueIndicators[0].indicatorId, rig.host.IdOf(managehost::kValueName));
    const SRunSummary& run = rig.dialog->TEST_GetEngine().LastRun();
    EXPECT_TRUE(run.saved);
    EXPECT_GT(run.days, 0);
    EXPECT_TRUE(fs::exists(common::GbkPathToFs(run.indexFile))) << run.indexFile;

    // The assembled record was saved before the run.
    terminal::CConfigStore& store = rig.host.Store();
    const char* section = CSettingsStore::kSection;
    EXPECT_EQ(store.GetInt(section, "BeginDate"), std::optional<int32_t>(20240102));
    const std::optional<std::string> board = store.GetText(section, "CalcBoard");
    ASSERT_TRUE(board.has_value());
    EXPECT_EQ(common::GbkToUtf8(*board), "内地股市\\沪深A股");
    const std::optional<std::vector<uint8_t>> configure = store.GetBytes(section, "Configure");
    const std::optional<std::vector<uint8_t>> condition = store.GetBytes(section, "Condition");
    ASSERT_TRUE(configure.has_value() && condition.has_value());
    ASSERT_EQ(configure->size(), 40u);
    ASSERT_EQ(condition->size(), 1332u);
    EXPECT_EQ(std::memcmp(condition->data(), &s.condition, 1332), 0);

    // "点击查看" opens the index goods in the chart.
    managehost::CShowKindRecorder& requests = rig.host.RecordShowKinds();
    pagehost::Click(rig.W(CDlgManage::kIdViewIndex));
    EXPECT_EQ(rig.host.Host().ShownGoods(), std::vector<std::string>{"AIDX900001"});
    EXPECT_EQ(requests.m_kinds, std::vector<int32_t>{20});
}

// The dialog follows the same one-run-per-home rule as the command line: a
// back-test holding the home makes "生 成" say so and write nothing.
TEST_F(DlgManageTest, AnotherBackTestOnTheHomeIsRefused)
{
    SRig rig;
    rig.SetPositions(2);
    rig.ChooseOneIndicator();
    rig.SetRange("0", "100");
    rig.SetDate(QDate(2024, 1, 2));
    rig.Generate();
    ASSERT_TRUE(PumpUntil([&] { return !rig.host.Boxes().empty(); }));
    ASSERT_TRUE(rig.WaitIdle());
    const fs::path index = TestDir() / "Quantor" / "External" / "AtvIdx900001.dat";
    const std::string before = ReadBytes(index);
    ASSERT_FALSE(before.empty());

    auto other = std::make_unique<engine::CRunLock>();
    ASSERT_EQ(other->TryLock(common::Utf8ToGbk(TestDir().string() + "/")),
              engine::CRunLock::EResult::Taken);
    rig.SetDate(QDate(2024, 1, 10)); // a run that would write another index
    rig.Generate();
    ASSERT_TRUE(PumpUntil([&] { return rig.host.Boxes().size() == 2u; }));
    ASSERT_TRUE(rig.WaitIdle());
    EXPECT_EQ(rig.host.Boxes().back(), "另一个回测正在使用这个主目录，请等它结束后再试！");
    EXPECT_EQ(ReadBytes(index), before);

    other.reset();
    rig.Generate();
    ASSERT_TRUE(PumpUntil([&] { return rig.host.Boxes().size() == 3u; }));
    EXPECT_EQ(rig.host.Boxes().back(), "数据计算完毕");
    EXPECT_NE(ReadBytes(index), before);
}

TEST_F(DlgManageTest, AStartWithoutADayToSimulateIsRefusedAndKeepsThePreviousResults)
{
    SRig rig;
    ASSERT_TRUE(rig.RunToTheEnd());
    const std::string indexFile = rig.dialog->TEST_GetEngine().LastRun().indexFile;
    const fs::path index = common::GbkPathToFs(indexFile);
    const std::string before = ReadBytes(index);
    ASSERT_FALSE(before.empty());

    // The dialog's default, today, lies after the market's last bar; so does
    // the last bar itself.
    const std::vector<int32_t> dates =
        enginetest::Weekdays(20240102, managehost::SManageHostOptions{}.days);
    const int32_t last = dates.back();
    const std::string lastText = QDate(last / 10000, last / 100 % 100, last % 100)
                                     .toString(QStringLiteral("yyyy-MM-dd"))
                                     .toStdString();
    for (const QDate& start : {QDate::currentDate(),
                               QDate(last / 10000, last / 100 % 100, last % 100)}) {
        const std::size_t boxes = rig.host.Boxes().size();
        rig.SetDate(start);
        rig.Generate();
        ASSERT_TRUE(PumpUntil([&] { return rig.host.Boxes().size() == boxes + 1; }));
        ASSERT_TRUE(rig.WaitIdle());
        const std::string message = rig.host.Boxes().back();
        EXPECT_NE(message.find(lastText), std::string::npos) << message;
        EXPECT_NE(message.find("请选择更早的起始日期"), std::string::npos) << message;
        EXPECT_EQ(ReadBytes(index), before);
        EXPECT_FALSE(rig.Visible(CDlgManage::kIdProgress));
    }
    // No other box came, "数据计算完毕" least of all.
    EXPECT_EQ(rig.host.Boxes().size(), 3u);
}

TEST_F(DlgManageTest, ARunWithoutAnySelectedStockSaysSo)
{
    SRig rig;
    ASSERT_TRUE(rig.RunToTheEnd()); // the range stays 0 to 0: no stock lies in it
    const std::string message = rig.host.Boxes().back();
    EXPECT_EQ(message.rfind("数据计算完毕", 0), 0u) << message;
    EXPECT_NE(message.find("没有股票通过选股条件"), std::string::npos) << message;
    EXPECT_TRUE(rig.dialog->TEST_GetEngine().LastRun().saved);
}

TEST_F(DlgManageTest, RunAfterTheWindowIsGoneDoesNothing)
{
    SRig rig;
    ASSERT_TRUE(rig.RunToTheEnd());
    const std::string indexFile = rig.dialog->TEST_GetEngine().LastRun().indexFile;
    ASSERT_TRUE(rig.dialog->TEST_GetEngine().LastRun().saved);
    std::error_code ec;
    fs::remove(common::GbkPathToFs(indexFile), ec);

    // The same settings once more, but with the window destroyed.
    rig.dialog->DestroyWindow();
    const std::atomic<uint8_t> stop{0};
    rig.dialog->Run(&stop);
    EXPECT_FALSE(rig.dialog->TEST_GetEngine().LastRun().started);
    EXPECT_FALSE(fs::exists(common::GbkPathToFs(indexFile)));
}

TEST_F(DlgManageTest, CancelDuringARunStopsItAndReturnsToIdle)
{
    SRig rig(Gated());
    managehost::CGatedGoods& gate = rig.host.Gate();
    ASSERT_EQ(rig.StartHeldRun(), "");
    EXPECT_TRUE(rig.dialog->IsRunning());
    // "生 成" while running only asks the run to stop ...
    rig.Generate();
    // ... and so does "取消", which also returns the controls to idle.
    pagehost::Click(rig.W(CDlgManage::kIdStopRun));
    gate.Open();
    ASSERT_TRUE(rig.WaitIdle());
    EXPECT_TRUE(rig.dialog->TEST_GetEngine().LastRun().cancelled);
    EXPECT_FALSE(rig.Visible(CDlgManage::kIdProgress));
    for (const std::string& box : rig.host.Boxes())
        EXPECT_NE(box, "数据计算完毕");
}

// "生 成" pressed again during a run is a stop request of its own: the run
// ends cancelled without "取消".
TEST_F(DlgManageTest, GenerateDuringARunAloneStopsIt)
{
    SRig rig(Gated());
    managehost::CGatedGoods& gate = rig.host.Gate();
    ASSERT_EQ(rig.StartHeldRun(), "");
    rig.Generate();
    gate.Open();
    ASSERT_TRUE(PumpUntil([&] { return !rig.dialog->IsRunning(); }));
    EXPECT_TRUE(rig.dialog->TEST_GetEngine().LastRun().cancelled);
    for (const std::string& box : rig.host.Boxes())
        EXPECT_NE(box, "数据计算完毕");
}

TEST_F(DlgManageTest, CancelWithoutARunResetsTheButtonsAtTheNextTick)
{
    SRig rig;
    pagehost::Click(rig.W(CDlgManage::kIdStopRun));
    ASSERT_TRUE(PumpUntil([&] { return !rig.Enabled(CDlgManage::kIdStopRun); }, 10000));
    EXPECT_TRUE(rig.Enabled(platform::IDOK));
    EXPECT_FALSE(rig.Visible(CDlgManage::kIdProgress));
}

TEST_F(DlgManageTest, RunMessagesAndTheTeardownFlag)
{
    struct SCase {
        const char* name;
        int32_t teardown, id, data, value;
        std::vector<std::string> boxes;
        int reloads;
        bool generateEnabled, cancelEnabled, progressVisible;
        int progressMax;
    };
    const SCase cases[] = {
        {"running", 0, 101, 5, 40, {}, 0, false, true, true, 40},
        {"idle", 0, 101, 0, 0, {}, 0, true, false, false, 0},
        {"state ignored in teardown", 1, 101, 5, 40, {}, 0, true, true, true, 100},
        {"stopped early", 0, 102, 0, 0, {}, 0, true, true, true, 100},
        {"saved", 0, 103, 0, 1, {"数据计算完毕"}, 1, true, true, true, 100},
        {"saved, in teardown", 1, 103, 0, 1, {"数据计算完毕"}, 1, true, true, true, 100},
        {"not saved", 0, 103, 0, 0, {"数据保存失败"}, 0, true, true, true, 100},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        SRig rig;
        int reloads = 0;
        rig.dialog->SetIndexSavedHandler([&reloads] { ++reloads; });
        rig.dialog->OnSafeMessage(c.teardown, c.id, c.data, c.value);
        EXPECT_EQ(rig.host.Boxes(), c.boxes);
        EXPECT_EQ(reloads, c.reloads);
        EXPECT_EQ(rig.Enabled(platform::IDOK), c.generateEnabled);
        EXPECT_EQ(rig.Enabled(CDlgManage::kIdStopRun), c.cancelEnabled);
        EXPECT_EQ(rig.Visible(CDlgManage::kIdProgress), c.progressVisible);
        int low = -1, high = -1;
        rig.dialog->m_progress->GetRange(low, high);
        EXPECT_EQ(high, c.progressMax);
    }
}

TEST_F(DlgManageTest, ProgressFollowsTheRunAndIsIgnoredInTeardown)
{
    SRig rig;
    rig.dialog->OnSafeMessage(0, 101, 5, 40);
    rig.dialog->OnSafeMessage(0, 100, 0, 12);
    EXPECT_EQ(rig.dialog->m_progress->GetPos(), 12);
    rig.dialog->OnSafeMessage(1, 100, 0, 30);
    EXPECT_EQ(rig.dialog->m_progress->GetPos(), 12);
}

TEST_F(DlgManageTest, DestroyingTheDialogDuringARunWaitsForIt)
{
    SRig rig(Gated());
    managehost::CGatedGoods& gate = rig.host.Gate();
    ASSERT_EQ(rig.StartHeldRun(), "");
    std::thread opener([&gate] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        gate.Open();
    });
    rig.dialog->DestroyWindow(); // asks the run to stop and waits for it
    opener.join();
    EXPECT_FALSE(rig.dialog->IsRunning());
    EXPECT_FALSE(rig.dialog->IsWindow());
    EXPECT_TRUE(rig.dialog->TEST_GetEngine().LastRun().cancelled);
}

TEST_F(DlgManageTest, CloseOnlyHides)
{
    SRig rig;
    pagehost::Click(rig.W(platform::IDCANCEL));
    EXPECT_FALSE(rig.dialog->IsWindowVisible());
    EXPECT_TRUE(rig.dialog->IsWindow());
}

TEST_F(DlgManageTest, TabSwitchShowsAndHidesExactlyItsControls)
{
    SRig rig;
    const std::vector<int> pageZeroOnly = {CDlgManage::kIdProgress, platform::IDOK,
                                           CDlgManage::kIdStopRun, platform::IDCANCEL,
                                           CDlgManage::kIdNote, CDlgManage::kIdViewIndex};
    const std::vector<int> always = {CDlgManage::kIdTotalFund,
                                     CDlgManage::kIdConfigMode, CDlgManage::kIdChooseBoard};
    for (int tab : {1, 0, 1}) {
        SCOPED_TRACE(tab);
        ASSERT_EQ(rig.dialog->TEST_GetTabs().size(), 2u);
        rig.ClickAt(rig.dialog->TEST_GetTabs()[static_cast<size_t>(tab)].rcTab);
        rig.Widget()->grab();
        EXPECT_EQ(rig.dialog->TEST_GetCurTab(), tab);
        for (int id : pageZeroOnly)
            EXPECT_EQ(rig.Visible(id), tab == 0) << id;
        for (int id : always)
            EXPECT_TRUE(rig.Visible(id)) << id;
        EXPECT_EQ(rig.dialog->TEST_GetEquityPage().IsWindowVisible(), tab == 0);
        EXPECT_EQ(rig.dialog->TEST_GetFixCalcPage().IsWindowVisible(), tab == 1);
        EXPECT_TRUE(rig.dialog->TEST_GetFixPage().IsWindowVisible());
        const auto& tabs = rig.dialog->TEST_GetTabs();
        EXPECT_EQ(tabs[0].bSelected, tab == 0 ? 1 : 0);
        EXPECT_EQ(tabs[1].bSelected, tab == 1 ? 1 : 0);
    }
    // A click beside the tabs changes nothing.
    const platform::CRect second = rig.dialog->TEST_GetTabs()[1].rcTab;
    QTest::mouseClick(rig.Widget(), Qt::LeftButton, Qt::NoModifier,
                      QPoint(second.right + 2, second.bottom - 2));
    EXPECT_EQ(rig.dialog->TEST_GetCurTab(), 1);
}

// The pointer on the strip's "交割单回测" tab gives a hint of what it does;
// on the other tabs or off the strip, none.
TEST_F(DlgManageTest, RunKindStatementTabSaysWhatItDoes)
{
    SRig rig;
    rig.Widget()->grab();
    const auto& tabs = rig.dialog->TEST_GetRunKindTabs();
    ASSERT_EQ(tabs.size(), 3u);
    struct SCase {
        platform::CPoint at;
        const char* hint; // a part of it; empty: none
    };
    auto middle = [](const platform::CRect& r) {
        return platform::CPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    };
    const platform::CRect& statement = tabs[2].rcTab;
    const SCase cases[] = {
        {middle(tabs[1].rcTab), ""},
        {middle(statement), "交割单回测"},
        {middle(tabs[0].rcTab), ""},
        {platform::CPoint(statement.right + 40, statement.bottom + 200), ""},
    };
    for (const SCase& c : cases) {
        QTest::mouseMove(rig.Widget(), QPoint(c.at.x, c.at.y));
        QApplication::processEvents();
        const QString tip = rig.Widget()->toolTip();
        if (*c.hint == '\0') {
            EXPECT_TRUE(tip.isEmpty()) << tip.toStdString();
        } else {
            EXPECT_TRUE(tip.contains(QString::fromUtf8(c.hint))) << tip.toStdString();
        }
    }
    // Shown where the pointer rests on the tab; not over a control nearby,
    // although the dialog's hint is still the tab's.
    QTest::mouseMove(rig.Widget(), QPoint(middle(statement).x, middle(statement).y));
    const QPoint onTab(middle(statement).x, middle(statement).y);
    QHelpEvent onTabHelp(QEvent::ToolTip, onTab, rig.Widget()->mapToGlobal(onTab));
    QApplication::sendEvent(rig.Widget(), &onTabHelp);
    EXPECT_TRUE(QToolTip::isVisible());
    EXPECT_TRUE(QToolTip::text().contains(QStringLiteral("交割单回测")));
    QToolTip::hideText();
    EXPECT_TRUE(QTest::qWaitFor([] { return !QToolTip::isVisible(); }, 2000));
    QWidget* button = rig.W(platform::IDOK); // a control with no hint of its own
    ASSERT_TRUE(button);
    const QPoint onLabel = button->mapTo(rig.Widget(), button->rect().center());
    QHelpEvent onLabelHelp(QEvent::ToolTip, onLabel, rig.Widget()->mapToGlobal(onLabel));
    QApplication::sendEvent(rig.Widget(), &onLabelHelp);
    EXPECT_FALSE(QToolTip::isVisible() && QToolTip::text().contains(QStringLiteral("交割单回测")));
}

// On a screen smaller than the dialog (the offscreen screen is 800×600, less
// than a 1366×768 laptop's room for it) the dialog fits the screen area and
// scrolls; every control can be brought into view and works there.
TEST_F(DlgManageTest, OnASmallScreenTheDialogFitsAndScrollsToEveryControl)
{
    SRig rig;
    QWidget* dialog = rig.Widget();
    const QSize whole = dialog->size();
    const QRect room = dialog->screen()->availableGeometry();
    ASSERT_GT(whole.height(), room.height()) << "the screen is not smaller than the dialog";
    rig.dialog->CenterWindow();
    EXPECT_LE(dialog->frameGeometry().height(), room.height());
    EXPECT_LE(dialog->frameGeometry().width(), room.width());
    QScrollBar* bar = nullptr;
    for (QScrollBar* b : dialog->findChildren<QScrollBar*>(Qt::FindDirectChildrenOnly))
        if (b->orientation() == Qt::Vertical && b->isVisible())
            bar = b;
    ASSERT_TRUE(bar);

    // Scrolled to the end, the buttons at the bottom are inside the window.
    bar->setValue(bar->maximum());
    QApplication::processEvents();
    QWidget* generate = rig.W(platform::IDOK);
    const QRect seen = QRect(generate->mapTo(dialog, QPoint(0, 0)), generate->size());
    EXPECT_TRUE(dialog->rect().contains(seen)) << seen.y() << " in " << dialog->height();
    // The dialog's own coordinates stay those of the whole dialog.
    const platform::CRect logical = rig.dialog->GetDlgItemRect(platform::IDOK);
    EXPECT_EQ(logical.top, seen.y() + bar->value());

    // The page tabs, painted where they are now, still answer clicks.
    dialog->grab();
    const platform::CRect tab = rig.dialog->TEST_GetTabs()[1].rcTab;
    QTest::mouseClick(dialog, Qt::LeftButton, Qt::NoModifier,
                      QPoint((tab.left + tab.right) / 2, (tab.top + tab.bottom) / 2 - bar->value()));
    EXPECT_EQ(rig.dialog->TEST_GetCurTab(), 1);
    // Its pages stay in their panel after a repaint.
    dialog->grab();
    const platform::CRect page = rig.dialog->TEST_GetPageRect();
    QWidget* fixCalc = pagehost::WidgetOf(rig.dialog->TEST_GetFixCalcPage());
    EXPECT_EQ(fixCalc->geometry().top() + bar->value(), page.top);
}

TEST_F(DlgManageTest, ModeChoiceShowsItsPageAndPassesItsPositionCount)
{
    SRig rig;
    rig.dialog->TEST_GetChangePage().SetSetting(70.0f, 50.0f, 30.0f, 12, 0);
    pagehost::ChooseEntry(rig.W(CDlgManage::kIdConfigMode), 1);
    EXPECT_FALSE(rig.dialog->TEST_GetFixPage().IsWindowVisible());
    EXPECT_TRUE(rig.dialog->TEST_GetChangePage().IsWindowVisible());
    EXPECT_EQ(rig.dialog->TEST_GetEquityPage().GetPositionCount(), 12u);
    // A count edited on the page not chosen leaves the equity page alone.
    const uint32_t msg = platform::RegisterWindowMessage("CWEditDone");
    rig.dialog->TEST_GetFixPage().SetSetting(70.0f, 7);
    rig.dialog->SendMessage(msg, CDlgSettingFix::kEditDoneFixed, 0);
    EXPECT_EQ(rig.dialog->TEST_GetEquityPage().GetPositionCount(), 12u);
    pagehost::ChooseEntry(rig.W(CDlgManage::kIdConfigMode), 0);
    EXPECT_EQ(rig.dialog->TEST_GetEquityPage().GetPositionCount(), 7u);
}

TEST_F(DlgManageTest, ChosenBoardReplacesTheDefaultOnlyWhenItDiffers)
{
    SRig rig;
    host::IBoard* defaultBoard = rig.host.Board("沪深A股");
    host::IBoard* otherBoard = rig.host.Board("中小板");
    ASSERT_TRUE(defaultBoard != nullptr && otherBoard != nullptr);
    rig.host.ChooseNext(nullptr);
    pagehost::Click(rig.W(CDlgManage::kIdChooseBoard));
    EXPECT_EQ(rig.dialog->TEST_GetBoard(), defaultBoard);
    // The board already chosen does not rewrite the name shown.
    rig.dialog->SetDlgItemText(CDlgManage::kIdBoardName, "x");
    rig.host.ChooseNext(defaultBoard);
    pagehost::Click(rig.W(CDlgManage::kIdChooseBoard));
    EXPECT_EQ(rig.dialog->TEST_GetBoard(), defaultBoard);
    EXPECT_EQ(rig.dialog->GetDlgItemText(CDlgManage::kIdBoardName), "x");
    rig.host.ChooseNext(otherBoard);
    pagehost::Click(rig.W(CDlgManage::kIdChooseBoard));
    EXPECT_EQ(rig.dialog->TEST_GetBoard(), otherBoard);
    EXPECT_EQ(rig.dialog->GetDlgItemText(CDlgManage::kIdBoardName), "中小板");
}

TEST_F(DlgManageTest, SettingsComeBackAfterAHostRestart)
{
    // Two hosts one after the other over the same home folder.
    const std::string home = TestDir().string();
    {
        SRig rig(Home(home));
        rig.host.ChooseNext(rig.host.Board("中小板"));
        pagehost::Click(rig.W(CDlgManage::kIdChooseBoard));
        pagehost::TypeInto(rig.W(CDlgManage::kIdTotalFund), "250");
        pagehost::ChooseEntry(rig.W(CDlgManage::kIdConfigMode), 1);
        rig.dialog->TEST_GetChangePage().SetSetting(80.0f, 50.0f, 20.0f, 2, 0);
        rig.dialog->TEST_GetEquityPage().SetPositionCount(2);
        rig.ChooseOneIndicator();
        auto* date = qobject_cast<QDateEdit*>(rig.W(CDlgManage::kIdDate));
        date->setDate(QDate(2024, 1, 3));
        rig.Generate();
        ASSERT_TRUE(rig.dialog->IsRunning() || rig.host.Bytes(CSettingsStore::kKeyConfigure).has_value())
            << (rig.host.Boxes().empty() ? std::string() : rig.host.Boxes().front());
        ASSERT_TRUE(rig.WaitIdle());
        rig.dialog.reset();
        EXPECT_EQ(rig.host.Section().OutstandingBuffers(), 0u);
    }
    {
        SRig rig(Home(home));
        EXPECT_EQ(rig.dialog->GetDlgItemText(CDlgManage::kIdTotalFund), "250");
        EXPECT_EQ(rig.dialog->GetDlgItemText(CDlgManage::kIdBoardName), "中小板");
        EXPECT_EQ(rig.dialog->TEST_GetSettings().beginDate, 20240103);
        auto* date = qobject_cast<QDateEdit*>(rig.W(CDlgManage::kIdDate));
        EXPECT_EQ(date->date(), QDate(2024, 1, 3));
        auto* mode = qobject_cast<QComboBox*>(rig.W(CDlgManage::kIdConfigMode));
        EXPECT_EQ(mode->currentIndex(), 1);
        EXPECT_TRUE(rig.dialog->TEST_GetChangePage().IsWindowVisible());
        EXPECT_FALSE(rig.dialog->TEST_GetFixPage().IsWindowVisible());
        EXPECT_EQ(rig.dialog->TEST_GetChangePage().GetPositionCount(), 2u);
        EXPECT_EQ(rig.dialog->TEST_GetEquityPage().GetPositionCount(), 2u);
        auto* count = qobject_cast<QComboBox*>(rig.PageW(rig.dialog->TEST_GetEquityPage(), 2106));
        EXPECT_EQ(count->currentIndex(), 2); // "1" row, as saved
        rig.dialog.reset();
        EXPECT_EQ(rig.host.Section().OutstandingBuffers(), 0u);
    }
}

TEST_F(DlgManageTest, MoreConditionsRunSaveAndComeBackAfterAHostRestart)
{
    const std::string home = TestDir().string();
    SMoreConditions more{};
    more.version = kMoreConditionsVersion;
    more.count = 1;
    more.items[0] = {kMoreCloseAboveMa, {}, 5, 0, 0.0f, 0.0f};
    {
        SRig rig(Home(home));
        rig.SetPositions(2);
        rig.ChooseOneIndicator();
        rig.SetRange("0", "100");
        CDlgChange& page = rig.dialog->TEST_GetEquityPage();
        pagehost::ChooseEntry(rig.PageW(page, 2105), 2); // "价值选股后技术增强"
        page.SetMoreConditions(more);
        qobject_cast<QDateEdit*>(rig.W(CDlgManage::kIdDate))->setDate(QDate(2024, 1, 2));
        rig.Generate();
        ASSERT_TRUE(rig.WaitIdle());
        const SMoreConditions ran = rig.dialog->TEST_GetSettings().more;
        EXPECT_EQ(std::memcmp(&ran, &more, sizeof more), 0) << "the run's record carries them";
        const auto bytes = rig.host.Store().GetBytes(CSettingsStore::kSection, CSettingsStore::kKeyMoreConditions);
        ASSERT_TRUE(bytes.has_value());
        ASSERT_EQ(bytes->size(), sizeof(SMoreConditions));
        EXPECT_EQ(std::memcmp(bytes->data(), &more, sizeof more), 0);
        EXPECT_EQ(rig.host.Store().GetBytes(CSettingsStore::kSection, "Condition")->size(), 1332u);
        rig.dialog.reset();
    }
    {
        SRig rig(Home(home));
        const SMoreConditions restored = rig.dialog->TEST_GetEquityPage().MoreConditions();
        EXPECT_EQ(std::memcmp(&restored, &more, sizeof more), 0);
        EXPECT_EQ(rig.dialog->TEST_GetEquityPage().GetDlgItemText(2071), "更多技术增强条件(1)");
        rig.dialog.reset();
    }
}

TEST_F(DlgManageTest, ARunWithoutMoreConditionsStoresNoKeyForThem)
{
    SRig rig;
    rig.SetPositions(2);
    rig.ChooseOneIndicator();
    rig.SetRange("0", "100");
    qobject_cast<QDateEdit*>(rig.W(CDlgManage::kIdDate))->setDate(QDate(2024, 1, 2));
    rig.Generate();
    ASSERT_TRUE(rig.WaitIdle());
    EXPECT_TRUE(rig.host.Store().GetBytes(CSettingsStore::kSection, "Condition").has_value());
    EXPECT_FALSE(rig.host.Store().GetBytes(CSettingsStore::kSection, CSettingsStore::kKeyMoreConditions).has_value());
}

TEST_F(DlgManageTest, DamagedStoredValuesAreIgnored)
{
    // Damages the stored blob in place.
    using FDamage = std::function<void(std::vector<uint8_t>&)>;
    struct SCase {
        const char* name;
        const char* key; // the blob damaged; null: none
        FDamage damage;
        bool configureKept;
        bool conditionKept;
    };
    auto setCount = [](int32_t n) -> FDamage {
        return [n](std::vector<uint8_t>& blob) {
            std::memcpy(blob.data() + offsetof(SCalcCondition, valueIndicatorCount), &n, sizeof n);
        };
    };
    auto setByte = [](size_t offset, uint8_t v) -> FDamage {
        return [offset, v](std::vector<uint8_t>& blob) { blob[offset] = v; };
    };
    const SCase cases[] = {
        {"count 7", "Condition", setCount(7), true, false},
        {"count 0", "Condition", setCount(0), true, false},
        {"count -1", "Condition", setCount(-1), true, false},
        {"method 9", "Condition", setByte(offsetof(SCalcCondition, selectMethod), 9), true, false},
        {"switch period 0", "Condition", setByte(offsetof(SCalcCondition, switchPeriod), 0), true, false},
        {"rebalance period 6", "Condition", setByte(offsetof(SCalcCondition, rebalancePeriod), 6), true,
         false},
        {"short condition", "Condition", [](std::vector<uint8_t>& blob) { blob.resize(1000); }, true,
         false},
        {"short configure", "Configure", [](std::vector<uint8_t>& blob) { blob.resize(36); }, false,
         true},
        {"sound", nullptr, {}, true, true},
    };
    // A good record: varying mode, capital 300, one value row.
    SCalcSettings good{};
    good.beginDate = 20240105;
    good.configure.totalCapital = 3000000.0;
    good.configure.configMode = kConfigVarying;
    good.configure.positionCount = 5;
    good.configure.upEquityPct = 70.0f;
    good.configure.midEquityPct = 50.0f;
    good.configure.downEquityPct = 30.0f;
    good.condition.selectMethod = kSelectValueOnly;
    good.condition.valueIndicatorCount = 1;
    std::strcpy(good.condition.valueIndicators[0].indicatorName,
                common::Utf8ToGbk(managehost::kValueName).c_str());
    good.condition.valueIndicators[0].topCount = 5;
    good.condition.switchPeriod = kPeriodMonthly;
    good.condition.rebalanceFlags = kRebalanceSingle;
    int caseNo = 0;
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Saved and damaged through the real store by a host that is then
        // closed; the dialog opens in the next host over the same folder.
        const std::string home = (TestDir() / std::to_string(caseNo++)).string();
        {
            managehost::CManageHost writer(Home(home));
            CSettingsStore(writer.Host().ConfigStore()).Save(good, nullptr);
            if (c.key != nullptr) {
                std::optional<std::vector<uint8_t>> blob = writer.Bytes(c.key);
                ASSERT_TRUE(blob.has_value());
                c.damage(*blob);
                ASSERT_TRUE(writer.Store().SetBytes(CSettingsStore::kSection, c.key, blob->data(), blob->size()));
            }
        }
        SRig rig(Home(home));
        auto* mode = qobject_cast<QComboBox*>(rig.W(CDlgManage::kIdConfigMode));
        EXPECT_EQ(mode->currentIndex(), c.configureKept ? 1 : 0);
        EXPECT_EQ(rig.dialog->GetDlgItemText(CDlgManage::kIdTotalFund), c.configureKept ? "300" : "100");
        auto* count = qobject_cast<QComboBox*>(rig.PageW(rig.dialog->TEST_GetEquityPage(), 2106));
        // Three rows is the page's default; the sound record has one.
        EXPECT_EQ(count->currentIndex(), c.conditionKept ? 2 : 0);
        rig.dialog.reset();
        EXPECT_EQ(rig.host.Section().OutstandingBuffers(), 0u);
    }
}

TEST_F(DlgManageTest, EachStoredKeyIsRestoredByItsOwnRule)
{
    struct SCase {
        const char* name;
        uint8_t configMode;
        const int32_t* beginDate;  // null: key absent
        const char* boardPath;     // UTF-8; null: key absent
        const char* indicatorName; // UTF-8
        int modeIndex;             // selection of 2004 after the load
        QDate date;                // the picker; invalid: left as it was
        int32_t settingsDate;
        const char* boardName;     // shown in 2082
        bool rowChosen;            // the value row shows a choice
    };
    const int32_t zero = 0;
    const int32_t march = 20230315;
    const QDate today = QDate::currentDate();
    int caseNo = 0;
    const SCase cases[] = {
        {"fixed", kConfigFixed, &march, "内地股市\\中小板", managehost::kValueName, 0,
         QDate(2023, 3, 15), 20230315, "中小板", true},
        {"varying", kConfigVarying, nullptr, nullptr, managehost::kValueName, 1, today, 0, "沪深A股",
         true},
        {"mode 0 is varying", 0, &zero, nullptr, managehost::kValueName, 1, today, 0, "沪深A股", true},
        {"mode 7 is varying", 7, nullptr, nullptr, managehost::kValueName, 1, today, 0, "沪深A股", true},
        {"unknown board keeps the default", kConfigFixed, nullptr, "内地股市\\无此板块",
         managehost::kValueName, 0, today, 0, "沪深A股", true},
        {"unknown indicator has no choice", kConfigFixed, nullptr, nullptr, "无此指标", 0, today, 0,
         "沪深A股", false},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        SCalcSettings stored{};
        stored.configure.totalCapital = 1500000.0;
        stored.configure.configMode = c.configMode;
        stored.configure.positionCount = 4;
        stored.configure.fixedEquityPct = 60.0f;
        stored.configure.upEquityPct = 90.0f;
        stored.configure.midEquityPct = 60.0f;
        stored.configure.downEquityPct = 10.0f;
        stored.condition.selectMethod = kSelectValueOnly;
        stored.condition.valueIndicatorCount = 1;
        std::strcpy(stored.condition.valueIndicators[0].indicatorName,
                    common::Utf8ToGbk(c.indicatorName).c_str());
        stored.condition.valueIndicators[0].indicatorId = 12345; // replaced on loading
        stored.condition.valueIndicators[0].topCount = 4;
        stored.condition.switchPeriod = kPeriodMonthly;
        // Written key by key through the real store, so that a key can be
        // left out, by a host that is then closed.
        const std::string home = (TestDir() / std::to_string(caseNo++)).string();
        {
            managehost::CManageHost writer(Home(home));
            host::IConfigSection* section = writer.Host().ConfigStore()->OpenSection(CSettingsStore::kSection);
            ASSERT_NE(section, nullptr);
            ASSERT_TRUE(section->WriteBinary("Configure", static_cast<int32_t>(sizeof stored.configure),
                                             &stored.configure));
            ASSERT_TRUE(section->WriteBinary("Condition", static_cast<int32_t>(sizeof stored.condition),
                                             &stored.condition));
            if (c.beginDate != nullptr) {
                ASSERT_TRUE(section->WriteInt("BeginDate", *c.beginDate));
            }
            if (c.boardPath != nullptr) {
                ASSERT_TRUE(section->WriteString("CalcBoard", common::Utf8ToGbk(c.boardPath).c_str()));
            }
        }

        SRig rig(Home(home));
        auto* mode = qobject_cast<QComboBox*>(rig.W(CDlgManage::kIdConfigMode));
        EXPECT_EQ(mode->currentIndex(), c.modeIndex);
        EXPECT_EQ(rig.dialog->TEST_GetFixPage().IsWindowVisible(), c.modeIndex == 0);
        EXPECT_EQ(rig.dialog->TEST_GetChangePage().IsWindowVisible(), c.modeIndex == 1);
        EXPECT_EQ(rig.dialog->GetDlgItemText(CDlgManage::kIdTotalFund), "150");
        CDlgSettingFix& fix = rig.dialog->TEST_GetFixPage();
        CDlgSettingChange& change = rig.dialog->TEST_GetChangePage();
        EXPECT_EQ(c.modeIndex == 0 ? fix.GetPositionCount() : change.GetPositionCount(), 4u);
        EXPECT_EQ(rig.dialog->TEST_GetEquityPage().GetPositionCount(), 4u);
        auto* date = qobject_cast<QDateEdit*>(rig.W(CDlgManage::kIdDate));
        EXPECT_EQ(date->date(), c.date);
        EXPECT_EQ(rig.dialog->TEST_GetSettings().beginDate, c.settingsDate);
        EXPECT_EQ(rig.dialog->GetDlgItemText(CDlgManage::kIdBoardName), c.boardName);
        int32_t id = -1;
        std::string name;
        CArgSelComboBox* row = rig.dialog->TEST_GetEquityPage().TEST_GetArgList(0);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->GetSelection(id, name), c.rowChosen);
        if (c.rowChosen) {
            EXPECT_EQ(id, rig.host.IdOf(managehost::kValueName));
        }
        rig.dialog.reset();
        EXPECT_EQ(rig.host.Section().OutstandingBuffers(), 0u);
    }
}

TEST_F(DlgManageTest, PanelGeometryFollowsTheDpi)
{
    struct SCase {
        int dpi;
        int tabHeight;
        int separator;
        int configOffset;
    };
    for (const SCase& c : {SCase{96, 24, 295, 300}, SCase{144, 36, 442, 450}}) {
        SCOPED_TRACE(c.dpi);
        SRig rig(Dpi(c.dpi));
        const platform::CRect config = rig.dialog->GetDlgItemRect(CDlgManage::kIdFrameConfig);
        const platform::CRect page = rig.dialog->GetDlgItemRect(CDlgManage::kIdFramePage);
        for (const STabItem& tab : rig.dialog->TEST_GetTabs()) {
            EXPECT_EQ(tab.rcTab.Height(), c.tabHeight);
            EXPECT_EQ(tab.rcTab.bottom, page.top);
        }
        EXPECT_EQ(rig.dialog->TEST_GetConfigRect().left - config.left, c.configOffset);
        EXPECT_EQ(rig.dialog->TEST_GetConfigRect(),
                  platform::CRect(config.left + c.configOffset, config.top + 1, config.right - 1,
                                  config.bottom - 1));
        platform::CRect fix;
        rig.dialog->TEST_GetFixPage().GetWindowRect(&fix);
        rig.dialog->ScreenToClient(&fix);
        EXPECT_EQ(fix, rig.dialog->TEST_GetConfigRect());
        EXPECT_EQ(rig.dialog->TEST_GetPageRect(),
                  platform::CRect(page.left + 1, page.top + 1, page.right - 1, page.bottom - 1));
        platform::CRect equity;
        rig.dialog->TEST_GetEquityPage().GetWindowRect(&equity);
        rig.dialog->ScreenToClient(&equity);
        EXPECT_EQ(equity.Height(), rig.dialog->TEST_GetPageRect().Height() - ScaleDpi(100));
        // The separator line of the allocation panel.
        const QImage image = rig.Widget()->grab().toImage();
        const QColor line = image.pixelColor(config.left + c.separator, (config.top + config.bottom) / 2);
        EXPECT_EQ(line, QColor(160, 160, 160));
    }
}

TEST_F(DlgManageTest, PaintedTabsFollowTheSelectedPage)
{
    struct SCase {
        int dpi;
        int tab; // page tab selected by a click
    };
    const QColor selected(204, 204, 204), other(240, 240, 240), line(160, 160, 160);
    for (const SCase& c : {SCase{96, 0}, SCase{96, 1}, SCase{144, 0}, SCase{144, 1}}) {
        SCOPED_TRACE(c.dpi * 10 + c.tab);
        SRig rig(Dpi(c.dpi));
        rig.ClickAt(rig.dialog->TEST_GetTabs()[static_cast<size_t>(c.tab)].rcTab);
        const QImage image = rig.Widget()->grab().toImage();
        const auto& tabs = rig.dialog->TEST_GetTabs();
        ASSERT_EQ(tabs.size(), 2u);
        for (size_t i = 0; i < tabs.size(); ++i) {
            // Inside the tab, above its label.
            const platform::CRect& r = tabs[i].rcTab;
            EXPECT_EQ(image.pixelColor(r.left + 2, r.top + 2),
                      static_cast<int>(i) == c.tab ? selected : other)
                << i;
            // The outline along the tab's top.
            EXPECT_EQ(image.pixelColor((r.left + r.right) / 2, r.top), line) << i;
        }
        // Where the first tab's slant meets the second tab the selected one
        // lies in front: the first tab's slanted corner when it is selected,
        // else the second tab's upright left edge ends it.
        const platform::CRect& first = tabs[0].rcTab;
        EXPECT_EQ(image.pixelColor(first.right + ScaleDpi(12), first.bottom - 2),
                  c.tab == 0 ? selected : other);
        // The other strips always show their first tab selected.
        const platform::CRect runKind = rig.dialog->GetDlgItemRect(CDlgManage::kIdFrameRunKind);
        EXPECT_EQ(image.pixelColor(runKind.left + 2, runKind.top - ScaleDpi(24) + 2), selected);
        const platform::CRect config = rig.dialog->GetDlgItemRect(CDlgManage::kIdFrameConfig);
        EXPECT_EQ(image.pixelColor(config.left + 2, config.top - ScaleDpi(24) + 2), selected);
        // The page panel's frame.
        const platform::CRect page = rig.dialog->GetDlgItemRect(CDlgManage::kIdFramePage);
        EXPECT_EQ(image.pixelColor(page.right, (page.top + page.bottom) / 2), line);
    }
}

TEST_F(DlgManageTest, ScreenshotsOfBothTabs)
{
    for (int dpi : {96, 144}) {
        SRig rig(Dpi(dpi));
        const std::string suffix = dpi == 96 ? "" : "_144dpi";
        EXPECT_TRUE(fs::exists(pagehost::SaveScreenshot(*rig.dialog, "manage_equity" + suffix)));
        rig.ClickAt(rig.dialog->TEST_GetTabs()[1].rcTab);
        EXPECT_TRUE(fs::exists(pagehost::SaveScreenshot(*rig.dialog, "manage_liquidity" + suffix)));
    }
}

TEST_F(DlgManageTest, RunKindStripSwitchesToTheForecastPageAndBack)
{
    SRig rig;
    const auto runKinds = rig.dialog->TEST_GetRunKindTabs();
    ASSERT_EQ(runKinds.size(), 3u);
    const auto pageTabs = rig.dialog->TEST_GetTabs();
    CDlgForecast& forecast = rig.dialog->TEST_GetForecastPage();
    EXPECT_FALSE(forecast.IsWindowVisible());
    // "交割单回测" shows its page; "未来回测" then puts it away.
    rig.ClickAt(runKinds[2].rcTab);
    EXPECT_EQ(rig.dialog->TEST_GetRunKind(), 2);
    EXPECT_TRUE(rig.dialog->TEST_GetReplayPage().IsWindowVisible());
    rig.ClickAt(runKinds[1].rcTab);
    EXPECT_EQ(rig.dialog->TEST_GetRunKind(), 1);
    EXPECT_TRUE(forecast.IsWindowVisible());
    EXPECT_FALSE(rig.dialog->TEST_GetReplayPage().IsWindowVisible());
    rig.Widget()->grab();
    EXPECT_EQ(rig.dialog->TEST_GetRunKindTabs()[1].bSelected, 1);
    // The page covers the panels below the strip, the allocation tab too.
    const platform::CRect config = rig.dialog->GetDlgItemRect(CDlgManage::kIdFrameConfig);
    platform::CRect placed;
    forecast.GetWindowRect(&placed);
    rig.dialog->ScreenToClient(&placed);
    EXPECT_LT(placed.top, config.top - ScaleDpi(24));
    EXPECT_GE(placed.top, rig.dialog->GetDlgItemRect(CDlgManage::kIdFrameRunKind).top);
    // Back on "历史回测" the dialog is as it was: the same page strip, the
    // equity page and the buttons.
    rig.ClickAt(runKinds[0].rcTab);
    rig.Widget()->grab();
    EXPECT_EQ(rig.dialog->TEST_GetRunKind(), 0);
    EXPECT_FALSE(forecast.IsWindowVisible());
    EXPECT_TRUE(rig.dialog->TEST_GetEquityPage().IsWindowVisible());
    EXPECT_TRUE(rig.Visible(platform::IDOK));
    ASSERT_EQ(rig.dialog->TEST_GetTabs().size(), pageTabs.size());
    EXPECT_EQ(rig.dialog->TEST_GetTabs()[1].rcTab, pageTabs[1].rcTab);
    EXPECT_EQ(rig.dialog->TEST_GetCurTab(), 0);
}

TEST_F(DlgManageTest, ForecastOfTheLastRunDrawsItsFanAndLeavesItsFile)
{
    SRig rig;
    CDlgForecast& page = rig.dialog->TEST_GetForecastPage();
    rig.ClickAt(rig.dialog->TEST_GetRunKindTabs()[1].rcTab);
    // Before any run there is nothing to continue.
    pagehost::Click(rig.PageW(page, CDlgForecast::kIdRun));
    ASSERT_FALSE(rig.host.Boxes().empty());
    EXPECT_NE(rig.host.Boxes().back().find("请先在「历史回测」生成指数"), std::string::npos);
    EXPECT_FALSE(page.IsRunning());

    rig.ClickAt(rig.dialog->TEST_GetRunKindTabs()[0].rcTab);
    ASSERT_TRUE(rig.RunToTheEnd());
    rig.ClickAt(rig.dialog->TEST_GetRunKindTabs()[1].rcTab);
    struct SField {
        int id;
        const char* text;
    };
    // A bad field is refused with its message, nothing starts.
    page.SetDlgItemText(CDlgForecast::kIdYears, "0");
    const std::size_t boxes = rig.host.Boxes().size();
    pagehost::Click(rig.PageW(page, CDlgForecast::kIdRun));
    ASSERT_EQ(rig.host.Boxes().size(), boxes + 1);
    EXPECT_NE(rig.host.Boxes().back().find("预测年数"), std::string::npos);
    for (const SField& f : {SField{CDlgForecast::kIdYears, "1"}, SField{CDlgForecast::kIdPaths, "300"},
                            SField{CDlgForecast::kIdShares, "50，90"}})
        page.SetDlgItemText(f.id, f.text);
    pagehost::Click(rig.PageW(page, CDlgForecast::kIdRun));
    ASSERT_TRUE(PumpUntil([&] { return !page.IsRunning() && page.Result() != nullptr; }));
    ASSERT_EQ(page.Result()->shares.size(), 2u);
    EXPECT_EQ(page.Result()->days, 252);
    EXPECT_NE(page.GetDlgItemText(CDlgForecast::kIdStatus).find("300 条路径"), std::string::npos);

    const fs::path file = common::GbkPathToFs(ForecastFilePath(HostDirectory(rig.host.Services().root)));
    ASSERT_TRUE(fs::exists(file)) << file;
    analytics::SForecastResult read;
    analytics::SForecastSource source;
    std::string error;
    ASSERT_TRUE(analytics::ForecastFromJson(nlohmann::json::parse(ReadBytes(file)), read, source, error)) << error;
    EXPECT_EQ(read.shares[1].bands, page.Result()->shares[1].bands);
    EXPECT_EQ(read.paths, 300);
    // The fan is drawn in the median's red below the fields.
    const QImage image = pagehost::WidgetOf(page)->grab().toImage();
    int red = 0;
    for (int y = 0; y < image.height(); y += 2)
        for (int x = 0; x < image.width(); x += 2)
            red += image.pixelColor(x, y) == QColor(214, 39, 40);
    EXPECT_GT(red, 20);
    EXPECT_TRUE(fs::exists(pagehost::SaveScreenshot(*rig.dialog, "manage_forecast")));
}

TEST(ForecastPageFields, ParseIntoARequestOrSayWhatIsWrong)
{
    struct SCase {
        SForecastPageInput input;
        const char* says; // null: accepted
    } cases[] = {
        {{"10", "10000", "1", "50,70,90", "0", "0", false}, nullptr},
        {{"2.5", "100", "7", " 60 ， 80 ", "5", "2015", true}, nullptr},
        {{"0", "100", "1", "", "0", "0", false}, "预测年数"},
        {{"51", "100", "1", "", "0", "0", false}, "预测年数"},
        {{"1", "0", "1", "", "0", "0", false}, "模拟路径"},
        {{"1", "100", "-1", "", "0", "0", false}, "随机种子"},
        {{"1", "100", "1", "50,120", "0", "0", false}, "比较权益比例"},
        {{"1", "100", "1", "1,2,3,4,5,6,7,8,9", "0", "0", false}, "最多 8 个"},
        {{"1", "100", "1", "", "0.5", "0", false}, "平均块长"},
        {{"1", "100", "1", "", "0", "15", false}, "重演年份"},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.input.years + "|" + c.input.shares + "|" + c.input.scenarioYear);
        analytics::SRunForecastRequest request;
        std::string message;
        const bool ok = ParseForecastPage(c.input, request, message);
        EXPECT_EQ(ok, c.says == nullptr) << message;
        if (c.says) {
            EXPECT_NE(message.find(c.says), std::string::npos) << message;
        }
    }
    analytics::SRunForecastRequest request;
    std::string message;
    ASSERT_TRUE(ParseForecastPage(cases[1].input, request, message));
    EXPECT_EQ(request.days, 630);
    EXPECT_EQ(request.shares, (std::vector<double>{0.6, 0.8}));
    EXPECT_EQ(request.scenarioFrom, 20150101);
    EXPECT_EQ(request.scenarioTo, 20151231);
    EXPECT_TRUE(request.fromBenchmark);
    EXPECT_EQ(request.blockLength, 5.0);
}

TEST(TabStripTest, OutlinesOfTheSelectedAndTheOtherTabs)
{
    struct SCase {
        int selected;
        int dpi;
        std::vector<std::vector<platform::CPoint>> points;
    };
    const platform::CRect frame(10, 100, 400, 300);
    const std::vector<int> widths = {50, 60};
    const SCase cases[] = {
        {0, 96, {{{10, 100}, {10, 76}, {74, 76}, {98, 100}},
                 {{98, 100}, {88, 90}, {88, 76}, {162, 76}, {186, 100}}}},
        {1, 96, {{{10, 100}, {10, 76}, {74, 76}, {88, 90}, {88, 100}},
                 {{88, 100}, {88, 76}, {162, 76}, {186, 100}}}},
        {0, 144, {{{10, 100}, {10, 64}, {81, 64}, {117, 100}},
                  {{117, 100}, {102, 85}, {102, 64}, {183, 64}, {219, 100}}}},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.selected * 1000 + c.dpi);
        const auto shapes = CTabStrip::Layout(frame, widths, c.selected, c.dpi);
        ASSERT_EQ(shapes.size(), 2u);
        for (size_t i = 0; i < 2; ++i) {
            EXPECT_EQ(shapes[i].points, c.points[i]) << i;
            EXPECT_EQ(shapes[i].item.bSelected, static_cast<int>(i) == c.selected ? 1 : 0);
        }
    }
    // One label: label + s(14) at the top, + s(24) more at the base.
    const auto one = CTabStrip::Layout(frame, {40}, 0, 96);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0].item.rcTab, platform::CRect(10, 76, 64, 100));
    EXPECT_EQ(one[0].points.back(), platform::CPoint(88, 100));
}

} // namespace
