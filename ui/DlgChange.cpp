// The equity management page: selection layout by method and indicator
// count, rebalancing-mode rules, help tooltips, group painting, and the
// exchange with the run's SCalcCondition.
#include "ui/DlgChange.h"

#include "common/Text.h"
#include "platform/Controls.h"
#include "platform/DataExchange.h"
#include "platform/DcStateGuard.h"
#include "platform/FileDialog.h"
#include "platform/FolderTab.h"
#include "platform/PageStyle.h"
#include "platform/Platform.h"
#include "res/Templates.h"
#include "ui/ArgSelComboBox.h"
#include "engine/AshareRules.h"
#include "ui/DlgAshareRules.h"
#include "ui/DlgMoreConditions.h"

#include <cstdio>
#include <cstring>
#include <algorithm>
#include <string>

namespace {

using platform::CRect;
using platform::ScaleDpi;

constexpr int kIdcReportPath = 5090;
constexpr int kIdcSwitchFirst = 2092;  // 2092..2096
constexpr int kIdcSwitchCustom = 2096;
constexpr int kIdcConstituent = 2020;
constexpr int kIdcLimitPrice = 2098;
constexpr int kIdcAddOnly = 2099;
constexpr int kIdcSwitchDays = 2001;
constexpr int kIdcFee = 2120;
constexpr int kIdcPeriodicFirst = 2097; // then 2101..2104
constexpr int kIdcMa240 = 2021;
constexpr int kIdcMa60 = 2070;
constexpr int kIdcReportCheck = 5086;
constexpr int kIdcRate = 2146;
constexpr int kIdcMethod = 2105;
constexpr int kIdcCount = 2106;
constexpr int kIdcWarning = 5122;
constexpr int kIdcRebalance = 2100;
constexpr int kIdcEveryN = 2002;
constexpr int kIdcPeriodicDeviation = 2005;
constexpr int kIdcTotalDeviation = 2006;
constexpr int kIdcStockDeviation = 2007;
constexpr int kIdcBrowse = 5121;
constexpr int kIdcFrameSelect = 2083;
constexpr int kIdcFrameSwitch = 2084;
constexpr int kIdcFrameBalance = 2107;
constexpr int kIdcTechLabel = 2046;
constexpr int kIdcTechMore = 2071;
constexpr int kIdcAshare = 2072;      // "A股实盘规则"
constexpr int kIdcAshareRules = 2073; // "规则…"
constexpr int kHelpIds[4] = {2149, 2150, 2151, 2152};
constexpr int kPeriodicIds[5] = {2097, 2101, 2102, 2103, 2104};

// Controls of one value row in layout order: label, (indicator list), "在",
// lower, "到", upper, "间的股票", order, "取前", count, "只股票".
struct SRowIds {
    int label, at, lower, to, upper, between, order, take, count, only;
};
constexpr SRowIds kRows[kMaxValueIndicators] = {
    {2078, 2111, 2008, 2112, 2079, 2080, 2114, 2115, 2010, 2116},
    {2022, 2025, 2026, 2027, 2028, 2029, 2030, 2031, 2033, 2032},
    {2048, 2051, 2052, 2053, 2054, 2055, 2056, 2057, 2058, 2059},
};


// Read back through the rules, which take a point whatever the locale.
std::string Format2(float value) { return common::FixedText(static_cast<double>(value), 2); }

bool IsStaticText(int id, const SRowIds& row)
{
    return id == row.at || id == row.to || id == row.between || id == row.take || id == row.only;
}

} // namespace

const char* const CDlgChange::kHelpRules =
    "均衡规则：\n-均衡之前根据选股规则进行换股检查。\n-加减仓股数为100的整数倍。\n"
    "-加仓到个股当前市值/当前权益总资产 最小的且当前符合选股条件的股票。\n"
    "-不够整数加仓的资金计入机动资金。\n"
    "-股票退市时自动换股，如果没有可换股票则换为50ETF，待有可换股票时继续换股。";
const char* const CDlgChange::kHelpTotalDeviation =
    "总资产偏离度=（当前权益/当前固收-基准权益/基准固收）";
const char* const CDlgChange::kHelpStockDeviation =
    "个股偏离度=（个股当前市值/当前权益总资产-1/仓位数）";

