// The dialog framework over Qt: data exchange and its prompts, radio groups,
// drop-down lists with item data, dialog units and DPI scaling, registered
// messages, regions, date pickers, notifications to the parent, keys and
// the close box, timers, control colours and window destruction.
#include "platform/Controls.h"
#include "platform/DataExchange.h"
#include "platform/FileDialog.h"
#include "platform/Dialog.h"
#include "platform/Platform.h"
#include "platform/PlatformImpl.h"

#include "common/Text.h"
#include "host/IHostRoot.h"
#include "platform/ModuleState.h"
#include "tests/support/ProcessLocale.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QAbstractProxyModel>
#include <QFileDialog>
#include <QFile>
#include <QFileSystemModel>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace platform;

QApplication& App()
{
    static int argc = 1;
    static char name[] = "platformtest";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

class CMessages : public host::IMessageService {
public:
    int32_t GetBoardKey(int32_t, const char*, char*) override { return 0; }
    int32_t MessageBox(int32_t type, const char* text, int32_t, int32_t) override
    {
        EXPECT_EQ(type, 2);
        boxes.push_back(common::GbkToUtf8(text));
        return 1;
    }
    int32_t LoadString(host::HModuleInstance, int32_t, char*, int32_t) override { return 0; }
    const host::SDialogTemplateRef* GetDialogTemplate(host::HModuleInstance, int32_t id,
                                                      int32_t reserved) override
    {
        asked.push_back(id);
        EXPECT_EQ(reserved, 0);
        if (dialogTemplate == nullptr)
            return nullptr;
        ref = {dialogTemplate, nullptr, nullptr};
        return &ref;
    }
    std::vector<std::string> boxes;
    // The template handed out for every id (none when null).
    const void* dialogTemplate = nullptr;
    host::SDialogTemplateRef ref{};
    std::vector<int32_t> asked;
};

class CRoot : public host::IHostRoot {
public:
    void GetHostDirectory(char* buffer) override { buffer[0] = '\0'; }
    int32_t QueryService(int32_t, void** out) override
    {
        *out = nullptr;
        return 0;
    }
    host::ICommandSite* GetCommandSite(int32_t) override { return nullptr; }
    host::IHostTooltip* CreateTooltip(host::HostWnd, int32_t) override { return nullptr; }
    host::HostWnd GetMainWindow() override { return nullptr; }
    int32_t GetScreenDpi() override { return dpi; }
    int32_t dpi = 96;
};

using res::EItemKind;
constexpr uint32_t kVis = res::kWsVisible | res::kWsTabStop;

enum : int {
    kIdInt = 10, kIdUInt, kIdFloat, kIdDouble, kIdText, kIdCheck,
    kIdRadioA = 20, kIdRadioB, kIdRadioC, kIdRadioD,
    kIdCombo = 30, kIdDate, kIdLabel, kIdButton,
};

const res::SDlgItemTemplate kItems[] = {
    {EItemKind::Edit, kIdInt, kVis, "", 5, 5, 40, 12},
    {EItemKind::Edit, kIdUInt, kVis, "", 5, 20, 40, 12},
    {EItemKind::Edit, kIdFloat, kVis | res::kEsRight, "", 5, 35, 40, 12},
    {EItemKind::Edit, kIdDouble, kVis, "", 5, 50, 40, 12},
    {EItemKind::Edit, kIdText, kVis | res::kEsReadOnly, "", 5, 65, 40, 12},
    {EItemKind::Check, kIdCheck, kVis, "check", 5, 80, 40, 10},
    {EItemKind::Radio, kIdRadioA, kVis | res::kWsGroup, "A", 60, 5, 30, 10},
    {EItemKind::Radio, kIdRadioB, kVis, "B", 60, 17, 30, 10},
    {EItemKind::Radio, kIdRadioC, kVis | res::kWsGroup, "C", 60, 29, 30, 10},
    {EItemKind::Radio, kIdRadioD, kVis, "D", 60, 41, 30, 10},
    {EItemKind::Combo, kIdCombo, kVis | res::kWsGroup, "", 60, 55, 50, 80},
    {EItemKind::DatePicker, kIdDate, kVis | res::kDtsLongDate, "", 60, 70, 80, 14},
    {EItemKind::Label, kIdLabel, kVis, "label", 60, 90, 40, 8},
    {EItemKind::Button, kIdButton, kVis, "button", 110, 5, 40, 14},
    {EItemKind::Button, IDOK, kVis | res::kBsDefault, "OK", 110, 25, 40, 14},
};

const res::SDlgTemplate kTemplate = {
    "test", res::kWsPopup | res::kWsCaption | res::kWsSysMenu, "宋体", 9, 0, 0, 200, 120,
    kItems, static_cast<int32_t>(sizeof(kItems) / sizeof(kItems[0])),
};

// A dialog that binds one member of each kind and records its handlers.
class CTestDlg : public CDialog {
public:
    int m_int = 7;
    unsigned m_uint = 8;
    float m_float = 50.0f;
    double m_double = 1.5;
    std::string m_text = "abc";
    int m_check = 0;
    int m_radio1 = 0;
    int m_radio2 = 1;
    std::vector<std::string> events;
    // The events other than focus changes.
    std::vector<std::string> Actions() const
    {
        std::vector<std::string> out;
        for (const auto& e : events)
            if (e.rfind("killfocus", 0) != 0)
                out.push_back(e);
        return out;
    }
    std::function<intptr_t(uintptr_t)> onMessage;

protected:
    void DoDataExchange(CDataExchange* pDX) override
    {
        DDX_Text(pDX, kIdInt, m_int);
        DDV_MinMaxInt(pDX, m_int, -100, 100);
        DDX_Text(pDX, kIdUInt, m_uint);
        DDX_Text(pDX, kIdFloat, m_float);
        DDV_MinMaxFloat(pDX, m_float, 0.0f, 100.0f);
        DDX_Text(pDX, kIdDouble, m_double);
        DDX_Text(pDX, kIdText, m_text);
        DDX_Check(pDX, kIdCheck, m_check);
        DDX_Radio(pDX, kIdRadioA, m_radio1);
        DDX_Radio(pDX, kIdRadioC, m_radio2);
    }
    void OnClicked(int id) override { events.push_back("click " + std::to_string(id)); }
    void OnSelChange(int id) override { events.push_back("sel " + std::to_string(id)); }
    void OnKillFocus(int id) override { events.push_back("killfocus " + std::to_string(id)); }
    void OnDateChange(int id) override { events.push_back("date " + std::to_string(id)); }
    void OnTimer(int id) override { events.push_back("timer " + std::to_string(id)); }
    void OnOK() override { events.push_back("ok"); }
    void OnCancel() override
    {
        events.push_back("cancel");
        CDialog::OnCancel();
    }
    void OnDestroy() override { events.push_back("destroy"); }
    void OnCtlColor(int id, ECtlColor kind, SCtlColor& color) override
    {
        if (id == kIdLabel && kind == ECtlColor::Static) {
            color.hasTextColor = true;
            color.textColor = Rgb(236, 28, 36);
        }
    }
    intptr_t OnRegisteredMessage(uint32_t, uintptr_t wParam, intptr_t) override
    {
        return onMessage ? onMessage(wParam) : 0;
    }
};

class PlatformTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        App();
        services.root = &root;
        services.messages = &messages;
        platform::SetModuleHost(&services);
    }
    void TearDown() override
    {
        dlg.DestroyWindow();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        platform::SetModuleHost(nullptr);
    }
    void Create()
    {
        ASSERT_TRUE(dlg.CreateIndirect(&kTemplate, nullptr));
        dlg.ShowWindow(SW_SHOW);
        QApplication::processEvents();
    }
    QWidget* W(int id)
    {
        auto* top = reinterpret_cast<QWidget*>(dlg.GetSafeHwnd());
        return top->findChild<QWidget*>(QString::number(id));
    }

    CMessages messages;
    CRoot root;
    SModuleHost services; // what the plug-in would hold: root and messages
    CTestDlg dlg;
};

