// The main dialog: its pages, the assembly of a run's settings, the run on
// the worker thread and its messages, board choice, the index view, tab
// switching and the painting of its panels.
#include "ui/DlgManage.h"

#include "common/Text.h"
#include "engine/RunService.h"
#include "engine/SettingsRules.h"
#include "platform/DataExchange.h"
#include "platform/DcStateGuard.h"
#include "platform/PageStyle.h"
#include "platform/Platform.h"
#include "res/Templates.h"
#include "ui/PendingHints.h"
#include "ui/SettingsStore.h"

#include <cstring>
#include <utility>

using platform::CPoint;
using platform::CRect;

namespace {

constexpr const char* kDefaultBoardPath = "内地股市\\沪深A股";
constexpr const char* kIndexGoodsCode = "AIDX900001";
constexpr const char* kMsgRunDone = "数据计算完毕";
constexpr const char* kMsgRunDoneNothingSelected =
    "数据计算完毕\n没有股票通过选股条件，指数中没有权益持仓。请放宽价值指标的范围。";
constexpr const char* kMsgSaveFailed = "数据保存失败";
constexpr int32_t kShowGoodsKind = 20;

// The dialog's engine: a run starts only while the dialog still has its
// window, so a run begun after the window was destroyed does nothing.
class CDialogEngine final : public CCalcEngine {
public:
    CDialogEngine(const SEngineHost& host, const platform::CWnd& owner)
        : CCalcEngine(host), m_owner(owner)
    {
    }

private:
    bool HasOwnerWindow() const override { return m_owner.IsWindow(); }

    const platform::CWnd& m_owner;
};

} // namespace

CDlgManage::CDlgManage(const SModuleHost& host)
    : m_host(host),
      m_msgHelper(std::make_unique<CSafeMessageHelper>(10)),
      m_dlgSettingChange(host),
      m_dlgChange(host),
      m_dlgFixCalc(host),
      m_dlgForecast(host),
      m_dlgReplay(host),
      m_pEngine(std::make_unique<CDialogEngine>(host, *this))
{
    std::memset(&m_settings.configure, 0, sizeof(m_settings.configure));
    std::memset(&m_settings.condition, 0, sizeof(m_settings.condition));
    m_msgHelper->SetReceiver(this);
    m_penLine.CreateSolidPen(1, platform::kLineColor);
    m_nEditDoneMsg = platform::RegisterWindowMessage("CWEditDone");
}

CDlgManage::~CDlgManage()
{
    // Here, while the handlers are still this class's.
    DestroyWindow();
    StopRun();
    m_workThread.Wait();
}

bool CDlgManage::Create(host::HostWnd owner, host::HModuleInstance instance)
{
    m_hInstance = instance;
    return CreateFromTemplate(res::kIddManage, owner, instance);
}

bool CDlgManage::OnCreate()
{
    const host::HostWnd self = GetSafeHwnd();
    m_dlgSettingFix.CreateFromTemplate(self, m_hInstance);
    m_dlgSettingChange.CreateFromTemplate(self, m_hInstance);
    m_dlgChange.CreateFromTemplate(self, m_hInstance);
    m_dlgFixCalc.CreateFromTemplate(self, m_hInstance);
    m_dlgForecast.CreateFromTemplate(self, m_hInstance);
    m_dlgReplay.CreateFromTemplate(self, m_hInstance);
    return true;
}

bool CDlgManage::OnInitDialog()
{
    platform::CDialog::OnInitDialog();
    m_progress = GetDlgItemAs<platform::CProgressCtrl>(kIdProgress);
    platform::CreatePageFont(m_fontTab, platform::FW_BOLD);

    if (CWnd* frame = GetDlgItem(kIdFrameConfig))
        frame->ShowWindow(platform::SW_HIDE);
    if (CWnd* frame = GetDlgItem(kIdFramePage))
        frame->ShowWindow(platform::SW_HIDE);

    if (auto* mode = GetDlgItemAs<platform::CComboBox>(kIdConfigMode)) {
        mode->AddString("固定基准");
        mode->AddString("变动基准");
        mode->SetCurSel(0);
    }
    m_dlgSettingFix.ShowWindow(platform::SW_SHOW);
    m_dlgSettingChange.ShowWindow(platform::SW_HIDE);
    m_dlgChange.ShowWindow(platform::SW_SHOW);
    m_dlgFixCalc.ShowWindow(platform::SW_HIDE);
    m_dlgForecast.ShowWindow(platform::SW_HIDE);
    m_dlgReplay.ShowWindow(platform::SW_HIDE);
    m_dlgChange.SetPositionCount(20);

    if (m_pBoard == nullptr && m_host.messages != nullptr && m_host.boardDirectory != nullptr) {
        char key[256] = {};
        const std::string path = common::Utf8ToGbk(kDefaultBoardPath);
        if (m_host.messages->GetBoardKey(0, path.c_str(), key) != 0) {
            key[sizeof(key) - 1] = '\0';
            if (host::IBoard* board = m_host.boardDirectory->FindBoard(key))
                SetBoard(board);
        }
    }

    ui::HintMainDialogControls(*this);

    SetTimer(kTimerRelay, 100);
    LoadSettings();
    return true;
}

