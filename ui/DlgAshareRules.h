// CDlgAshareRules: "A股实盘规则", opened with "规则…" on the equity page:
// the commission rate (万分之) and its minimum per order, the fill price and
// the rights take-up. 确定 checks them by the engine's rules and hands them
// to the page; 取消 leaves the page's rules as they were.
#pragma once

#include "engine/CalcSettings.h"
#include "platform/Dialog.h"

#include <functional>

class CDlgAshareRules : public platform::CDialog {
public:
    static constexpr int kIdcCommission = 3201, kIdcMinimum = 3202, kIdcFills = 3203,
                         kIdcRights = 3204;

    using FApply = std::function<void(const SAshareRules&)>;

    CDlgAshareRules(const SAshareRules& current, FApply apply);

    // Creates the dialog from template 2014, owned by owner, hidden.
    bool Create(host::HostWnd owner, host::HModuleInstance instance);

    // The rules as typed and chosen; false (with the prompt shown) for a
    // number that is not one. Not judged by the rules yet.
    bool Read(SAshareRules& out) const;

protected:
    bool OnInitDialog() override;
    void OnOK() override;

private:
    SAshareRules m_current;
    FApply m_apply;
};
