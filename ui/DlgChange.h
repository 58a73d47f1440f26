// CDlgChange: the equity management page ("权益管理"): how stocks are
// selected (up to three value-indicator rows and the moving-average row),
// when they are switched, how the equity part is rebalanced, the fee, the
// fixed-income rate and the optional holdings report.
#pragma once

#include "engine/CalcSettings.h"
#include "engine/SettingsRules.h"
#include "host/IHostRoot.h"
#include "host/IMessageService.h"
#include "host/ModuleHost.h"
#include "platform/Dialog.h"
#include "platform/GdiObjects.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>

class CArgSelComboBox;
class CDlgAshareRules;
class CDlgMoreConditions;

class CDlgChange : public platform::CDialog {
public:
    // Window ids of the indicator lists of value rows 1, 2 and 3.
    static constexpr int kArgListIds[kMaxValueIndicators] = {999, 998, 997};
    // Tool ids of the help areas over 2149, 2150, 2151 and 2152.
    static constexpr int kToolIds[4] = {1001, 1002, 1003, 1004};

    explicit CDlgChange(const SModuleHost& host);
    ~CDlgChange() override;

    using platform::CDialog::CreateFromTemplate;
    // Creates the page from template 2007 as a child of owner.
    bool CreateFromTemplate(host::HostWnd owner, host::HModuleInstance instance);

    // Zero-fills condition, checks the page and fills the record; a failure
    // has shown its message and the record must not be used.
    bool GetCondition(SCalcCondition& condition);
    // Shows a stored record.
    void SetCondition(const SCalcCondition& condition);
    // The active benchmark page's position count; also shown, fixed, in the
    // count edit of the last row in use.
    void SetPositionCount(uint32_t count);
    uint32_t GetPositionCount() const { return m_nPositionCount; }
    // "更多技术增强条件" (button 2071): the conditions the next run uses,
    // none with "仅价值选股"; shown again from a stored record.
    SMoreConditions MoreConditions() const;
    void SetMoreConditions(const SMoreConditions& more);
    // Opens the dialog of the conditions; its 确定 takes them over.
    void OpenMoreConditions();
    // The open dialog, or null.
    CDlgMoreConditions* MoreConditionsDialog() const { return m_pMore.get(); }
    // "A股实盘规则" (check 2072) and its "规则…" (button 2073): the mode's
    // record the next run uses, off while the box is not checked; shown
    // again from a stored record.
    SAshareRules AshareRules() const;
    void SetAshareRules(const SAshareRules& rules);
    // Opens the dialog of the rules; its 确定 takes them over.
    void OpenAshareRules();
    // The open dialog, or null.
    CDlgAshareRules* AshareRulesDialog() const { return m_pAshare.get(); }
    // Fills one value row (index 0..2) from its controls.
    bool GetIndicatorRow(int row, SValueIndicatorItem& item);

    // The indicator list of a row, or null before the row was laid out.
    // For tests only.
    CArgSelComboBox* TEST_GetArgList(int row) const { return m_pArgList[row]; }
    // Help areas in client coordinates, as registered with the tooltip.
    const std::array<platform::CRect, 4>& GetHelpRects() const { return m_rcHelp; }
    const std::string& GetReportPath() const { return m_strReportPath; }

    // Help texts shown as tooltips.
    static const char* const kHelpRules;
    static const char* const kHelpTotalDeviation;
    static const char* const kHelpStockDeviation;

protected:
    bool OnInitDialog() override;
    void DoDataExchange(platform::CDataExchange* pDX) override;
    void OnDestroy() override;
    void OnPaint(platform::CDC& dc) override;
    void OnCtlColor(int id, platform::ECtlColor kind, platform::SCtlColor& color) override;
    void OnSelChange(int id) override;
    void OnClicked(int id) override;
    void OnMouseMove(platform::CPoint point) override;

private:
    SModuleHost m_host;
    // Rearranges the selection area; methodChanged also updates the warning.
    void LayoutSelection(bool methodChanged);
    void LayoutValueRow(int row, const platform::CRect& slot, int groupLeft, const char* label,
                        bool lastRow);
    void LayoutTechRow(const platform::CRect& slot, int groupLeft, const std::string& label);
    void ShowValueRow(int row, bool show);
    void ShowTechRow(bool show);
    void UpdateRebalanceMode();
    void OnSwitchRadio();
    void OnPeriodicRadio();
    void EnableControl(int id, bool enable);
    void PlaceBottom(int id, int x, int bottom);
    void DrawGroup(platform::CDC& dc, int frameId, const char* caption);
    void RegisterHelpAreas();
    engine::SIndicatorRowInput ReadRowInput(int row) const;
    int SelectedItemValue(int listId) const; // 0 without selection

    std::string m_strReportPath;       // UTF-8, edit 5090
    int m_nSwitchPeriod = 0;           // radios 2092..2096
    int m_bConstituentSwitch = 0;      // check 2020
    int m_bLimitPrice = 0;             // check 2098
    int m_bAddOnlyIfSelected = 0;      // check 2099
    unsigned int m_nCustomSwitchDays = 0; // edit 2001
    float m_fFeePct = 0.1f;            // edit 2120
    int m_nPeriodic = 0;               // radios 2097, 2101..2104; -1 none
    int m_bMa240 = 0;                  // check 2021
    int m_bMa60 = 0;                   // check 2070
    int m_bReport = 0;                 // check 5086
    float m_fRatePct = 0.0f;           // edit 2146
    platform::CFont m_font;
    // Each list is owned by its window and deletes itself with it.
    CArgSelComboBox* m_pArgList[kMaxValueIndicators] = {nullptr, nullptr, nullptr};
    std::array<platform::CRect, 4> m_rcHelp{};
    uint32_t m_nPositionCount = 20;
    host::IHostTooltip* m_pTooltip = nullptr; // host-owned, released with Destroy()
    host::HModuleInstance m_hInstance{};
    SMoreConditions m_more{};
    std::unique_ptr<CDlgMoreConditions> m_pMore;
    SAshareRules m_ashare{}; // the dialog's values, kept while the box is off
    std::unique_ptr<CDlgAshareRules> m_pAshare;
};