void CDlgManage::DoDataExchange(platform::CDataExchange* pDX)
{
    platform::DDX_Text(pDX, kIdTotalFund, m_dTotalFund);
}

void CDlgManage::OnDestroy()
{
    KillTimer(kTimerRelay);
    StopRun();
    m_workThread.Wait();
    // Tearing the relay down delivers what is left with the teardown flag.
    m_pEngine->SetRelay(nullptr);
    m_msgHelper.reset();
    m_dlgReplay.DestroyWindow();
    m_dlgForecast.DestroyWindow();
    m_dlgFixCalc.DestroyWindow();
    m_dlgChange.DestroyWindow();
    m_dlgSettingChange.DestroyWindow();
    m_dlgSettingFix.DestroyWindow();
    m_fontTab.DeleteObject();
}

void CDlgManage::StopRun()
{
    if (m_workThread.IsRunning())
        m_workThread.RequestStop();
}

void CDlgManage::ShowMessage(const char* utf8)
{
    platform::HostMessageBox(utf8);
}

void CDlgManage::SetBoard(host::IBoard* board)
{
    m_pBoard = board;
    const char* name = board->GetName();
    SetDlgItemText(kIdBoardName, common::GbkToUtf8(name != nullptr ? name : ""));
}

void CDlgManage::OnClicked(int id)
{
    switch (id) {
    case kIdChooseBoard: ChooseBoard(); break;
    case kIdStopRun: StopRunAndReset(); break;
    case kIdViewIndex: ViewIndex(); break;
    default: break;
    }
}

void CDlgManage::OnSelChange(int id)
{
    if (id == kIdConfigMode)
        OnConfigModeChange();
}

void CDlgManage::ChooseBoard()
{
    if (m_host.marketObjects == nullptr)
        return;
    host::IBoard* board = m_host.marketObjects->ChooseBoard(GetSafeHwnd());
    if (board != nullptr && board != m_pBoard)
        SetBoard(board);
}

void CDlgManage::ShowBenchmarkPage(int modeIndex)
{
    m_dlgSettingFix.ShowWindow(modeIndex == 0 ? platform::SW_SHOW : platform::SW_HIDE);
    m_dlgSettingChange.ShowWindow(modeIndex == 1 ? platform::SW_SHOW : platform::SW_HIDE);
}

void CDlgManage::OnConfigModeChange()
{
    auto* mode = GetDlgItemAs<platform::CComboBox>(kIdConfigMode);
    const int sel = mode != nullptr ? mode->GetCurSel() : platform::CB_ERR;
    ShowBenchmarkPage(sel);
    m_dlgChange.SetPositionCount(sel != 0 ? m_dlgSettingChange.GetPositionCount()
                                          : m_dlgSettingFix.GetPositionCount());
}

intptr_t CDlgManage::OnRegisteredMessage(uint32_t message, uintptr_t wParam, intptr_t)
{
    if (message != m_nEditDoneMsg)
        return 0;
    auto* mode = GetDlgItemAs<platform::CComboBox>(kIdConfigMode);
    const int sel = mode != nullptr ? mode->GetCurSel() : platform::CB_ERR;
    if (sel < 0 || static_cast<uintptr_t>(sel) != wParam)
        return 0;
    m_dlgChange.SetPositionCount(wParam == CDlgSettingChange::kEditDoneVarying
                                     ? m_dlgSettingChange.GetPositionCount()
                                     : m_dlgSettingFix.GetPositionCount());
    return 0;
}