CDlgChange::CDlgChange(const SModuleHost& host) : m_host(host) {}

CDlgChange::~CDlgChange()
{
    DestroyWindow();
}

bool CDlgChange::CreateFromTemplate(host::HostWnd owner, host::HModuleInstance instance)
{
    m_hInstance = instance;
    return platform::CDialog::CreateFromTemplate(res::kIddChange, owner, instance);
}

namespace {

// The report path as the read-only field shows it: in a home given with
// '/' the folders the module adds with '\\' are shown with '/' as well (both
// name the same file).
std::string ShownPath(const std::string& path)
{
    std::string shown = path;
    if (shown.find('/') != std::string::npos)
        std::replace(shown.begin(), shown.end(), '\\', '/');
    return shown;
}

} // namespace

void CDlgChange::DoDataExchange(platform::CDataExchange* pDX)
{
    // The stored path keeps its own form; a field set otherwise is taken.
    std::string shown = ShownPath(m_strReportPath);
    platform::DDX_Text(pDX, kIdcReportPath, shown);
    if (shown != ShownPath(m_strReportPath))
        m_strReportPath = shown;
    platform::DDX_Radio(pDX, kIdcSwitchFirst, m_nSwitchPeriod);
    platform::DDX_Check(pDX, kIdcConstituent, m_bConstituentSwitch);
    platform::DDX_Check(pDX, kIdcLimitPrice, m_bLimitPrice);
    platform::DDX_Check(pDX, kIdcAddOnly, m_bAddOnlyIfSelected);
    platform::DDX_Text(pDX, kIdcSwitchDays, m_nCustomSwitchDays);
    platform::DDX_Text(pDX, kIdcFee, m_fFeePct);
    platform::DDX_Radio(pDX, kIdcPeriodicFirst, m_nPeriodic);
    platform::DDX_Check(pDX, kIdcMa240, m_bMa240);
    platform::DDX_Check(pDX, kIdcMa60, m_bMa60);
    platform::DDX_Check(pDX, kIdcReportCheck, m_bReport);
    platform::DDX_Text(pDX, kIdcRate, m_fRatePct);
}

void CDlgChange::EnableControl(int id, bool enable)
{
    if (CWnd* control = GetDlgItem(id))
        control->EnableWindow(enable);
}

int CDlgChange::SelectedItemValue(int listId) const
{
    auto* list = GetDlgItemAs<platform::CComboBox>(listId);
    if (!list)
        return 0;
    const int sel = list->GetCurSel();
    return sel == platform::CB_ERR ? 0 : static_cast<int>(list->GetItemData(sel));
}