TEST_F(PlatformTest, ReadingRejectsBadTextWithTheStandardPromptsAndKeepsTheMember)
{
    struct SCase {
        int id;
        const char* text;
        std::vector<std::string> boxes;
        std::function<void(const CTestDlg&)> check;
    };
    const SCase cases[] = {
        {kIdInt, "abc", {"请输入一个整数。"}, [](const CTestDlg& d) { EXPECT_EQ(d.m_int, 7); }},
        {kIdInt, "12x", {"请输入一个整数。"}, [](const CTestDlg& d) { EXPECT_EQ(d.m_int, 7); }},
        {kIdInt, "", {}, [](const CTestDlg& d) { EXPECT_EQ(d.m_int, 0); }},
        {kIdInt, " -42 ", {}, [](const CTestDlg& d) { EXPECT_EQ(d.m_int, -42); }},
        {kIdInt, "101", {"请输入一个介于 -100 和 100 之间的数字。"},
         [](const CTestDlg& d) { EXPECT_EQ(d.m_int, 101); }},
        {kIdInt, "99999999999", {"请输入一个整数。"}, [](const CTestDlg& d) { EXPECT_EQ(d.m_int, 7); }},
        {kIdUInt, "-1", {"请输入一个整数。"}, [](const CTestDlg& d) { EXPECT_EQ(d.m_uint, 8u); }},
        {kIdFloat, "1e", {"请输入一个数字。"}, [](const CTestDlg& d) { EXPECT_EQ(d.m_float, 50.0f); }},
        {kIdFloat, "nan", {"请输入一个数字。"}, [](const CTestDlg& d) { EXPECT_EQ(d.m_float, 50.0f); }},
        {kIdFloat, "150", {"请输入一个介于 0 和 100 之间的数字。"},
         [](const CTestDlg& d) { EXPECT_EQ(d.m_float, 150.0f); }},
        {kIdFloat, "12.5", {}, [](const CTestDlg& d) { EXPECT_EQ(d.m_float, 12.5f); }},
        {kIdDouble, "1,5", {"请输入一个数字。"}, [](const CTestDlg& d) { EXPECT_EQ(d.m_double, 1.5); }},
        {kIdDouble, " 2.25 ", {}, [](const CTestDlg& d) { EXPECT_EQ(d.m_double, 2.25); }},
    };
    Create();
    for (const SCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.id) + " '" + c.text + "'");
        dlg.m_int = 7;
        dlg.m_uint = 8;
        dlg.m_float = 50.0f;
        dlg.m_double = 1.5;
        ASSERT_TRUE(dlg.UpdateData(false));
        dlg.SetDlgItemText(c.id, c.text);
        messages.boxes.clear();
        const bool ok = dlg.UpdateData(true);
        EXPECT_EQ(messages.boxes, c.boxes);
        EXPECT_EQ(ok, c.boxes.empty());
        c.check(dlg);
    }
}

