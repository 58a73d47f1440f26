// The ladder's linear programme. Columns: the amount x_k of every product and,
// for every need and every product not yet liquid on its day, the amount r_jk
// redeemed early for it. Rows: the amounts add up to the total; by each
// need's day the needs so far are covered; each need redeems at most its own
// amount; no product gives more than it holds; all redemptions stay within
// the bound.
#include "fixincome/LadderOptimiser.h"

#include "common/Format.h"
#include "fixincome/FixItemsFile.h"
#include "fixincome/Redemption.h"

#include <glpk.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <numeric>

namespace fixincome {

namespace {

using common::Format;

bool Earning(const SFixYieldItem& p, int32_t todayYmd)
{
    return p.nDays == 1 || static_cast<uint32_t>(todayYmd) < static_cast<uint32_t>(p.nEndDate);
}

// The annual income of 1 万 in the product, yuan.
double YieldPerUnit(const SFixYieldItem& p, int32_t todayYmd)
{
    return Earning(p, todayYmd) ? 10000.0 * p.fYield : 0.0;
}

// The liquidity page's early-redemption loss of `amount` 万 redeemed on dayYmd.
double RedemptionLoss(const SFixYieldItem& p, double amount, int32_t dayYmd)
{
    SFixYieldItem item = p;
    item.dFund = amount;
    FillRedemptionIncome(item, dayYmd);
    return item.dRedeemLoss;
}

struct SProblemDeleter {
    void operator()(glp_prob* p) const { glp_delete_prob(p); }
};

// One solve over the first `count` needs in day order; fills plan when
// `plan` is given. Returns whether an optimum was found.
bool Solve(const std::vector<SFixYieldItem>& products, const SLadderRequest& request,
           const std::vector<int>& order, std::size_t count, int32_t todayYmd, SLadderPlan* plan)
{
    const int n = static_cast<int>(products.size());
    std::unique_ptr<glp_prob, SProblemDeleter> lp(glp_create_prob());
    glp_set_obj_dir(lp.get(), GLP_MAX);

    glp_add_cols(lp.get(), n);
    for (int k = 0; k < n; ++k) {
        glp_set_col_bnds(lp.get(), k + 1, GLP_LO, 0.0, 0.0);
        glp_set_obj_coef(lp.get(), k + 1, YieldPerUnit(products[k], todayYmd));
    }
    // The early redemptions: (sorted need, product) of each further column.
    struct SColumn {
        std::size_t need;
        int product;
        int32_t day;
    };
    std::vector<SColumn> redeemCols;
    for (std::size_t s = 0; s < count; ++s) {
        const SLiquidityNeed& need = request.needs[order[s]];
        const int32_t day = AddDays(todayYmd, need.days);
        for (int k = 0; k < n; ++k) {
            if (IsLiquidBy(products[k], todayYmd, need.days))
                continue;
            const int col = glp_add_cols(lp.get(), 1);
            glp_set_col_bnds(lp.get(), col, GLP_LO, 0.0, 0.0);
            glp_set_obj_coef(lp.get(), col,
                             -need.probability * RedemptionLoss(products[k], 1.0, day));
            redeemCols.push_back({s, k, day});
        }
    }

    std::vector<int> ia{0}, ja{0};
    std::vector<double> ar{0.0};
    auto put = [&](int row, int col, double value) {
        ia.push_back(row);
        ja.push_back(col);
        ar.push_back(value);
    };
    auto redeemCol = [&](std::size_t i) { return n + 1 + static_cast<int>(i); };

    const int totalRow = glp_add_rows(lp.get(), 1);
    glp_set_row_bnds(lp.get(), totalRow, GLP_FX, request.total, request.total);
    for (int k = 0; k < n; ++k)
        put(totalRow, k + 1, 1.0);

    double cumulative = 0;
    for (std::size_t s = 0; s < count; ++s) {
        const SLiquidityNeed& need = request.needs[order[s]];
        cumulative += need.amount;
        const int cover = glp_add_rows(lp.get(), 1);
        glp_set_row_bnds(lp.get(), cover, GLP_LO, cumulative, 0.0);
        for (int k = 0; k < n; ++k) {
            if (IsLiquidBy(products[k], todayYmd, need.days))
                put(cover, k + 1, 1.0);
        }
        // Redemptions planned so far count while their product is still
        // locked; once it has matured its whole amount is counted above.
        for (std::size_t i = 0; i < redeemCols.size(); ++i) {
            if (redeemCols[i].need <= s && !IsLiquidBy(products[redeemCols[i].product], todayYmd, need.days))
                put(cover, redeemCol(i), 1.0);
        }
        const int own = glp_add_rows(lp.get(), 1);
        glp_set_row_bnds(lp.get(), own, GLP_UP, 0.0, need.amount);
        for (std::size_t i = 0; i < redeemCols.size(); ++i) {
            if (redeemCols[i].need == s)
                put(own, redeemCol(i), 1.0);
        }
    }
    for (int k = 0; k < n; ++k) {
        const int held = glp_add_rows(lp.get(), 1);
        glp_set_row_bnds(lp.get(), held, GLP_UP, 0.0, 0.0);
        put(held, k + 1, -1.0);
        for (std::size_t i = 0; i < redeemCols.size(); ++i) {
            if (redeemCols[i].product == k)
                put(held, redeemCol(i), 1.0);
        }
    }
    if (!redeemCols.empty()) {
        const int bound = glp_add_rows(lp.get(), 1);
        glp_set_row_bnds(lp.get(), bound, GLP_UP, 0.0, request.maxRedeem);
        for (std::size_t i = 0; i < redeemCols.size(); ++i)
            put(bound, redeemCol(i), 1.0);
    }
    glp_load_matrix(lp.get(), static_cast<int>(ia.size()) - 1, ia.data(), ja.data(), ar.data());

    glp_smcp parm;
    glp_init_smcp(&parm);
    parm.msg_lev = GLP_MSG_OFF;
    if (glp_simplex(lp.get(), &parm) != 0 || glp_get_status(lp.get()) != GLP_OPT)
        return false;
    if (plan == nullptr)
        return true;

    auto clean = [](double v) { return v < 1e-9 ? 0.0 : v; };
    plan->amounts.assign(n, 0.0);
    for (int k = 0; k < n; ++k) {
        plan->amounts[k] = clean(glp_get_col_prim(lp.get(), k + 1));
        plan->annualYield += plan->amounts[k] * YieldPerUnit(products[k], todayYmd);
    }
    for (std::size_t i = 0; i < redeemCols.size(); ++i) {
        const double amount = clean(glp_get_col_prim(lp.get(), redeemCol(i)));
        if (amount == 0)
            continue;
        const int need = order[redeemCols[i].need];
        const double loss = RedemptionLoss(products[redeemCols[i].product], amount, redeemCols[i].day);
        plan->redemptions.push_back({need, redeemCols[i].product, amount, loss});
        plan->expectedLoss += request.needs[need].probability * loss;
    }
    return true;
}

} // namespace

bool IsLiquidBy(const SFixYieldItem& product, int32_t todayYmd, int32_t days)
{
    if (product.nDays == 1)
        return days >= 1;
    return DaysBetween(todayYmd, product.nEndDate) <= days;
}

std::string CheckLadderRequest(const SLadderRequest& request)
{
    if (!(request.total >= 0))
        return "固收金额不能小于0！";
    if (!(request.maxRedeem >= 0))
        return "最多提前赎回金额不能小于0！";
    for (std::size_t j = 0; j < request.needs.size(); ++j) {
        const SLiquidityNeed& need = request.needs[j];
        const int row = static_cast<int>(j) + 1;
        if (!(need.amount > 0))
            return Format("第%d项需求的金额必须大于0！", row);
        if (need.days < 1)
            return Format("第%d项需求的天数至少为1天！", row);
        if (!(need.probability > 0 && need.probability <= 1))
            return Format("第%d项需求的概率必须大于0且不超过100%%！", row);
    }
    return {};
}

SLadderPlan OptimiseLadder(const std::vector<SFixYieldItem>& products,
                           const SLadderRequest& request, int32_t todayYmd)
{
    SLadderPlan plan;
    plan.message = CheckLadderRequest(request);
    if (!plan.message.empty())
        return plan;
    if (products.empty()) {
        plan.message = "没有固收产品！";
        return plan;
    }
    glp_term_out(GLP_OFF);

    std::vector<int> order(request.needs.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        return request.needs[a].days < request.needs[b].days;
    });
    if (Solve(products, request, order, order.size(), todayYmd, &plan)) {
        plan.ok = true;
        return plan;
    }

    // Name the first day whose needs cannot be met.
    double cumulative = 0;
    for (std::size_t s = 0; s < order.size(); ++s) {
        const SLiquidityNeed& need = request.needs[order[s]];
        cumulative += need.amount;
        const bool lastOfDay = s + 1 == order.size() || request.needs[order[s + 1]].days != need.days;
        if (!lastOfDay || Solve(products, request, order, s + 1, todayYmd, nullptr))
            continue;
        if (cumulative > request.total + 1e-9)
            plan.message = Format("%d天内累计需要%.2f万，超过全部固收金额%.2f万，无法满足！",
                                  need.days, cumulative, request.total);
        else
            plan.message = Format("%d天内累计需要%.2f万，提前赎回不超过%.2f万时无法备足，"
                                  "请调高最多提前赎回金额！",
                                  need.days, cumulative, request.maxRedeem);
        return plan;
    }
    plan.message = "无法求得最优配置！";
    return plan;
}

} // namespace fixincome
