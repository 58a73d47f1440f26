// CDlgManage: the module's main dialog ("Veltrum系统"). It gathers a
// back-test's settings from its own controls and its pages, saves them,
// runs the simulation on its worker thread, follows the run's messages and
// paints its panels with their tab strips.
#pragma once

#include "engine/CalcEngine.h"
#include "engine/CalcSettings.h"
#include "fixincome/DlgFixCalc.h"
#include "host/IMarketObjects.h"
#include "host/IMessageService.h"
#include "host/ModuleHost.h"
#include "platform/Controls.h"
#include "platform/Dialog.h"
#include "platform/GdiObjects.h"
#include "ui/DlgChange.h"
#include "ui/DlgForecast.h"
#include "ui/DlgReplay.h"
#include "ui/DlgSettingChange.h"
#include "ui/DlgSettingFix.h"
#include "ui/TabStrip.h"
#include "work/SafeMessageEvent.h"
#include "work/SafeMessageHelper.h"
#include "work/SafeWorkItem.h"
#include "work/SafeWorkThread.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class CDlgManage : public platform::CDialog, public ISafeWorkItem, public ISafeMessageEvent {
public:
    // Control ids of template 2000.
    static constexpr int kIdFrameRunKind = 2147;
    static constexpr int kIdDate = 2000;
    static constexpr int kIdBoardName = 2082;
    static constexpr int kIdChooseBoard = 2002;
    static constexpr int kIdFrameConfig = 2083;
    static constexpr int kIdTotalFund = 2119;
    static constexpr int kIdConfigMode = 2004;
    static constexpr int kIdFramePage = 2084;
    static constexpr int kIdStopRun = 2121;
    static constexpr int kIdProgress = 5074;
    static constexpr int kIdNote = 5122;
    static constexpr int kIdViewIndex = 2148;
    static constexpr int kTimerRelay = 1001;

    explicit CDlgManage(const SModuleHost& host);
    ~CDlgManage() override;

    // Creates the window from template 2000, owned by owner, with its pages.
    bool Create(host::HostWnd owner, host::HModuleInstance instance);

    // Sets the worker's stop request; returns at once.
    void StopRun();
    bool IsRunning() { return m_workThread.IsRunning(); }

    void SaveSettings();
    void LoadSettings();

    // Called after a run saved its index, once its message was shown: the
    // owner asks the plug-in object to reload the custom index data.
    void SetIndexSavedHandler(std::function<void()> handler) { m_onIndexSaved = std::move(handler); }

    // ISafeWorkItem: the simulation on the worker thread.
    void Run(const std::atomic<uint8_t>* stop) override;
    // ISafeMessageEvent: the run's messages on the user-interface thread.
    void OnSafeMessage(int32_t teardown, int32_t id, int32_t data, int32_t value) override;

    // Read access for tests only.
    const SCalcSettings& TEST_GetSettings() const { return m_settings; }
    host::IBoard* TEST_GetBoard() const { return m_pBoard; }
    int TEST_GetCurTab() const { return m_nCurTab; }
    const std::vector<STabItem>& TEST_GetTabs() const { return m_arrTab; }
    const platform::CRect& TEST_GetConfigRect() const { return m_rcConfig; }
    const platform::CRect& TEST_GetPageRect() const { return m_rcPage; }
    CDlgSettingFix& TEST_GetFixPage() { return m_dlgSettingFix; }
    CDlgSettingChange& TEST_GetChangePage() { return m_dlgSettingChange; }
    CDlgChange& TEST_GetEquityPage() { return m_dlgChange; }
    CDlgFixCalc& TEST_GetFixCalcPage() { return m_dlgFixCalc; }
    CDlgForecast& TEST_GetForecastPage() { return m_dlgForecast; }
    CDlgReplay& TEST_GetReplayPage() { return m_dlgReplay; }
    int TEST_GetRunKind() const { return m_nRunKind; }
    const std::vector<STabItem>& TEST_GetRunKindTabs() const { return m_arrRunKindTab; }
    const CCalcEngine& TEST_GetEngine() const { return *m_pEngine; }

    // The separator's offset and the benchmark pages' offset in the
    // allocation panel, at 96 DPI.
    static constexpr int kSeparatorOffset = 295;
    static constexpr int kConfigOffset = 300;
    // Room below the equity page for buttons, progress and note, at 96 DPI.
    static constexpr int kPageBottomRoom = 100;

    std::string m_strHoldReport;
    platform::CProgressCtrl* m_progress = nullptr;
    double m_dTotalFund = 100.0;

protected:
    bool OnCreate() override;
    bool OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    void DoDataExchange(platform::CDataExchange* pDX) override;
    void OnDestroy() override;
    void OnClicked(int id) override;
    void OnSelChange(int id) override;
    void OnTimer(int id) override;
    void OnLButtonUp(platform::CPoint point) override;
    void OnMouseMove(platform::CPoint point) override;
    void OnCtlColor(int id, platform::ECtlColor kind, platform::SCtlColor& color) override;
    void OnSize(int cx, int cy) override;
    void OnPaint(platform::CDC& dc) override;
    intptr_t OnRegisteredMessage(uint32_t message, uintptr_t wParam, intptr_t lParam) override;

private:
    void ChooseBoard();
    void OnConfigModeChange();
    void StopRunAndReset();
    void ViewIndex();
    void SelectTab(int index);
    // The run-kind strip: 0 "历史回测" (the dialog as it always is), 1
    // "未来回测" (the forecast page over the panels below the strip), 2
    // "交割单回测" (the statement replay page, there too).
    void SelectRunKind(int kind);
    void PlaceRunKindPages();
    void SetBoard(host::IBoard* board);
    void ShowBenchmarkPage(int modeIndex);
    void DrawTabs(platform::CDC& dc, const platform::CRect& frame,
                  const std::vector<std::string>& labels, int selected);
    void LayoutPages();
    void ShowMessage(const char* utf8);

    SModuleHost m_host;
    host::IBoard* m_pBoard = nullptr;
    CSafeWorkThread m_workThread;
    std::unique_ptr<CSafeMessageHelper> m_msgHelper;
    platform::CFont m_fontTab;
    platform::CPen m_penLine;
    CDlgSettingFix m_dlgSettingFix;
    CDlgSettingChange m_dlgSettingChange;
    CDlgChange m_dlgChange;
    CDlgFixCalc m_dlgFixCalc;
    CDlgForecast m_dlgForecast;
    CDlgReplay m_dlgReplay;
    platform::CRect m_rcConfig;
    platform::CRect m_rcPage;
    std::vector<STabItem> m_arrTab;
    int m_nCurTab = 0;
    int m_nRunKind = 0;
    std::vector<STabItem> m_arrRunKindTab; // the run-kind strip as painted last
    SCalcSettings m_settings{};
    // The run itself: day-series cache, board goods and the day loop.
    std::unique_ptr<CCalcEngine> m_pEngine;
    host::HModuleInstance m_hInstance = nullptr;
    uint32_t m_nEditDoneMsg = 0;
    std::function<void()> m_onIndexSaved;
};