TEST_F(PlatformTest, TwoBadEntriesGiveTwoPromptsInExchangeOrder)
{
    Create();
    dlg.SetDlgItemText(kIdInt, "x");
    dlg.SetDlgItemText(kIdFloat, "y");
    EXPECT_FALSE(dlg.UpdateData(true));
    EXPECT_EQ(messages.boxes, (std::vector<std::string>{"请输入一个整数。", "请输入一个数字。"}));
}

TEST_F(PlatformTest, WritingFormatsNumbersAsTheFrameworkDoes)
{
    Create();
    dlg.m_float = 0.1f;
    dlg.m_double = 1.0 / 3.0;
    dlg.m_int = -5;
    dlg.m_text = "文本";
    dlg.UpdateData(false);
    EXPECT_EQ(dlg.GetDlgItemText(kIdFloat), "0.1");
    EXPECT_EQ(dlg.GetDlgItemText(kIdDouble), "0.333333333333333");
    EXPECT_EQ(dlg.GetDlgItemText(kIdInt), "-5");
    EXPECT_EQ(dlg.GetDlgItemText(kIdText), "文本");
    EXPECT_TRUE(dlg.GetDlgItemAs<CEdit>(kIdText)->IsReadOnly());
    EXPECT_EQ(qobject_cast<QLineEdit*>(W(kIdFloat))->alignment() & Qt::AlignHorizontal_Mask,
              Qt::AlignRight);
}