void CDlgManage::OnOK()
{
    // The read's result is not looked at: a rejected capital keeps the
    // previous value and the assembly goes on with it.
    UpdateData(true);
    if (m_workThread.IsRunning()) {
        m_workThread.RequestStop();
        return;
    }
    auto* mode = GetDlgItemAs<platform::CComboBox>(kIdConfigMode);
    engine::SManageInput manage;
    manage.totalFundWan = m_dTotalFund;
    manage.boardChosen = m_pBoard != nullptr;
    manage.modeIndex = mode != nullptr ? mode->GetCurSel() : -1;
    const engine::SRuleResult own = engine::CheckManage(manage);
    if (!own.ok) {
        if (!own.message.empty())
            ShowMessage(own.message.c_str());
        return;
    }

    // The record is packed: its fields are filled from aligned locals, never
    // bound to references themselves.
    SCalcConfigure configure;
    std::memset(&configure, 0, sizeof(configure));
    uint32_t positionCount = 0;
    if (manage.modeIndex == 0) {
        configure.configMode = kConfigFixed;
        float fixedPct = 0.0f;
        if (!m_dlgSettingFix.GetSetting(fixedPct, positionCount))
            return;
        configure.fixedEquityPct = fixedPct;
    } else {
        configure.configMode = kConfigVarying;
        float upPct = 0.0f, midPct = 0.0f, downPct = 0.0f;
        int32_t targetIndexId = 0;
        if (!m_dlgSettingChange.GetSetting(upPct, midPct, downPct, positionCount, targetIndexId))
            return;
        configure.upEquityPct = upPct;
        configure.midEquityPct = midPct;
        configure.downEquityPct = downPct;
        configure.targetIndexId = targetIndexId;
    }
    configure.positionCount = positionCount;
    SCalcCondition condition;
    std::memset(&condition, 0, sizeof(condition));
    if (!m_dlgChange.GetCondition(condition))
        return;
    const SMoreConditions more = m_dlgChange.MoreConditions();

    int year = 0, month = 0, day = 0;
    if (auto* date = GetDlgItemAs<platform::CDateTimeCtrl>(kIdDate))
        date->GetTime(year, month, day);
    m_settings.beginDate = year * 10000 + month * 100 + day;
    m_settings.configure = configure;
    m_settings.condition = condition;
    m_settings.more = more;
    m_settings.ashare = m_dlgChange.AshareRules();
    m_settings.configure.totalCapital = m_dTotalFund * 10000.0;

    SaveSettings();
    m_pEngine->SetSettings(m_settings);
    m_pEngine->SetBoard(m_pBoard);
    m_pEngine->SetRelay(m_msgHelper.get());
    m_workThread.StartItem(this);
}

void CDlgManage::OnCancel()
{
    // Closing only hides; a run goes on and its messages still arrive.
    ShowWindow(platform::SW_HIDE);
}

void CDlgManage::StopRunAndReset()
{
    if (m_workThread.IsRunning())
        m_workThread.RequestStop();
    // The controls return to idle at the next tick even if the run never
    // posts its own end.
    if (m_msgHelper)
        m_msgHelper->Post(kMsgRunState, 0, 0);
}

void CDlgManage::ViewIndex()
{
    if (m_host.goodsDirectory == nullptr || m_host.marketObjects == nullptr)
        return;
    host::IGoodsInfo* goods = m_host.goodsDirectory->FindGoods(kIndexGoodsCode);
    if (goods == nullptr)
        return;
    host::SShowGoodsRequest request;
    std::memset(&request, 0, sizeof(request));
    request.nKind = kShowGoodsKind;
    m_host.marketObjects->ShowGoods(goods, &request);
}

void CDlgManage::Run(const std::atomic<uint8_t>* stop)
{
    // The run service over the dialog's own engine, which keeps the run's
    // summary for the messages that follow.
    engine::SRunRequest request;
    request.settings = m_pEngine->Settings();
    request.board = m_pEngine->Board();
    request.writeFiles = true;
    request.stop = stop;
    request.relay = m_msgHelper.get();
    engine::CRunService(*m_pEngine).Run(request);
    m_strHoldReport = m_pEngine->HoldReportPath();
    // A start with no day to simulate was refused before anything was
    // written; the box says why, from this thread as the report error does.
    const SRunSummary& run = m_pEngine->LastRun();
    if (run.refusedLastDay != 0)
        ShowMessage(run.failure.c_str());
}

