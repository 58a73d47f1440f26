// The varying benchmark page: target index, state shares and the decision
// table that explains them.
#include "ui/DlgSettingChange.h"

#include "engine/SettingsRules.h"
#include "host/IGoodsInfo.h"
#include "platform/Controls.h"
#include "platform/DataExchange.h"
#include "platform/DcStateGuard.h"
#include "platform/PageStyle.h"
#include "platform/Platform.h"
#include "res/Templates.h"

#include <algorithm>

namespace {

constexpr int kIdcEquity1 = 2003;
constexpr int kIdcEquity2 = 2005;
constexpr int kIdcEquity3 = 2088;
constexpr int kIdcPositions = 2086;
constexpr int kIdcFixIncomeMax = 2089;
constexpr int kIdcFixIncomeMin = 2090;
constexpr int kIdcTarget = 2010;
constexpr int kIdcTable = 2091;

} // namespace

CDlgSettingChange::CDlgSettingChange(const SModuleHost& host) : m_host(host) {}

CDlgSettingChange::~CDlgSettingChange()
{
    DestroyWindow();
    m_fontText.DeleteObject();
}

bool CDlgSettingChange::CreateFromTemplate(host::HostWnd owner, host::HModuleInstance instance)
{
    return platform::CDialog::CreateFromTemplate(res::kIddSettingChange, owner, instance);
}

void CDlgSettingChange::DoDataExchange(platform::CDataExchange* pDX)
{
    platform::DDX_Text(pDX, kIdcPositions, m_nPositions);
    platform::DDX_Text(pDX, kIdcEquity1, m_fEquity1);
    platform::DDX_Text(pDX, kIdcEquity2, m_fEquity2);
    platform::DDX_Text(pDX, kIdcEquity3, m_fEquity3);
    platform::DDX_Text(pDX, kIdcFixIncomeMax, m_fFixIncomeMax);
    platform::DDX_Text(pDX, kIdcFixIncomeMin, m_fFixIncomeMin);
}

bool CDlgSettingChange::OnInitDialog()
{
    platform::CDialog::OnInitDialog();
    platform::CreatePageFont(m_fontText, platform::FW_NORMAL);

    if (auto* target = GetDlgItemAs<platform::CComboBox>(kIdcTarget)) {
        int32_t id = 0;
        if (m_host.goodsDirectory) {
            if (host::IGoodsInfo* goods = m_host.goodsDirectory->FindGoods("SHHQ000001"))
                id = goods->GetId();
        }
        const int index = target->AddString("上证指数");
        if (index != platform::CB_ERR) {
            target->SetItemData(index, static_cast<uintptr_t>(static_cast<uint32_t>(id)));
            target->SetCurSel(index);
        }
    }
    return true;
}

void CDlgSettingChange::DeriveFixIncome()
{
    m_fFixIncomeMax = 100.0f - std::min({m_fEquity1, m_fEquity2, m_fEquity3});
    m_fFixIncomeMin = 100.0f - std::max({m_fEquity1, m_fEquity2, m_fEquity3});
}

void CDlgSettingChange::OnKillFocus(int id)
{
    if (id == kIdcEquity1 || id == kIdcEquity2 || id == kIdcEquity3) {
        // Out-of-range shares are only refused when a run is assembled; the
        // range shown follows whatever was typed.
        UpdateData(true);
        DeriveFixIncome();
        UpdateData(false);
    } else if (id == kIdcPositions) {
        UpdateData(true);
        if (CWnd* parent = GetParent())
            parent->SendMessage(platform::RegisterWindowMessage("CWEditDone"), kEditDoneVarying, 0);
    }
}

bool CDlgSettingChange::GetSetting(float& upPct, float& midPct, float& downPct,
                                   uint32_t& positionCount, int32_t& targetIndexId)
{
    engine::SVaryingPageInput input;
    auto* target = GetDlgItemAs<platform::CComboBox>(kIdcTarget);
    const int sel = target ? target->GetCurSel() : platform::CB_ERR;
    input.targetSelected = sel != platform::CB_ERR;
    if (input.targetSelected) {
        input.targetIndexId = static_cast<int32_t>(static_cast<uint32_t>(target->GetItemData(sel)));
        targetIndexId = input.targetIndexId;
    }
    // The controls are read only once a target is known, as the checks run.
    if (input.targetSelected && input.targetIndexId != 0)
        UpdateData(true);
    input.positionCount = m_nPositions;
    input.upEquityPct = m_fEquity1;
    input.midEquityPct = m_fEquity2;
    input.downEquityPct = m_fEquity3;

    SCalcConfigure configure{};
    const engine::SRuleResult result = engine::ApplyVaryingPage(input, configure);
    if (!result.ok) {
        if (!result.silent)
            platform::HostMessageBox(result.message);
        return false;
    }
    upPct = configure.upEquityPct;
    midPct = configure.midEquityPct;
    downPct = configure.downEquityPct;
    positionCount = configure.positionCount;
    targetIndexId = configure.targetIndexId;
    return true;
}

void CDlgSettingChange::SetSetting(float upPct, float midPct, float downPct,
                                   uint32_t positionCount, int32_t targetIndexId)
{
    m_fEquity1 = upPct;
    m_fEquity2 = midPct;
    m_fEquity3 = downPct;
    m_nPositions = positionCount;
    DeriveFixIncome();
    if (!IsWindow())
        return;
    UpdateData(false);
    if (auto* target = GetDlgItemAs<platform::CComboBox>(kIdcTarget)) {
        const int index = target->FindItemData(static_cast<uintptr_t>(static_cast<uint32_t>(targetIndexId)));
        if (index != platform::CB_ERR)
            target->SetCurSel(index);
    }
}

void CDlgSettingChange::OnPaint(platform::CDC& dc)
{
    const platform::CRect f = GetDlgItemRect(kIdcTable);
    if (f.IsRectEmpty())
        return;
    const int w3 = f.Width() / 3;
    const int h3 = f.Height() / 3;

    platform::CPen pen(1, platform::kLineColor);
    platform::CDcStateGuard state(dc);
    platform::SelectPageStyle(dc, pen, m_fontText);

    dc.MoveTo(f.left + w3, f.top + h3);
    dc.LineTo(f.right, f.top + h3);
    dc.MoveTo(f.left, f.top + 2 * h3);
    dc.LineTo(f.right, f.top + 2 * h3);
    dc.MoveTo(f.left + w3, f.top);
    dc.LineTo(f.left + w3, f.bottom);
    dc.MoveTo(f.left + 2 * w3, f.top + h3);
    dc.LineTo(f.left + 2 * w3, f.bottom);

    constexpr uint32_t kCentred = platform::DT_CENTER | platform::DT_VCENTER | platform::DT_SINGLELINE;
    dc.DrawText("MA120与MA240多头", platform::CRect(f.left, f.top, f.left + w3, f.top + 2 * h3), kCentred);
    dc.DrawText("MA120与MA240空头", platform::CRect(f.left + w3, f.top, f.right, f.top + h3), kCentred);
    dc.DrawText("MA60与MA120多头",
                platform::CRect(f.left + w3, f.top + h3, f.left + 2 * w3, f.top + 2 * h3), kCentred);
    dc.DrawText("MA60与MA240空头", platform::CRect(f.left + 2 * w3, f.top + h3, f.right, f.top + 2 * h3),
                kCentred);
}