bool CDlgChange::OnInitDialog()
{
    platform::CDialog::OnInitDialog();
    platform::CreatePageFont(m_font, platform::FW_NORMAL);

    if (auto* method = GetDlgItemAs<platform::CComboBox>(kIdcMethod)) {
        const std::pair<const char*, int> entries[] = {
            {"仅价值选股", kSelectValueOnly},
            {"技术排除后价值选股", kSelectTechThenValue},
            {"价值选股后技术增强", kSelectValueThenTech}};
        for (const auto& [text, value] : entries)
            method->SetItemData(method->AddString(text), static_cast<uintptr_t>(value));
        method->SetCurSel(0);
    }
    if (auto* count = GetDlgItemAs<platform::CComboBox>(kIdcCount)) {
        for (int value : {3, 2, 1})
            count->SetItemData(count->AddString(std::to_string(value)), static_cast<uintptr_t>(value));
        count->SetCurSel(0);
    }
    if (CWnd* warning = GetDlgItem(kIdcWarning))
        warning->ShowWindow(platform::SW_HIDE);

    if (auto* mode = GetDlgItemAs<platform::CComboBox>(kIdcRebalance)) {
        const std::pair<const char*, int> entries[] = {
            {"个股偏离均衡", kRebalanceSingle},
            {"定期均衡+个股偏离均衡", kRebalancePeriodic | kRebalanceSingle},
            {"总资产均衡+个股偏离均衡", kRebalanceTotal | kRebalanceSingle},
            {"定期均衡+总资产均衡+个股偏离均衡",
             kRebalancePeriodic | kRebalanceTotal | kRebalanceSingle}};
        for (const auto& [text, value] : entries)
            mode->SetItemData(mode->AddString(text), static_cast<uintptr_t>(value));
        mode->SetCurSel(0);
    }
    SetDlgItemText(kIdcStockDeviation, "3");

    SetDlgItemText(kRows[0].count, "80");
    SetDlgItemText(kRows[1].count, "40");

    for (int frame : {kIdcFrameSelect, kIdcFrameSwitch, kIdcFrameBalance}) {
        if (CWnd* control = GetDlgItem(frame))
            control->ShowWindow(platform::SW_HIDE);
    }
    for (const SRowIds& row : kRows) {
        if (auto* order = GetDlgItemAs<platform::CComboBox>(row.order)) {
            order->AddString("从小到大");
            order->AddString("从大到小");
            order->SetCurSel(0);
        }
    }

    UpdateData(true);
    EnableControl(kIdcSwitchDays, m_nSwitchPeriod == 4);
    if (m_nSwitchPeriod == 4 && m_nCustomSwitchDays == 0)
        m_nCustomSwitchDays = 10;
    UpdateData(false);

    UpdateRebalanceMode();
    LayoutSelection(true);

    EnableControl(kIdcBrowse, m_bReport != 0);

    m_strReportPath = common::GbkToUtf8(
        engine::DefaultHoldingsReportPath(HostDirectory(m_host.root), true));
    UpdateData(false);

    if (!m_pTooltip && m_host.root) {
        m_pTooltip = m_host.root->CreateTooltip(GetSafeHwnd(), 0);
        if (m_pTooltip) {
            m_pTooltip->SetMaxWidth(ScaleDpi(650));
            m_pTooltip->SetDelay(2, 86400);
        }
    }
    if (m_pTooltip) {
        m_pTooltip->Activate(1);
        m_pTooltip->BeginUpdate(GetSafeHwnd(), 0);
    }
    return true;
}

void CDlgChange::OnDestroy()
{
    m_pMore.reset();
    m_pAshare.reset();
    if (m_pTooltip) {
        m_pTooltip->Destroy();
        m_pTooltip = nullptr;
    }
    // The lists are children of the page; they go now and delete themselves.
    for (CArgSelComboBox*& list : m_pArgList) {
        if (list)
            list->DestroyWindow();
        list = nullptr;
    }
    m_font.DeleteObject();
}

void CDlgChange::PlaceBottom(int id, int x, int bottom)
{
    CWnd* control = GetDlgItem(id);
    if (!control)
        return;
    const CRect rect = GetDlgItemRect(id);
    control->MoveWindow(x, bottom - rect.Height(), rect.Width(), rect.Height(), true);
    control->ShowWindow(platform::SW_SHOW);
}

void CDlgChange::ShowValueRow(int row, bool show)
{
    const SRowIds& ids = kRows[row];
    const int showCmd = show ? platform::SW_SHOW : platform::SW_HIDE;
    for (int id : {ids.label, ids.at, ids.lower, ids.to, ids.upper, ids.between, ids.order,
                   ids.take, ids.count, ids.only}) {
        if (CWnd* control = GetDlgItem(id))
            control->ShowWindow(showCmd);
    }
    if (m_pArgList[row])
        m_pArgList[row]->ShowWindow(showCmd);
}

void CDlgChange::ShowTechRow(bool show)
{
    const int showCmd = show ? platform::SW_SHOW : platform::SW_HIDE;
    for (int id : {kIdcTechLabel, kIdcMa240, kIdcMa60, kIdcTechMore}) {
        if (CWnd* control = GetDlgItem(id))
            control->ShowWindow(showCmd);
    }
}

