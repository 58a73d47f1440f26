// CDlgFixCalc: the liquidity management page ("固收管理"): the ladder of
// five fixed-income products, the financing terms of a cash need, and the
// comparison of financing cost against early-redemption loss.
#pragma once

#include "fixincome/FixYieldItem.h"
#include "host/IMessageService.h"
#include "host/ModuleHost.h"
#include "platform/Dialog.h"
#include "platform/GdiObjects.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

class CDlgOptimalLadder;

class CDlgFixCalc : public platform::CDialog {
public:
    // Controls of one product row; 0 where the row has none.
    struct SRowIds {
        int amount, yield, date, rate;
    };
    static constexpr SRowIds kRowIds[kFixItemCount] = {
        {2143, 2131, 0, 0},
        {2144, 2132, 2145, 2139},
        {2128, 2133, 2136, 2140},
        {2129, 2134, 2137, 2141},
        {2130, 2135, 2138, 2142},
    };

    explicit CDlgFixCalc(const SModuleHost& host);
    ~CDlgFixCalc() override;

    using platform::CDialog::CreateFromTemplate;
    // Creates the page from template 2008 as a child of owner.
    bool CreateFromTemplate(host::HostWnd owner, host::HModuleInstance instance);

    // "成本比较": checks the terms, takes over the products as shown, saves
    // them and shows cost, loss, the products to redeem and the verdict.
    void CompareCost();

    // "创建最优配置": opens the optimal-ladder dialog over the products as
    // typed; its 确定 fills the amounts (配置资金), 取消 changes nothing.
    void OpenOptimalLadder();
    // The open optimal-ladder dialog, or null.
    CDlgOptimalLadder* OptimalLadder() const { return m_pOptimal.get(); }

    const std::vector<SFixYieldItem>& GetItems() const { return m_arrItems; }
    // The products file below the host directory.
    std::filesystem::path ItemsFilePath() const;

    double m_dNeed = 0;     // cash needed, 万
    double m_dRate = 0;     // financing rate, %
    int m_nDays = 0;        // financing days
    double m_dUsage = 0;    // share of the financing used, %
    double m_dTotalFix = 0; // total of the product amounts, 万

protected:
    bool OnInitDialog() override;
    void DoDataExchange(platform::CDataExchange* pDX) override;
    void OnDestroy() override;
    void OnPaint(platform::CDC& dc) override;
    void OnSize(int cx, int cy) override;
    void OnCtlColor(int id, platform::ECtlColor kind, platform::SCtlColor& color) override;
    void OnClicked(int id) override;

private:
    SModuleHost m_host;
    void LayoutRows();
    void DrawGrid(platform::CDC& dc, const platform::CRect& rect);
    void DrawProductTable(platform::CDC& dc);
    void DrawResultTable(platform::CDC& dc);
    // Takes the typed amounts, yields and rates into the list; false (with
    // the number prompt shown) for text that is not a number.
    bool ReadTypedProducts();
    // Takes a comparison's results off the screen (after a refused one).
    void ClearComparison();
    // The same into a copy: items with the typed products and the pickers'
    // maturity dates; the page stays as it is.
    bool ReadTypedProductsInto(std::vector<SFixYieldItem>& items) const;
    // 确定 of the optimal ladder: the amounts into the amount edits.
    void ApplyAmounts(const std::vector<double>& amounts);

    platform::CFont m_font;
    platform::CRect m_rcTable1;
    platform::CRect m_rcTable2;
    std::vector<SFixYieldItem> m_arrItems;
    // The products file was there but could not be read in full: the first
    // save keeps it as FixCalc.dat.bak.
    bool m_bKeepPreviousFile = false;
    // The verdict label's first text, shown again when no result stands.
    std::string m_strVerdictHint;
    host::HModuleInstance m_hInstance{};
    std::unique_ptr<CDlgOptimalLadder> m_pOptimal;
};