TEST_F(PlatformTest, RadioGroupsEndAtTheNextGroupStyle)
{
    Create();
    dlg.UpdateData(false); // group 1: A, group 2: D
    EXPECT_EQ(dlg.GetDlgItemAs<CButton>(kIdRadioA)->GetCheck(), 1);
    EXPECT_EQ(dlg.GetDlgItemAs<CButton>(kIdRadioD)->GetCheck(), 1);
    QTest::mouseClick(W(kIdRadioB), Qt::LeftButton, Qt::NoModifier, QPoint(4, 4));
    EXPECT_EQ(dlg.GetDlgItemAs<CButton>(kIdRadioA)->GetCheck(), 0);
    EXPECT_EQ(dlg.GetDlgItemAs<CButton>(kIdRadioD)->GetCheck(), 1);
    // A second click on the checked button keeps it checked.
    QTest::mouseClick(W(kIdRadioB), Qt::LeftButton, Qt::NoModifier, QPoint(4, 4));
    EXPECT_EQ(dlg.GetDlgItemAs<CButton>(kIdRadioB)->GetCheck(), 1);
    dlg.UpdateData(true);
    EXPECT_EQ(dlg.m_radio1, 1);
    EXPECT_EQ(dlg.m_radio2, 1);
    EXPECT_EQ(dlg.Actions(), (std::vector<std::string>{"click 21", "click 21"}));
}

TEST_F(PlatformTest, DropDownListKeepsItemDataAndReportsOnlyUserChanges)
{
    Create();
    auto* combo = dlg.GetDlgItemAs<CComboBox>(kIdCombo);
    ASSERT_NE(combo, nullptr);
    EXPECT_EQ(combo->GetCurSel(), CB_ERR);
    EXPECT_EQ(combo->AddString("一"), 0);
    EXPECT_EQ(combo->AddString("二"), 1);
    EXPECT_EQ(combo->GetCurSel(), CB_ERR);
    EXPECT_EQ(combo->SetItemData(1, 900001), 0);
    EXPECT_EQ(combo->SetItemData(5, 1), CB_ERR);
    EXPECT_EQ(combo->GetItemData(1), 900001u);
    EXPECT_EQ(combo->FindItemData(900001), 1);
    EXPECT_EQ(combo->FindItemData(3), CB_ERR);
    EXPECT_EQ(combo->GetLBText(0), "一");
    EXPECT_EQ(combo->SetCurSel(0), 0);
    EXPECT_TRUE(dlg.events.empty());
    QTest::keyClick(W(kIdCombo), Qt::Key_Down);
    EXPECT_EQ(combo->GetCurSel(), 1);
    EXPECT_EQ(dlg.events, std::vector<std::string>{"sel 30"});
}

TEST_F(PlatformTest, DatePickerTakesRealDatesAndShowsTheLongFormat)
{
    Create();
    auto* date = dlg.GetDlgItemAs<CDateTimeCtrl>(kIdDate);
    ASSERT_NE(date, nullptr);
    EXPECT_TRUE(date->SetTime(2024, 1, 2));
    EXPECT_FALSE(date->SetTime(2023, 2, 29));
    int y = 0, m = 0, d = 0;
    EXPECT_TRUE(date->GetTime(y, m, d));
    EXPECT_EQ(y * 10000 + m * 100 + d, 20240102);
    EXPECT_EQ(qobject_cast<QDateEdit*>(W(kIdDate))->text(), QString::fromUtf8("2024年1月2日"));
    EXPECT_TRUE(dlg.events.empty()); // set by code: no notification
}