void CDlgChange::LayoutValueRow(int row, const CRect& slot, int groupLeft, const char* label,
                                bool lastRow)
{
    const SRowIds& ids = kRows[row];
    const int y = slot.bottom - ScaleDpi(5);
    const int x0 = groupLeft + ScaleDpi(8);

    SetDlgItemText(ids.label, label);
    PlaceBottom(ids.label, x0, y);

    // A new list each time, so it reflects what the host's dictionary knows
    // now; the user's choice carries over.
    int32_t keepId = 0;
    bool keep = false;
    if (m_pArgList[row]) {
        std::string name;
        keep = m_pArgList[row]->GetSelection(keepId, name);
        m_pArgList[row]->DestroyWindow();
        m_pArgList[row] = nullptr;
    }
    auto* list = new CArgSelComboBox(m_host.finance);
    list->SetItemFont(&m_font);
    const CRect listRect(x0 + ScaleDpi(120), y - ScaleDpi(22), x0 + ScaleDpi(280), y + ScaleDpi(2));
    if (list->Create(res::kWsVisible | res::kWsChild, listRect, this, kArgListIds[row])) {
        m_pArgList[row] = list;
        if (keep)
            list->SelectById(keepId);
    } else {
        delete list;
    }

    int x = x0 + ScaleDpi(120) + ScaleDpi(190);
    for (int id : {ids.at, ids.lower, ids.to, ids.upper, ids.between, ids.order, ids.take,
                   ids.count, ids.only}) {
        const SRowIds& r = ids;
        PlaceBottom(id, x, IsStaticText(id, r) ? y - ScaleDpi(2) : y);
        x += GetDlgItemRect(id).Width();
        if (id == ids.upper || id == ids.order)
            x += ScaleDpi(2);
        else if (id == ids.between)
            x += ScaleDpi(10);
    }

    if (lastRow) {
        SetDlgItemText(ids.count, std::to_string(m_nPositionCount));
        EnableControl(ids.count, false);
    } else {
        EnableControl(ids.count, true);
    }
}

void CDlgChange::LayoutTechRow(const CRect& slot, int groupLeft, const std::string& label)
{
    const int y = slot.bottom - ScaleDpi(5);
    const int x0 = groupLeft + ScaleDpi(8);
    SetDlgItemText(kIdcTechLabel, label);
    PlaceBottom(kIdcTechLabel, x0, y);
    PlaceBottom(kIdcMa240, x0 + ScaleDpi(240), y);
    PlaceBottom(kIdcMa60, GetDlgItemRect(kIdcMa240).right + ScaleDpi(50), y);
    PlaceBottom(kIdcTechMore, GetDlgItemRect(kIdcMa60).right + ScaleDpi(70), y);
}

void CDlgChange::LayoutSelection(bool methodChanged)
{
    auto* methodList = GetDlgItemAs<platform::CComboBox>(kIdcMethod);
    auto* countList = GetDlgItemAs<platform::CComboBox>(kIdcCount);
    if (!methodList || !countList)
        return;
    const int m = methodList->GetCurSel();
    const int countSel = countList->GetCurSel();
    if (m == platform::CB_ERR || countSel == platform::CB_ERR)
        return;
    const int k = static_cast<int>(countList->GetItemData(countSel));
    if (methodChanged) {
        if (CWnd* warning = GetDlgItem(kIdcWarning))
            warning->ShowWindow(m != 0 ? platform::SW_SHOW : platform::SW_HIDE);
    }

    const CRect frame = GetDlgItemRect(kIdcFrameSelect);
    const int areaTop = frame.top + ScaleDpi(32);
    const int h = (frame.bottom - areaTop) / 4;
    auto slot = [&](int index) { // 0-based
        return CRect(frame.left, areaTop + index * h, frame.right, areaTop + (index + 1) * h);
    };

    static const char* const kLabelsFromOne[] = {"1.价值指标", "2.在1的基础上", "3.在2的基础上"};
    static const char* const kLabelsFromTwo[] = {"2.在1的基础上", "3.在2的基础上", "4.在3的基础上"};
    const int firstValueSlot = m == 1 ? 1 : 0;
    for (int row = 0; row < kMaxValueIndicators; ++row) {
        if (row < k) {
            LayoutValueRow(row, slot(firstValueSlot + row), frame.left,
                           m == 1 ? kLabelsFromTwo[row] : kLabelsFromOne[row], row == k - 1);
        } else {
            ShowValueRow(row, false);
        }
    }
    if (m == 0) {
        ShowTechRow(false);
    } else if (m == 1) {
        LayoutTechRow(slot(0), frame.left, "1.进行技术排除筛选(同时符合)");
    } else {
        char label[128];
        std::snprintf(label, sizeof label, "%d.在%d的基础上进行技术增强筛选(同时符合):", k + 1, k);
        LayoutTechRow(slot(k), frame.left, label);
    }
    Invalidate();
}