void CDlgManage::OnSafeMessage(int32_t teardown, int32_t id, int32_t data, int32_t value)
{
    switch (id) {
    case kMsgRunProgress:
        if (teardown == 0 && m_progress != nullptr) {
            m_progress->SetPos(value);
            m_progress->Invalidate();
        }
        break;
    case kMsgRunState:
        if (teardown == 0 && IsWindow()) {
            if (m_progress != nullptr) {
                m_progress->SetRange32(0, value);
                m_progress->ShowWindow(data == kRunStateShow ? platform::SW_SHOW
                                                             : platform::SW_HIDE);
            }
            if (CWnd* generate = GetDlgItem(platform::IDOK))
                generate->EnableWindow(data == 0);
            if (CWnd* cancel = GetDlgItem(kIdStopRun))
                cancel->EnableWindow(data != 0);
        }
        break;
    case kMsgRunSaved:
        if (value != 0) {
            // The summary is complete once the run posts this message.
            const SRunSummary& run = m_pEngine->LastRun();
            // Marked before the box, which waits for the user: a chart
            // drawn meanwhile reads the new index already.
            if (m_onIndexSaved)
                m_onIndexSaved();
            ShowMessage(run.days > 0 && run.selectionDays == 0 ? kMsgRunDoneNothingSelected
                                                               : kMsgRunDone);
        } else {
            ShowMessage(kMsgSaveFailed);
        }
        break;
    default:
        break;
    }
}

void CDlgManage::OnTimer(int id)
{
    if (id == kTimerRelay && m_msgHelper)
        m_msgHelper->Dispatch();
}

void CDlgManage::OnMouseMove(CPoint point)
{
    int tab = -1;
    for (const STabItem& item : m_arrRunKindTab)
        if (item.rcTab.PtInRect(point))
            tab = item.nIndex;
    ui::HintRunKindTab(*this, tab);
}

void CDlgManage::OnLButtonUp(CPoint point)
{
    // Each tab of the run-kind strip shows its page.
    for (const STabItem& tab : m_arrRunKindTab) {
        if (tab.rcTab.PtInRect(point)) {
            SelectRunKind(tab.nIndex);
            return;
        }
    }
    for (const STabItem& tab : m_arrTab) {
        if (tab.rcTab.PtInRect(point)) {
            SelectTab(tab.nIndex);
            return;
        }
    }
}

void CDlgManage::SelectTab(int index)
{
    for (STabItem& tab : m_arrTab)
        tab.bSelected = tab.nIndex == index ? 1 : 0;
    m_nCurTab = index;
    const int show = index == 0 ? platform::SW_SHOW : platform::SW_HIDE;
    m_dlgChange.ShowWindow(show);
    // "点击查看" goes with the note it ends: on the liquidity page it would
    // sit over the result table's last row.
    for (int id : {kIdProgress, platform::IDOK, kIdStopRun, platform::IDCANCEL, kIdNote, kIdViewIndex}) {
        if (CWnd* item = GetDlgItem(id))
            item->ShowWindow(show);
    }
    m_dlgFixCalc.ShowWindow(index == 1 ? platform::SW_SHOW : platform::SW_HIDE);
    Invalidate(true);
}

void CDlgManage::SelectRunKind(int kind)
{
    if (kind == m_nRunKind)
        return;
    m_nRunKind = kind;
    if (kind != 0)
        PlaceRunKindPages();
    for (auto [page, pageKind] : {std::pair<platform::CDialog*, int>{&m_dlgForecast, 1}, {&m_dlgReplay, 2}}) {
        page->ShowWindow(kind == pageKind ? platform::SW_SHOW : platform::SW_HIDE);
        if (kind == pageKind)
            page->BringWindowToTop();
    }
    Invalidate(true);
}

// Over everything below the run-kind strip, the allocation panel's tab included.
void CDlgManage::PlaceRunKindPages()
{
    const CRect outer = GetDlgItemRect(kIdFrameRunKind);
    const CRect config = GetDlgItemRect(kIdFrameConfig);
    const int top = config.top - platform::ScaleDpi(24) - platform::ScaleDpi(4);
    for (platform::CDialog* page : {static_cast<platform::CDialog*>(&m_dlgForecast),
                                    static_cast<platform::CDialog*>(&m_dlgReplay)})
        if (page->IsWindow())
            page->MoveWindow(CRect(outer.left + 1, top, outer.right - 1, outer.bottom - 1), true);
}

void CDlgManage::OnCtlColor(int id, platform::ECtlColor kind, platform::SCtlColor& color)
{
    if (kind != platform::ECtlColor::Static)
        return;
    color.transparent = true;
    if (id == kIdNote) {
        color.hasTextColor = true;
        color.textColor = platform::kHintColor;
    }
}

void CDlgManage::OnSize(int, int)
{
    LayoutPages();
}

