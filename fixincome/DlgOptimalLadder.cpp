// The optimal-ladder dialog: the needs as typed, the solver's split shown
// row by row, and the hand-over to the liquidity page on 确定.
#include "fixincome/DlgOptimalLadder.h"

#include "common/Format.h"
#include "platform/DataExchange.h"
#include "platform/Platform.h"
#include "res/Templates.h"

#include <cmath>
#include <cstdio>
#include <string>

namespace {

using common::Format;

// An empty edit reads as `fallback`; other text must be a number.
bool ReadNumber(const std::string& text, double fallback, double& value)
{
    if (text.find_first_not_of(" \t") == std::string::npos) {
        value = fallback;
        return true;
    }
    return platform::ParseDouble(text, value);
}

} // namespace

CDlgOptimalLadder::CDlgOptimalLadder(std::vector<SFixYieldItem> products, int32_t todayYmd, FApply apply)
    : m_products(std::move(products)), m_today(todayYmd), m_apply(std::move(apply))
{
    for (const SFixYieldItem& p : m_products)
        m_total += p.dFund;
}

bool CDlgOptimalLadder::Create(host::HostWnd owner, host::HModuleInstance instance)
{
    return CreateFromTemplate(res::kIddOptimalLadder, owner, instance);
}

bool CDlgOptimalLadder::OnInitDialog()
{
    platform::CDialog::OnInitDialog();
    SetDlgItemText(kIdcTotal, Format("%.2f万", m_total));
    ClearPlan();
    return true;
}

void CDlgOptimalLadder::ClearPlan()
{
    m_plan = {};
    for (int k = 0; k < kNeedRows; ++k) {
        const bool shown = k < static_cast<int>(m_products.size());
        SetDlgItemText(kIdcProduct + k, shown ? Format("T+%d天理财产品", m_products[k].nDays) : "");
        SetDlgItemText(kIdcSplit + k, "");
        SetDlgItemText(kIdcYield + k,
                       shown ? Format("%.2f", static_cast<double>(m_products[k].fYield * 100.0f)) : "");
    }
    SetDlgItemText(kIdcRedemptions, "");
    if (CWnd* ok = GetDlgItem(platform::IDOK))
        ok->EnableWindow(false);
}

bool CDlgOptimalLadder::ReadRequest(fixincome::SLadderRequest& request)
{
    request = {};
    request.total = m_total;
    if (!ReadNumber(GetDlgItemText(kIdcMaxRedeem), 0, request.maxRedeem)) {
        platform::HostMessageBox(platform::kPromptNotNumber);
        return false;
    }
    for (int i = 0; i < kNeedRows; ++i) {
        const std::string amountText = GetDlgItemText(kIdcAmount + i);
        const std::string daysText = GetDlgItemText(kIdcDays + i);
        const std::string probabilityText = GetDlgItemText(kIdcProbability + i);
        const std::string all = amountText + daysText + probabilityText;
        if (all.find_first_not_of(" \t") == std::string::npos)
            continue; // an empty row is no need
        double amount = 0, days = 0, probability = 0;
        if (!ReadNumber(amountText, 0, amount) || !ReadNumber(daysText, 0, days) ||
            !ReadNumber(probabilityText, 100, probability)) {
            platform::HostMessageBox(platform::kPromptNotNumber);
            return false;
        }
        if (days != std::floor(days) || days < 1 || days > 100000) {
            platform::HostMessageBox(Format("第%d项需求的天数至少为1天！", static_cast<int>(request.needs.size()) + 1));
            return false;
        }
        request.needs.push_back({amount, static_cast<int32_t>(days), probability / 100.0});
    }
    return true;
}

bool CDlgOptimalLadder::Calculate()
{
    ClearPlan();
    fixincome::SLadderRequest request;
    if (!ReadRequest(request))
        return false;
    if (m_total < 0.0001) {
        platform::HostMessageBox("请先输入配置资金！");
        return false;
    }
    fixincome::SLadderPlan plan = fixincome::OptimiseLadder(m_products, request, m_today);
    if (!plan.ok) {
        SetDlgItemText(kIdcSummary, plan.message);
        platform::HostMessageBox(plan.message);
        return false;
    }
    m_plan = std::move(plan);
    ShowPlan();
    return true;
}

void CDlgOptimalLadder::ShowPlan()
{
    for (int k = 0; k < kNeedRows && k < static_cast<int>(m_plan.amounts.size()); ++k)
        SetDlgItemText(kIdcSplit + k, Format("%.2f", m_plan.amounts[k]));
    SetDlgItemText(kIdcSummary, Format("年化收益%.0f元，预期提前赎回损失%.0f元，净收益%.0f元",
                                       m_plan.annualYield, m_plan.expectedLoss, m_plan.NetYield()));
    std::string redemptions;
    for (const fixincome::SPlannedRedemption& r : m_plan.redemptions) {
        redemptions += Format("%s需求%d赎回T+%d天%.2f万", redemptions.empty() ? "计划提前赎回：" : "；",
                              r.need + 1, m_products[r.product].nDays, r.amount);
    }
    SetDlgItemText(kIdcRedemptions, redemptions.empty() ? "无需提前赎回" : redemptions);
    if (CWnd* ok = GetDlgItem(platform::IDOK))
        ok->EnableWindow(true);
}

void CDlgOptimalLadder::OnClicked(int id)
{
    if (id == kIdcCalculate)
        Calculate();
    else
        CDialog::OnClicked(id);
}

void CDlgOptimalLadder::OnOK()
{
    // Enter before a computation computes; a split is confirmed only once shown.
    if (!m_plan.ok) {
        Calculate();
        return;
    }
    if (m_apply)
        m_apply(m_plan.amounts);
    EndDialog(platform::IDOK);
}