// A click on a part of the date (year, month, day) and digits typed there
// replace that part, as a user expects of a date field.
TEST_F(PlatformTest, DatePickerTakesTypedDigitsInTheClickedPart)
{
    struct SCase {
        int part; // 0 year, 1 month, 2 day
        const char* typed;
        int expected;
    };
    const SCase cases[] = {{0, "2016", 20160102}, {1, "7", 20240702}, {2, "15", 20240115}};
    Create();
    auto* date = dlg.GetDlgItemAs<CDateTimeCtrl>(kIdDate);
    auto* edit = qobject_cast<QDateEdit*>(W(kIdDate));
    ASSERT_TRUE(date && edit);
    QWidget* top = reinterpret_cast<QWidget*>(dlg.GetSafeHwnd());
    top->activateWindow();
    auto* line = edit->findChild<QLineEdit*>();
    ASSERT_TRUE(line);
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.typed);
        ASSERT_TRUE(date->SetTime(2024, 1, 2));
        // "2024年1月2日": the middle of the year, the month and the day.
        const QString text = edit->text();
        const int at = c.part == 0 ? 2 : c.part == 1 ? text.indexOf(QChar(0x5E74)) + 1 : text.indexOf(QChar(0x6708)) + 1;
        const QFontMetrics fm(line->font());
        const int x = line->contentsMargins().left() + 2 + fm.horizontalAdvance(text.left(at)) + 2;
        QTest::mouseClick(line, Qt::LeftButton, Qt::NoModifier, QPoint(x, line->height() / 2));
        QApplication::processEvents();
        QTest::keyClicks(line, QString::fromLatin1(c.typed));
        QTest::keyClick(line, Qt::Key_Tab);
        int y = 0, m = 0, d = 0;
        ASSERT_TRUE(date->GetTime(y, m, d));
        EXPECT_EQ(y * 10000 + m * 100 + d, c.expected) << edit->text().toStdString();
    }
}

TEST_F(PlatformTest, FocusLossKeysCloseBoxAndTimersReachTheDialog)
{
    Create();
    QWidget* top = reinterpret_cast<QWidget*>(dlg.GetSafeHwnd());
    top->activateWindow();
    W(kIdInt)->setFocus();
    W(kIdUInt)->setFocus();
    QTest::keyClick(W(kIdUInt), Qt::Key_Return);
    QTest::keyClick(W(kIdUInt), Qt::Key_Escape);
    EXPECT_FALSE(dlg.IsWindowVisible());
    dlg.ShowWindow(SW_SHOW);
    top->close();
    EXPECT_FALSE(dlg.IsWindowVisible());
    EXPECT_TRUE(dlg.IsWindow());
    EXPECT_TRUE(dlg.SetTimer(5, 10));
    QTest::qWait(60);
    dlg.KillTimer(5);
    ASSERT_GE(dlg.events.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(dlg.events.begin(), dlg.events.begin() + 3),
              (std::vector<std::string>{"killfocus 10", "ok", "cancel"}));
    const auto actions = dlg.Actions();
    ASSERT_GE(actions.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(actions.begin(), actions.begin() + 4),
              (std::vector<std::string>{"ok", "cancel", "cancel", "timer 5"}));
    const size_t ticks = dlg.events.size();
    QTest::qWait(30);
    EXPECT_EQ(dlg.events.size(), ticks); // killed
}

TEST_F(PlatformTest, ButtonClicksGoToOnClickedAndIdOkToOnOK)
{
    Create();
    QTest::mouseClick(W(kIdButton), Qt::LeftButton);
    QTest::mouseClick(W(IDOK), Qt::LeftButton);
    EXPECT_EQ(dlg.Actions(), (std::vector<std::string>{"click 33", "ok"}));
}

TEST_F(PlatformTest, RegisteredMessagesAreStableAndSynchronous)
{
    const uint32_t a = RegisterWindowMessage("CWEditDone");
    EXPECT_GE(a, 0xC000u);
    EXPECT_EQ(RegisterWindowMessage("CWEditDone"), a);
    EXPECT_NE(RegisterWindowMessage("SomethingElse"), a);
    Create();
    dlg.onMessage = [](uintptr_t w) { return static_cast<intptr_t>(w * 2); };
    EXPECT_EQ(dlg.SendMessage(a, 21, 0), 42);
}

TEST_F(PlatformTest, LabelAsksForItsColourWhenPainted)
{
    Create();
    const QImage image = W(kIdLabel)->grab().toImage();
    bool red = false;
    for (int y = 0; y < image.height() && !red; ++y)
        for (int x = 0; x < image.width() && !red; ++x)
            red = image.pixelColor(x, y) == QColor(236, 28, 36);
    EXPECT_TRUE(red);
}