void CDlgManage::DrawTabs(platform::CDC& dc, const CRect& frame,
                          const std::vector<std::string>& labels, int selected)
{
    CTabStrip::Draw(dc, frame, labels, selected, platform::GetHostDpi(), &m_penLine, &m_fontTab,
                    m_arrTab);
}

void CDlgManage::OnPaint(platform::CDC& dc)
{
    platform::CDcStateGuard state(dc);
    dc.SetBkMode(platform::TRANSPARENT);
    dc.SelectObject(&m_penLine);

    DrawTabs(dc, GetDlgItemRect(kIdFrameRunKind), {"历史回测", "未来回测", "交割单回测"}, m_nRunKind);
    m_arrRunKindTab = m_arrTab;

    const CRect config = GetDlgItemRect(kIdFrameConfig);
    if (m_rcConfig.IsRectEmpty()) {
        m_rcConfig = CRect(config.left + platform::ScaleDpi(kConfigOffset), config.top + 1,
                           config.right - 1, config.bottom - 1);
        for (platform::CDialog* page :
             {static_cast<platform::CDialog*>(&m_dlgSettingFix),
              static_cast<platform::CDialog*>(&m_dlgSettingChange)}) {
            if (page->IsWindow())
                page->MoveWindow(m_rcConfig, true);
        }
    }
    const int separator = config.left + platform::ScaleDpi(kSeparatorOffset);
    dc.SelectObject(&m_penLine);
    dc.MoveTo(separator, config.top);
    dc.LineTo(separator, config.bottom);
    DrawTabs(dc, config, {"资产配置"}, 0);

    const CRect page = GetDlgItemRect(kIdFramePage);
    if (m_rcPage.IsRectEmpty())
        m_rcPage = CRect(page.left + 1, page.top + 1, page.right - 1, page.bottom - 1);
    DrawTabs(dc, page, {"权益管理", "固收管理"}, m_nCurTab);
    LayoutPages();
}

void CDlgManage::LayoutPages()
{
    if (m_rcPage.IsRectEmpty())
        return;
    if (m_dlgChange.IsWindow())
        m_dlgChange.MoveWindow(m_rcPage.left, m_rcPage.top, m_rcPage.Width(),
                               m_rcPage.Height() - platform::ScaleDpi(kPageBottomRoom), true);
    if (m_dlgFixCalc.IsWindow())
        m_dlgFixCalc.MoveWindow(m_rcPage, true);
}

void CDlgManage::SaveSettings()
{
    CSettingsStore(m_host.configStore).Save(m_settings, m_pBoard);
}

void CDlgManage::LoadSettings()
{
    host::IFieldDictionary* dictionary =
        m_host.finance != nullptr ? m_host.finance->GetFieldDictionary() : nullptr;
    const SStoredSettings stored = CSettingsStore(m_host.configStore).Load(dictionary);

    if (stored.hasBeginDate) {
        m_settings.beginDate = stored.beginDate;
        const int32_t v = stored.beginDate;
        if (v != 0) {
            if (auto* date = GetDlgItemAs<platform::CDateTimeCtrl>(kIdDate))
                date->SetTime(v / 10000, (v % 10000) / 100, v % 100);
        }
    }
    if (stored.hasBoardPath && m_host.boardDirectory != nullptr) {
        if (host::IBoard* board = m_host.boardDirectory->FindBoard(stored.boardPath.c_str()))
            SetBoard(board);
    }
    if (stored.hasConfigure) {
        const SCalcConfigure& c = stored.configure;
        m_dTotalFund = c.totalCapital / 10000.0;
        UpdateData(false);
        const int modeIndex = c.configMode == kConfigFixed ? 0 : 1;
        if (auto* mode = GetDlgItemAs<platform::CComboBox>(kIdConfigMode))
            mode->SetCurSel(modeIndex);
        ShowBenchmarkPage(modeIndex);
        if (modeIndex == 0)
            m_dlgSettingFix.SetSetting(c.fixedEquityPct, c.positionCount);
        else
            m_dlgSettingChange.SetSetting(c.upEquityPct, c.midEquityPct, c.downEquityPct,
                                          c.positionCount, c.targetIndexId);
        m_dlgChange.SetPositionCount(c.positionCount);
    }
    if (stored.hasCondition)
        m_dlgChange.SetCondition(stored.condition);
    if (stored.hasMore)
        m_dlgChange.SetMoreConditions(stored.more);
    if (stored.hasAshare)
        m_dlgChange.SetAshareRules(stored.ashare);
}
