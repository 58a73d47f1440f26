// The fixed benchmark page: equity share, derived fixed-income share and
// position count.
#include "ui/DlgSettingFix.h"

#include "engine/CalcSettings.h"
#include "engine/SettingsRules.h"
#include "platform/DataExchange.h"
#include "platform/Platform.h"
#include "res/Templates.h"

namespace {

// Keeps an equity share and its fixed-income complement in step while the user edits, and passes
// the share and position count on after the engine's rules accept them. Members hold the values,
// and UpdateData moves them to and from the controls. Restored values enter through SetSetting,
// which skips the checks.
constexpr int kIdcEquity = 2085;
constexpr int kIdcPositions = 2086;
constexpr int kIdcFixIncome = 2087;

} // namespace

CDlgSettingFix::CDlgSettingFix() = default;

bool CDlgSettingFix::CreateFromTemplate(host::HostWnd owner, host::HModuleInstance instance)
{
    return platform::CDialog::CreateFromTemplate(res::kIddSettingFix, owner, instance);
}

void CDlgSettingFix::DoDataExchange(platform::CDataExchange* pDX)
{
    platform::DDX_Text(pDX, kIdcEquity, m_fEquity);
    platform::DDX_Text(pDX, kIdcFixIncome, m_fFixIncome);
    platform::DDX_Text(pDX, kIdcPositions, m_nPositions);
}

void CDlgSettingFix::OnKillFocus(int id)
{
    if (id == kIdcEquity) {
        UpdateData(true);
        // A refused share returns before the subtraction, so the fixed-income share keeps its
        // previous value. An accepted 65 gives 35.
        if (!engine::IsValidEquityPct(m_fEquity)) {
            platform::HostMessageBox(engine::kMsgEquityPctRange);
            return;
        }
        m_fFixIncome = 100.0f - m_fEquity;
        UpdateData(false);
    } else if (id == kIdcPositions) {
        // Read before the message goes out, so GetPositionCount is current when the parent handles
        // it.
        UpdateData(true);
        if (CWnd* parent = GetParent())
            parent->SendMessage(platform::RegisterWindowMessage("CWEditDone"), kEditDoneFixed, 0);
    }
}

bool CDlgSettingFix::GetSetting(float& equityPct, uint32_t& positionCount)
{
    UpdateData(true);
    engine::SFixedPageInput input;
    input.equityPct = m_fEquity;
    input.positionCount = m_nPositions;
    // Filled by the rules and copied out only on success, so a failure leaves both of the caller's
    // values unchanged.
    SCalcConfigure configure{};
    const engine::SRuleResult result = engine::ApplyFixedPage(input, configure);
    if (!result.ok) {
        if (!result.silent)
            platform::HostMessageBox(result.message);
        return false;
    }
    equityPct = configure.fixedEquityPct;
    positionCount = configure.positionCount;
    return true;
}

void CDlgSettingFix::SetSetting(float equityPct, uint32_t positionCount)
{
    m_fEquity = equityPct;
    m_nPositions = positionCount;
    m_fFixIncome = 100.0f - equityPct;
    // Without a window only the members are updated.
    if (IsWindow())
        UpdateData(false);
}
