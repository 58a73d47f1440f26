// CDlgSettingChange: the varying benchmark page ("变动基准"): the position
// count, the target index and three equity shares for the moving-average
// states of the target index, drawn as a small decision table.
#pragma once

#include "host/IMessageService.h"
#include "host/ModuleHost.h"
#include "platform/Dialog.h"
#include "platform/GdiObjects.h"

#include <cstdint>

class CDlgSettingChange : public platform::CDialog {
public:
    static constexpr uintptr_t kEditDoneVarying = 1;

    explicit CDlgSettingChange(const SModuleHost& host);
    ~CDlgSettingChange() override;

    using platform::CDialog::CreateFromTemplate;
    // Creates the page from template 2002 as a child of owner.
    bool CreateFromTemplate(host::HostWnd owner, host::HModuleInstance instance);

    // Checks the page; on success hands out the three equity percents, the
    // position count and the target index id. The target id is handed out
    // as soon as an item is selected, even when a later check fails.
    bool GetSetting(float& upPct, float& midPct, float& downPct, uint32_t& positionCount,
                    int32_t& targetIndexId);
    // Shows restored values without checking them; a target id no item
    // carries keeps the current selection.
    void SetSetting(float upPct, float midPct, float downPct, uint32_t positionCount,
                    int32_t targetIndexId);

    uint32_t GetPositionCount() const { return m_nPositions; }

    uint32_t m_nPositions = 20;
    float m_fEquity1 = 70.0f;      // "MA120与MA240多头"
    float m_fEquity2 = 50.0f;      // "MA120与MA240空头", "MA60与MA120多头"
    float m_fEquity3 = 30.0f;      // "MA120与MA240空头", "MA60与MA240空头"
    float m_fFixIncomeMax = 70.0f; // 100 - the smallest equity share
    float m_fFixIncomeMin = 30.0f; // 100 - the largest equity share

protected:
    bool OnInitDialog() override;
    void DoDataExchange(platform::CDataExchange* pDX) override;
    void OnKillFocus(int id) override;
    void OnPaint(platform::CDC& dc) override;

private:
    SModuleHost m_host;
    void DeriveFixIncome();

    platform::CFont m_fontText;
};