void CDlgChange::UpdateRebalanceMode()
{
    auto* mode = GetDlgItemAs<platform::CComboBox>(kIdcRebalance);
    if (!mode)
        return;
    const int s = mode->GetCurSel();
    if (s == platform::CB_ERR)
        return;
    UpdateData(true);
    const bool periodic = s == 1 || s == 3;
    for (int id : kPeriodicIds)
        EnableControl(id, periodic);
    EnableControl(kIdcPeriodicDeviation, periodic);
    EnableControl(kIdcEveryN, periodic && m_nPeriodic == 4);
    EnableControl(kIdcTotalDeviation, s == 2 || s == 3);

    const int flags = static_cast<int>(mode->GetItemData(s));
    if ((flags & kRebalancePeriodic) && GetDlgItemText(kIdcPeriodicDeviation).empty())
        SetDlgItemText(kIdcPeriodicDeviation, "10");
    if ((flags & kRebalanceTotal) && GetDlgItemText(kIdcTotalDeviation).empty())
        SetDlgItemText(kIdcTotalDeviation, "10");
    if ((flags & kRebalanceSingle) && GetDlgItemText(kIdcStockDeviation).empty())
        SetDlgItemText(kIdcStockDeviation, "3");

    if (m_nPeriodic == -1)
        m_nPeriodic = 0;
    UpdateData(false);
}

void CDlgChange::OnSwitchRadio()
{
    UpdateData(true);
    EnableControl(kIdcSwitchDays, m_nSwitchPeriod == 4);
    if (m_nSwitchPeriod == 4 && m_nCustomSwitchDays == 0)
        m_nCustomSwitchDays = 10;
    UpdateData(false);
}

void CDlgChange::OnPeriodicRadio()
{
    auto* mode = GetDlgItemAs<platform::CComboBox>(kIdcRebalance);
    const int s = mode ? mode->GetCurSel() : platform::CB_ERR;
    if (s == platform::CB_ERR)
        return;
    UpdateData(true);
    const bool periodic = s == 1 || s == 3;
    EnableControl(kIdcEveryN, periodic && m_nPeriodic == 4);
    EnableControl(kIdcPeriodicDeviation, periodic);
    if (GetDlgItemText(kIdcEveryN).empty())
        SetDlgItemText(kIdcEveryN, "10");
}

void CDlgChange::OnSelChange(int id)
{
    if (id == kIdcCount)
        LayoutSelection(false);
    else if (id == kIdcMethod)
        LayoutSelection(true);
    else if (id == kIdcRebalance)
        UpdateRebalanceMode();
}

void CDlgChange::OnClicked(int id)
{
    if (id >= kIdcSwitchFirst && id <= kIdcSwitchCustom) {
        OnSwitchRadio();
        return;
    }
    for (int periodic : kPeriodicIds) {
        if (id == periodic) {
            OnPeriodicRadio();
            return;
        }
    }
    if (id == kIdcTechMore) {
        OpenMoreConditions();
    } else if (id == kIdcAshareRules) {
        OpenAshareRules();
    } else if (id == kIdcReportCheck) {
        UpdateData(true);
        EnableControl(kIdcBrowse, m_bReport != 0);
    } else if (id == kIdcBrowse) {
        // Opens where the report goes now, with its name filled in.
        const std::string current = GetDlgItemText(kIdcReportPath);
        platform::CFileDialog dialog(false, ".csv", current.empty() ? nullptr : current.c_str(),
                                     platform::OFN_HIDEREADONLY | platform::OFN_OVERWRITEPROMPT,
                                     "指标结果文件(*.csv)|*.csv||", this);
        if (dialog.DoModal() == platform::IDOK) {
            m_strReportPath = dialog.GetPathName();
            UpdateData(false);
        }
    } else {
        platform::CDialog::OnClicked(id);
    }
}

SMoreConditions CDlgChange::MoreConditions() const
{
    return SelectedItemValue(kIdcMethod) == kSelectValueOnly ? SMoreConditions{} : m_more;
}

