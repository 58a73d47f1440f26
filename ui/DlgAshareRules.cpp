// The A-share rules dialog: the commission shown in 万分之 as brokers quote
// it, stored as a fraction of the turnover.
#include "ui/DlgAshareRules.h"

#include "engine/AshareRules.h"
#include "platform/Controls.h"
#include "platform/DataExchange.h"
#include "platform/Platform.h"
#include "res/Templates.h"

#include <cstdio>
#include <string>

namespace {

constexpr const char* kFillTexts[] = {"当日收盘成交", "次日开盘成交"}; // kFillsSameClose, kFillsNextOpen

std::string Short(double value)
{
    char text[40];
    std::snprintf(text, sizeof text, "%.10g", value);
    return text;
}

} // namespace

CDlgAshareRules::CDlgAshareRules(const SAshareRules& current, FApply apply)
    : m_current(current), m_apply(std::move(apply))
{
}

bool CDlgAshareRules::Create(host::HostWnd owner, host::HModuleInstance instance)
{
    return CreateFromTemplate(res::kIddAshareRules, owner, instance);
}

bool CDlgAshareRules::OnInitDialog()
{
    platform::CDialog::OnInitDialog();
    const SAshareRules rules = m_current;
    SetDlgItemText(kIdcCommission, Short(rules.commissionRate * 10000.0));
    SetDlgItemText(kIdcMinimum, Short(rules.minCommission));
    if (auto* fills = GetDlgItemAs<platform::CComboBox>(kIdcFills)) {
        for (const char* text : kFillTexts)
            fills->AddString(text);
        fills->SetCurSel(rules.fills == kFillsNextOpen ? 1 : 0);
    }
    if (auto* rights = GetDlgItemAs<platform::CButton>(kIdcRights))
        rights->SetCheck(rules.takeUpRights ? 1 : 0);
    return true;
}

bool CDlgAshareRules::Read(SAshareRules& out) const
{
    out = m_current;
    double perTenThousand = 0, minimum = 0;
    if (!platform::ParseDouble(GetDlgItemText(kIdcCommission), perTenThousand) ||
        !platform::ParseDouble(GetDlgItemText(kIdcMinimum), minimum)) {
        platform::HostMessageBox(platform::kPromptNotNumber);
        return false;
    }
    out.commissionRate = perTenThousand / 10000.0;
    out.minCommission = minimum;
    const auto* fills = GetDlgItemAs<platform::CComboBox>(kIdcFills);
    out.fills = fills && fills->GetCurSel() == 1 ? kFillsNextOpen : kFillsSameClose;
    const auto* rights = GetDlgItemAs<platform::CButton>(kIdcRights);
    out.takeUpRights = rights && rights->GetCheck() != 0 ? 1 : 0;
    return true;
}

void CDlgAshareRules::OnOK()
{
    SAshareRules rules;
    if (!Read(rules))
        return;
    const engine::SRuleResult check = engine::CheckAshareRules(rules);
    if (!check.ok) {
        platform::HostMessageBox(check.message);
        return;
    }
    if (m_apply)
        m_apply(rules);
    EndDialog(platform::IDOK);
}
