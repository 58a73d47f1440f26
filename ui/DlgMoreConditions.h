// CDlgMoreConditions: "更多技术增强条件", opened from the technical row of
// the equity page: seven further conditions a stock must meet, each a check
// box and its numbers. 确定 checks them by the engine's rules and hands them
// to the page; 取消 leaves the page's conditions as they were.
#pragma once

#include "engine/CalcSettings.h"
#include "platform/Dialog.h"

#include <functional>

class CDlgMoreConditions : public platform::CDialog {
public:
    // Condition kind k (1..7): check box 3100 + k, its numbers in the edits
    // 3110 + k, 3120 + k and 3130 + k in reading order.
    static constexpr int kIdcCheck = 3100, kIdcFirst = 3110, kIdcSecond = 3120, kIdcThird = 3130;

    using FApply = std::function<void(const SMoreConditions&)>;

    CDlgMoreConditions(const SMoreConditions& current, FApply apply);

    // Creates the dialog from template 2010, owned by owner, hidden.
    bool Create(host::HostWnd owner, host::HModuleInstance instance);

    // The conditions as checked and typed; false (with the prompt shown) for
    // a number that is not one. Not judged by the rules yet.
    bool Read(SMoreConditions& out) const;

protected:
    bool OnInitDialog() override;
    void OnOK() override;

private:
    SMoreConditions m_current;
    FApply m_apply;
};
