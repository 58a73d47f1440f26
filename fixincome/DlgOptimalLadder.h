// CDlgOptimalLadder: "创建最优配置", opened from the liquidity page. The user
// states up to five liquidity needs and the most to redeem early; 计算 shows
// the split of the page's total over its products; 确定 hands the split to
// the page, 取消 leaves the page as it was.
#pragma once

#include "fixincome/FixYieldItem.h"
#include "fixincome/LadderOptimiser.h"
#include "platform/Dialog.h"

#include <cstdint>
#include <functional>
#include <vector>

class CDlgOptimalLadder : public platform::CDialog {
public:
    static constexpr int kNeedRows = 5;
    // Control ids: need row i's amount, days and probability; the bound, the
    // total, the button, result row k's product, amount and yield, and the
    // two summary lines.
    static constexpr int kIdcAmount = 3010, kIdcDays = 3020, kIdcProbability = 3030;
    static constexpr int kIdcMaxRedeem = 3040, kIdcTotal = 3041, kIdcCalculate = 3042;
    static constexpr int kIdcProduct = 3050, kIdcSplit = 3060, kIdcYield = 3070;
    static constexpr int kIdcSummary = 3080, kIdcRedemptions = 3081;

    // Called with the amounts (万, in the products' order) on 确定.
    using FApply = std::function<void(const std::vector<double>&)>;

    // products as the page holds them (at most five are shown); their total
    // is what is split.
    CDlgOptimalLadder(std::vector<SFixYieldItem> products, int32_t todayYmd, FApply apply);

    // Creates the dialog from template 2011, owned by owner, hidden.
    bool Create(host::HostWnd owner, host::HModuleInstance instance);

    // 计算: reads the needs, shows the split or says why there is none.
    // Returns whether there is a split to confirm.
    bool Calculate();
    const fixincome::SLadderPlan& Plan() const { return m_plan; }

protected:
    bool OnInitDialog() override;
    void OnClicked(int id) override;
    void OnOK() override;

private:
    // The needs and the bound as typed; false (with the prompt shown) for
    // text that is not a number.
    bool ReadRequest(fixincome::SLadderRequest& request);
    void ShowPlan();
    void ClearPlan();

    std::vector<SFixYieldItem> m_products;
    int32_t m_today;
    FApply m_apply;
    double m_total = 0;
    fixincome::SLadderPlan m_plan;
};