void CDlgChange::SetMoreConditions(const SMoreConditions& more)
{
    m_more = more;
    // The button tells that some are chosen.
    SetDlgItemText(kIdcTechMore, m_more.count > 0 ? "更多技术增强条件(" + std::to_string(m_more.count) + ")"
                                                  : std::string("更多技术增强条件"));
}

void CDlgChange::OpenMoreConditions()
{
    m_pMore.reset(); // a dialog left from before
    m_pMore = std::make_unique<CDlgMoreConditions>(
        m_more, [this](const SMoreConditions& more) { SetMoreConditions(more); });
    if (!m_pMore->Create(GetSafeHwnd(), m_hInstance)) {
        m_pMore.reset();
        return;
    }
    m_pMore->SetWindowModal(true);
    m_pMore->CenterWindow();
    m_pMore->ShowWindow(platform::SW_SHOW);
}

SAshareRules CDlgChange::AshareRules() const
{
    const auto* box = GetDlgItemAs<platform::CButton>(kIdcAshare);
    if (!box || box->GetCheck() == 0)
        return SAshareRules{};
    SAshareRules rules = engine::AshareRulesOn(m_ashare) ? m_ashare : engine::DefaultAshareRules();
    rules.version = kAshareRulesVersion;
    rules.enabled = 1;
    return rules;
}

void CDlgChange::SetAshareRules(const SAshareRules& rules)
{
    const bool on = engine::AshareRulesOn(rules);
    m_ashare = on ? rules : engine::DefaultAshareRules();
    if (auto* box = GetDlgItemAs<platform::CButton>(kIdcAshare))
        box->SetCheck(on ? 1 : 0);
}

void CDlgChange::OpenAshareRules()
{
    m_pAshare.reset(); // a dialog left from before
    const SAshareRules shown = engine::AshareRulesOn(m_ashare) ? m_ashare : engine::DefaultAshareRules();
    m_pAshare = std::make_unique<CDlgAshareRules>(shown, [this](const SAshareRules& rules) {
        m_ashare = rules;
        // Setting the rules means using them.
        if (auto* box = GetDlgItemAs<platform::CButton>(kIdcAshare))
            box->SetCheck(1);
    });
    if (!m_pAshare->Create(GetSafeHwnd(), m_hInstance)) {
        m_pAshare.reset();
        return;
    }
    m_pAshare->SetWindowModal(true);
    m_pAshare->CenterWindow();
    m_pAshare->ShowWindow(platform::SW_SHOW);
}

void CDlgChange::SetPositionCount(uint32_t count)
{
    m_nPositionCount = count;
    const int k = SelectedItemValue(kIdcCount);
    if (k >= 1 && k <= kMaxValueIndicators)
        SetDlgItemText(kRows[k - 1].count, std::to_string(count));
}

engine::SIndicatorRowInput CDlgChange::ReadRowInput(int row) const
{
    engine::SIndicatorRowInput in;
    const SRowIds& ids = kRows[row];
    if (m_pArgList[row])
        in.chosen = m_pArgList[row]->GetSelection(in.indicatorId, in.indicatorName);
    in.lowText = GetDlgItemText(ids.lower);
    in.highText = GetDlgItemText(ids.upper);
    auto* order = GetDlgItemAs<platform::CComboBox>(ids.order);
    in.orderIndex = order ? order->GetCurSel() : -1;
    in.countText = GetDlgItemText(ids.count);
    return in;
}

bool CDlgChange::GetIndicatorRow(int row, SValueIndicatorItem& item)
{
    // A refused row leaves nothing of an earlier row behind.
    std::memset(&item, 0, sizeof item);
    if (row < 0 || row >= kMaxValueIndicators)
        return false;
    const engine::SRuleResult result =
        engine::ApplyIndicatorRow(ReadRowInput(row), m_nPositionCount, item);
    if (!result.ok) {
        if (!result.silent)
            platform::HostMessageBox(result.message);
        return false;
    }
    return true;
}