TEST_F(PlatformTest, DialogUnitsAndPixelSizesFollowTheHostDpi)
{
    struct SCase {
        int dpi;
        int scaled24;
        int scaled295;
        int fontPixels;
    };
    for (const SCase& c : {SCase{96, 24, 295, 12}, SCase{120, 30, 368, 15}, SCase{144, 36, 442, 18}}) {
        SCOPED_TRACE(c.dpi);
        root.dpi = c.dpi;
        EXPECT_EQ(ScaleDpi(24), c.scaled24);
        EXPECT_EQ(ScaleDpi(295), c.scaled295);
        EXPECT_EQ(PointsToPixels(9), c.fontPixels);
        CTestDlg d;
        ASSERT_TRUE(d.CreateIndirect(&kTemplate, nullptr));
        const CSize base = d.GetBaseUnits();
        EXPECT_GT(base.cx, 0);
        EXPECT_GE(base.cy, c.fontPixels);
        CRect r(4, 8, 8, 16);
        d.MapDialogRect(&r);
        EXPECT_EQ(r, CRect(base.cx, base.cy, 2 * base.cx, 2 * base.cy));
        // Controls sit at their mapped rectangles.
        CRect expected(5, 5, 45, 17);
        d.MapDialogRect(&expected);
        EXPECT_EQ(d.GetDlgItemRect(kIdInt), expected);
        d.DestroyWindow();
    }
    root.dpi = 96;
}

TEST(RegionTest, AlternateFillLeavesTheInnerPentagonOfAStarOut)
{
    const CPoint star[] = {{50, 0}, {79, 90}, {2, 35}, {98, 35}, {21, 90}};
    CRgn alternate, winding;
    ASSERT_TRUE(alternate.CreatePolygonRgn(star, 5, ALTERNATE));
    ASSERT_TRUE(winding.CreatePolygonRgn(star, 5, WINDING));
    EXPECT_FALSE(alternate.PtInRegion({50, 50}));
    EXPECT_TRUE(winding.PtInRegion({50, 50}));
    EXPECT_TRUE(alternate.PtInRegion({50, 10}));
    EXPECT_FALSE(alternate.PtInRegion({0, 0}));
    EXPECT_EQ(alternate.GetRgnBox(), CRect(2, 0, 99, 91));
    CRgn tooFew;
    EXPECT_FALSE(tooFew.CreatePolygonRgn(star, 2, ALTERNATE));
}

TEST(DataExchangeParse, WholeTextOnly)
{
    long long i = -1;
    double d = -1;
    EXPECT_TRUE(ParseInt("", i));
    EXPECT_EQ(i, 0);
    EXPECT_FALSE(ParseInt("1 2", i));
    EXPECT_TRUE(ParseDouble("-1e3", d));
    EXPECT_EQ(d, -1000.0);
    EXPECT_FALSE(ParseDouble("0x10", d));
    EXPECT_FALSE(ParseDouble("inf", d));
    EXPECT_FALSE(ParseDouble("1e999", d));
    EXPECT_EQ(FormatFloat(70.0f), "70");
    EXPECT_EQ(FormatDouble(0.1), "0.1");
}

// Under a decimal-comma locale the edits still show and take a point: the
// rules behind the dialogs read a point.
TEST_F(PlatformTest, NumbersKeepADecimalPointUnderACommaLocale)
{
    const testsupport::CProcessLocale comma(testsupport::kDecimalCommaLocale);
    if (!comma.Ready())
        return;
    Create();
    dlg.m_float = 0.1f;
    dlg.m_double = 1.0 / 3.0;
    dlg.UpdateData(false);
    EXPECT_EQ(dlg.GetDlgItemText(kIdFloat), "0.1");
    EXPECT_EQ(dlg.GetDlgItemText(kIdDouble), "0.333333333333333");
    dlg.SetDlgItemText(kIdFloat, "150.5");
    dlg.SetDlgItemText(kIdDouble, "2.25");
    EXPECT_FALSE(dlg.UpdateData(true));
    EXPECT_EQ(messages.boxes, (std::vector<std::string>{"请输入一个介于 0 和 100 之间的数字。"}));
    EXPECT_EQ(dlg.m_float, 150.5f);
    dlg.SetDlgItemText(kIdFloat, "12.5");
    EXPECT_TRUE(dlg.UpdateData(true));
    EXPECT_EQ(dlg.m_float, 12.5f);
    EXPECT_EQ(dlg.m_double, 2.25);
    double d = -1;
    EXPECT_FALSE(ParseDouble("1,5", d));
}

