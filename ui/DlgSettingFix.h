// CDlgSettingFix: the fixed benchmark page ("固定基准") of the main dialog's
// allocation panel: one equity share, its fixed-income complement and the
// number of positions.
#pragma once

#include "host/IMessageService.h"
#include "platform/Dialog.h"

#include <cstdint>

class CDlgSettingFix : public platform::CDialog {
public:
    // Registered message name the page sends its parent after the position
    // count was edited (wParam kEditDoneFixed).
    static constexpr uintptr_t kEditDoneFixed = 0;

    CDlgSettingFix();

    using platform::CDialog::CreateFromTemplate;
    // Creates the page from template 2001 as a child of owner.
    bool CreateFromTemplate(host::HostWnd owner, host::HModuleInstance instance);

    // Reads and checks the page; on success hands out the equity percent
    // and the position count. A failure has shown its message.
    bool GetSetting(float& equityPct, uint32_t& positionCount);
    // Shows restored values without checking them.
    void SetSetting(float equityPct, uint32_t positionCount);

    uint32_t GetPositionCount() const { return m_nPositions; }

    float m_fEquity = 70.0f;    // benchmark equity share, %
    float m_fFixIncome = 30.0f; // 100 - m_fEquity after a valid edit
    uint32_t m_nPositions = 20;

protected:
    void DoDataExchange(platform::CDataExchange* pDX) override;
    void OnKillFocus(int id) override;
};