bool CDlgChange::GetCondition(SCalcCondition& condition)
{
    UpdateData(true);
    std::memset(&condition, 0, sizeof condition);

    engine::SEquityPageInput in;
    in.methodValue = SelectedItemValue(kIdcMethod);
    in.countValue = SelectedItemValue(kIdcCount);
    in.ma240Check = m_bMa240 != 0;
    in.ma60Check = m_bMa60 != 0;
    for (int row = 0; row < kMaxValueIndicators; ++row)
        in.rows[row] = ReadRowInput(row);
    in.switchPeriodIndex = m_nSwitchPeriod;
    in.customSwitchDays = m_nCustomSwitchDays;
    in.constituentSwitch = m_bConstituentSwitch != 0;
    in.priceLimitRule = m_bLimitPrice != 0;
    in.addOnlyIfSelected = m_bAddOnlyIfSelected != 0;
    in.feePct = m_fFeePct;
    in.ratePct = m_fRatePct;
    in.rebalanceValue = SelectedItemValue(kIdcRebalance);
    in.periodicIndex = m_nPeriodic;
    in.everyNText = GetDlgItemText(kIdcEveryN);
    in.periodicMinDeviationText = GetDlgItemText(kIdcPeriodicDeviation);
    in.totalDeviationText = GetDlgItemText(kIdcTotalDeviation);
    in.stockDeviationText = GetDlgItemText(kIdcStockDeviation);
    in.reportCheck = m_bReport != 0;
    in.reportPath = common::Utf8ToGbk(m_strReportPath);
    in.reportPathNotGbk = !common::FitsGbk(m_strReportPath);
    in.positionCount = m_nPositionCount;

    const engine::SRuleResult result = engine::ApplyEquityPage(in, condition);
    if (!result.ok) {
        if (!result.silent)
            platform::HostMessageBox(result.message);
        return false;
    }
    return true;
}

void CDlgChange::SetCondition(const SCalcCondition& c)
{
    if (auto* method = GetDlgItemAs<platform::CComboBox>(kIdcMethod)) {
        const int index = method->FindItemData(c.selectMethod);
        if (index != platform::CB_ERR)
            method->SetCurSel(index);
    }
    if (auto* count = GetDlgItemAs<platform::CComboBox>(kIdcCount)) {
        const int index = count->FindItemData(static_cast<uintptr_t>(static_cast<uint32_t>(c.valueIndicatorCount)));
        if (index != platform::CB_ERR)
            count->SetCurSel(index);
    }
    LayoutSelection(true);

    // A damaged record must not make the page read past its three rows.
    const int rows = c.valueIndicatorCount < 0 ? 0
                     : c.valueIndicatorCount > kMaxValueIndicators ? kMaxValueIndicators
                                                                   : c.valueIndicatorCount;
    for (int i = 0; i < rows; ++i) {
        const SValueIndicatorItem& item = c.valueIndicators[i];
        const SRowIds& ids = kRows[i];
        if (m_pArgList[i])
            m_pArgList[i]->SelectById(item.indicatorId);
        SetDlgItemText(ids.lower, Format2(item.lowBound));
        SetDlgItemText(ids.upper, Format2(item.highBound));
        if (auto* order = GetDlgItemAs<platform::CComboBox>(ids.order))
            order->SetCurSel(item.ascending ? 0 : 1);
        SetDlgItemText(ids.count, std::to_string(item.topCount));
    }

    if (c.selectMethod == kSelectValueOnly) {
        m_bMa240 = 0;
        m_bMa60 = 0;
    } else {
        m_bMa240 = (c.techFlags & kTechMa10AboveMa240) ? 1 : 0;
        m_bMa60 = (c.techFlags & kTechMa10AboveMa60) ? 1 : 0;
    }

    m_nSwitchPeriod = static_cast<int>(c.switchPeriod) - 1;
    EnableControl(kIdcSwitchDays, c.switchPeriod == kPeriodCustom);
    if (c.switchPeriod == kPeriodCustom)
        m_nCustomSwitchDays = c.customSwitchDays;
    m_bConstituentSwitch = c.switchOnConstituentChange;
    m_bLimitPrice = c.limitPriceRule;
    m_bAddOnlyIfSelected = c.addOnlyIfSelected;
    m_fFeePct = static_cast<float>(c.equityFeeBp) / 100.0f;

    int s = platform::CB_ERR;
    if (auto* mode = GetDlgItemAs<platform::CComboBox>(kIdcRebalance)) {
        s = mode->FindItemData(c.rebalanceFlags);
        if (s != platform::CB_ERR)
            mode->SetCurSel(s);
    }
    m_nPeriodic = static_cast<int>(c.rebalancePeriod) - 1;
    const bool periodic = s == 1 || s == 3;
    for (int id : kPeriodicIds)
        EnableControl(id, periodic);
    EnableControl(kIdcPeriodicDeviation, periodic);
    EnableControl(kIdcEveryN, periodic && m_nPeriodic == 4);
    EnableControl(kIdcTotalDeviation, s == 2 || s == 3);

    if (c.rebalanceFlags & kRebalancePeriodic) {
        if (c.rebalancePeriod == kPeriodCustom)
            SetDlgItemText(kIdcEveryN, std::to_string(c.customRebalanceDays));
        SetDlgItemText(kIdcPeriodicDeviation, Format2(c.periodicMinDeviationPct));
    }
    if (c.rebalanceFlags & kRebalanceSingle)
        SetDlgItemText(kIdcStockDeviation, Format2(c.stockDeviationPct));
    if (c.rebalanceFlags & kRebalanceTotal)
        SetDlgItemText(kIdcTotalDeviation, Format2(c.totalDeviationPct));

    m_bReport = c.writeHoldingsReport;
    if (m_bReport) {
        const std::size_t len = strnlen(c.holdingsReportPath, sizeof c.holdingsReportPath);
        m_strReportPath = common::GbkToUtf8(std::string_view(c.holdingsReportPath, len));
    }
    EnableControl(kIdcBrowse, m_bReport != 0);

    m_fRatePct = c.fixedIncomeRate * 100.0f;
    UpdateData(false);
}