// A custom child window that owns itself goes with its parent.
class CSelfOwned : public CWnd {
public:
    explicit CSelfOwned(std::vector<std::string>* log) : m_pLog(log) {}
    ~CSelfOwned() override { m_pLog->push_back("deleted"); }

protected:
    void OnDestroy() override { m_pLog->push_back("destroy"); }
    void PostNcDestroy() override
    {
        m_pLog->push_back("ncdestroy");
        delete this;
    }

private:
    std::vector<std::string>* m_pLog;
};

TEST_F(PlatformTest, DestroyingADialogDestroysItsCustomChildren)
{
    Create();
    std::vector<std::string> log;
    auto* child = new CSelfOwned(&log);
    ASSERT_TRUE(child->Create(res::kWsVisible, CRect(0, 0, 20, 20), &dlg, 77));
    EXPECT_EQ(dlg.GetDlgItem(77), child);
    EXPECT_EQ(child->GetParent(), &dlg);
    EXPECT_TRUE(dlg.DestroyWindow());
    EXPECT_FALSE(dlg.IsWindow());
    EXPECT_FALSE(dlg.DestroyWindow());
    EXPECT_EQ(log, (std::vector<std::string>{"destroy", "ncdestroy", "deleted"}));
    EXPECT_EQ(dlg.events.back(), "destroy");
}

// A dialog whose initialisation answers as told.
class CInitDlg : public CDialog {
public:
    enum class EInit { Default, FocusSetItself, EndsItself };
    EInit init = EInit::Default;

protected:
    bool OnInitDialog() override
    {
        CDialog::OnInitDialog();
        if (init == EInit::EndsItself)
            EndDialog(IDCANCEL);
        return init != EInit::FocusSetItself;
    }
};

TEST_F(PlatformTest, CreationThroughTheHostsTemplateService)
{
    struct SCase {
        const char* name;
        bool service;
        const void* dialogTemplate;
        CInitDlg::EInit init;
        bool created;
    };
    const SCase cases[] = {
        {"no service", false, &kTemplate, CInitDlg::EInit::Default, false},
        {"no template", true, nullptr, CInitDlg::EInit::Default, false},
        {"template", true, &kTemplate, CInitDlg::EInit::Default, true},
        {"focus placed by the dialog", true, &kTemplate, CInitDlg::EInit::FocusSetItself, true},
        {"ended while initialising", true, &kTemplate, CInitDlg::EInit::EndsItself, false},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        messages.asked.clear();
        messages.dialogTemplate = c.dialogTemplate;
        SModuleHost caseServices = services;
        caseServices.messages = c.service ? &messages : nullptr;
        platform::SetModuleHost(&caseServices);
        CInitDlg dialog;
        dialog.init = c.init;
        EXPECT_EQ(dialog.CreateFromTemplate(2001, nullptr, nullptr), c.created);
        platform::SetModuleHost(&services);
        EXPECT_EQ(dialog.IsWindow(), c.created);
        EXPECT_EQ(messages.asked, c.service ? std::vector<int32_t>{2001} : std::vector<int32_t>{});
        if (c.service) {
            EXPECT_EQ(dialog.GetHelpId(), 2001);
        }
        dialog.DestroyWindow();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(PlatformTest, TheSameTemplateTwiceGivesTwoIndependentWindows)
{
    messages.dialogTemplate = &kTemplate;
    CInitDlg first;
    CInitDlg second;
    ASSERT_TRUE(first.CreateFromTemplate(2001, nullptr, nullptr));
    ASSERT_TRUE(second.CreateFromTemplate(2001, nullptr, nullptr));
    EXPECT_NE(first.GetSafeHwnd(), second.GetSafeHwnd());
    // The same object is not created twice.
    EXPECT_FALSE(first.CreateFromTemplate(2001, nullptr, nullptr));
    first.DestroyWindow();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(first.IsWindow());
    EXPECT_TRUE(second.IsWindow());
    second.DestroyWindow();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST(DcTest, PuttingBackTheFontRestoresTheTextMeasure)
{
    App();
    QImage image(200, 60, QImage::Format_RGB32);
    SDcData data(&image);
    CDC dc(&data);
    const std::string text = "宋体Ab";
    const CSize before = dc.GetTextExtent(text);
    CFont large;
    large.CreateFont(30, FW_BOLD, GB2312_CHARSET, "宋体");
    CFont* old = dc.SelectObject(&large);
    EXPECT_GT(dc.GetTextExtent(text).cx, before.cx);
    CFont other;
    other.CreateFont(12, FW_NORMAL, GB2312_CHARSET, "宋体");
    struct SCase {
        const char* name;
        CFont* selected;
        CSize expected;
    };
    dc.SelectObject(&other);
    const CSize small = dc.GetTextExtent(text);
    const SCase cases[] = {
        {"the default font put back", old, before},
        {"a created font", &other, small},
        {"the default font again", old, before},
    };
    dc.SelectObject(&large);
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        dc.SelectObject(c.selected);
        EXPECT_EQ(dc.GetTextExtent(text).cx, c.expected.cx);
        EXPECT_EQ(dc.GetTextExtent(text).cy, c.expected.cy);
    }
}

} // namespace

namespace {

// The save-file dialog given a full path (the current report path, which
// the module writes with backslashes) opens in that path's folder with the
// name filled in.
TEST(PlatformFileDialogTest, OpensInTheFolderOfTheGivenPath)
{
    App();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string current = (dir.path() + QStringLiteral("/Pool.csv")).toStdString();
    std::string backslashed = current;
    for (char& c : backslashed)
        if (c == '/')
            c = '\\';
    for (const std::string& given : {current, backslashed}) {
        QString folder, name;
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            folder = dialog->directory().absolutePath();
            const QStringList chosen = dialog->selectedFiles();
            name = chosen.isEmpty() ? QString() : QFileInfo(chosen.front()).fileName();
            dialog->reject();
        });
        platform::CFileDialog save(false, ".csv", given.c_str(), platform::OFN_OVERWRITEPROMPT,
                                   "报告(*.csv)|*.csv||");
        EXPECT_EQ(save.DoModal(), platform::IDCANCEL);
        EXPECT_EQ(folder, QDir(dir.path()).absolutePath()) << given;
        EXPECT_EQ(name, QStringLiteral("Pool.csv")) << given;
    }
}

// The type list names each pattern once, and the file list's dates are
// written out in full.
TEST(PlatformFileDialogTest, TypesAndDatesReadPlainly)
{
    App();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile file(dir.path() + QStringLiteral("/Pool.csv"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    const QString stamp = QFileInfo(file).lastModified().toString(QStringLiteral("yyyy-MM-dd HH:mm"));
    QStringList filters;
    QString date;
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        filters = dialog->nameFilters();
        // The directory is read in the background; the row comes later.
        QElapsedTimer timer;
        timer.start();
        QAbstractItemModel* model = dialog->proxyModel();
        while (model && date.isEmpty() && timer.elapsed() < 5000) {
            QApplication::processEvents(QEventLoop::AllEvents, 20);
            const QModelIndex root = dialog->proxyModel()->mapFromSource(
                static_cast<QFileSystemModel*>(dialog->proxyModel()->sourceModel())->index(dir.path()));
            for (int r = 0; r < model->rowCount(root); ++r)
                if (model->index(r, 0, root).data().toString() == QStringLiteral("Pool.csv"))
                    date = model->index(r, 3, root).data().toString();
        }
        dialog->reject();
    });
    platform::CFileDialog save(false, ".csv", (dir.path() + QStringLiteral("/Pool.csv")).toStdString().c_str(),
                               platform::OFN_OVERWRITEPROMPT, "报告文件(*.csv)|*.csv|全部|*.*||");
    EXPECT_EQ(save.DoModal(), platform::IDCANCEL);
    EXPECT_EQ(filters, (QStringList{QStringLiteral("报告文件(*.csv)"), QStringLiteral("全部 (*.*)")}));
    EXPECT_EQ(date, stamp);
}

} // namespace