void CDlgChange::DrawGroup(platform::CDC& dc, int frameId, const char* caption)
{
    CRect r = GetDlgItemRect(frameId);
    if (r.IsRectEmpty())
        return;
    platform::DrawFolderTab(dc, r, caption);
}

void CDlgChange::OnPaint(platform::CDC& dc)
{
    {
        platform::CPen pen(1, platform::kLineColor);
        platform::CDcStateGuard state(dc);
        platform::SelectPageStyle(dc, pen, m_font);
        DrawGroup(dc, kIdcFrameSelect, "选股方法");
        DrawGroup(dc, kIdcFrameSwitch, "换股方法");
        DrawGroup(dc, kIdcFrameBalance, "仓位均衡");
    }

    RegisterHelpAreas();
}

void CDlgChange::RegisterHelpAreas()
{
    for (int i = 0; i < 4; ++i)
        m_rcHelp[i] = GetDlgItemRect(kHelpIds[i]);
    if (!m_pTooltip)
        return;
    const char* const texts[4] = {kHelpRules, kHelpTotalDeviation, kHelpTotalDeviation,
                                  kHelpStockDeviation};
    m_pTooltip->BeginUpdate(GetSafeHwnd(), 0);
    for (int i = 0; i < 4; ++i) {
        const host::SHostRect rect{m_rcHelp[i].left, m_rcHelp[i].top, m_rcHelp[i].right,
                                   m_rcHelp[i].bottom};
        const std::string text = common::Utf8ToGbk(texts[i]);
        m_pTooltip->AddTool(text.c_str(), 0, rect, GetSafeHwnd(), kToolIds[i], 0);
    }
    m_pTooltip->EndUpdate(GetSafeHwnd(), 0);
}

void CDlgChange::OnCtlColor(int id, platform::ECtlColor kind, platform::SCtlColor& color)
{
    if (kind != platform::ECtlColor::Static)
        return;
    color.transparent = true;
    for (int help : kHelpIds) {
        if (id == help) {
            color.hasTextColor = true;
            color.textColor = platform::kHelpColor;
        }
    }
    if (id == kIdcWarning) {
        color.hasTextColor = true;
        color.textColor = platform::kHintColor;
    }
}

void CDlgChange::OnMouseMove(platform::CPoint point)
{
    if (m_pTooltip)
        m_pTooltip->RelayMouseMessage({GetSafeHwnd(), point.x, point.y});
}
