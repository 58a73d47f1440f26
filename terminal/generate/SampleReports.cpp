// Sample fundamentals: earnings, revenue and book value per share follow a
// yearly growth walk; the ratios are derived from them so they agree.
#include "terminal/generate/SampleReports.h"

#include "common/CivilDate.h"
#include "terminal/generate/Random.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace terminal {

// Walks a stock's fundamentals year by year, starting one year before listing, and turns each year
// into four quarterly reports. The yearly step moves earnings, revenue and book value; the
// quarterly step scales them, picks a publication day and derives the ratios. Every draw comes
// from one random stream, so adding, removing or reordering a draw changes all values after it.
// Reports are collected in period order and sorted by publication date at the end.
std::vector<SReport> CSampleReports::Make(const SSampleReportInput& in)
{
std::vector<SReport> reports;
CRandom rnd(in.seed, in.stream, in.item);
const int32_t listDate = in.listDate;
const int32_t endDate = in.endDate;
    const int firstYear = listDate / 10000 - 1;
    double annualEps = rnd.Range(-0.1, 1.2);
    double nav = rnd.Range(2.0, 8.0);
    double revenuePerShare = rnd.Range(2.0, 15.0);
    const double debt = rnd.Range(25, 80), gross = rnd.Range(12, 55);
    const double reserve = rnd.Range(0.2, 3.0);
    // Indexed by quarter, so growth compares with the same quarter a year earlier; the zero start
    // makes the first comparison report 0.
    std::array<double, 4> lastEps{}, lastRevenue{};
    // Debt is a percentage of assets, so equity is the remaining share: at debt 60, assets are 2.5
    // times book value. The upper limit of 80 keeps the divisor well above zero.
    double lastNav = nav, lastAssets = nav * 100 / (100 - debt);
    for (int year = firstYear; year <= endDate / 10000; ++year) {
        const double growth = rnd.Normal() * 0.25 + 0.06;
        // The added noise lets earnings cross zero, so loss-making years occur.
        annualEps = annualEps * (1 + growth) + 0.05 * rnd.Normal();
        // The floor keeps revenue per share positive, because revenue is a divisor in the ratios
        // below.
        revenuePerShare = std::max(0.5, revenuePerShare * (1 + 0.5 * growth + 0.05 * rnd.Normal()));
        for (int q = 1; q <= 4; ++q) {
            static constexpr int kPeriodEnd[4] = {331, 630, 930, 1231};
            const int32_t period = year * 10000 + kPeriodEnd[q - 1];
            int64_t lag;
            switch (q) {
            case 1: lag = 10 + rnd.Below(21); break;
            case 2: lag = 15 + rnd.Below(47); break;
            case 3: lag = 10 + rnd.Below(22); break;
            default: lag = 20 + rnd.Below(100); break;
            }
            // The lag is added to a day number, so it crosses month and year ends correctly: 31
            // March plus 30 days gives 30 April.
            const int32_t publish = common::CivilFromDays(common::DaysFromCivil(period) + lag);
            // Figures are cumulative within the year: with annual earnings of 1.0, the second
            // quarter reports about 0.5 before noise.
            const double eps = annualEps * q / 4 * (1 + 0.05 * rnd.Normal());
            const double revenue = revenuePerShare * q / 4 * in.totalShares;
            const double bookValue = nav + eps * 0.6;
            const double assets = bookValue * 100 / (100 - debt);
            // The skip comes after the lag and earnings draws but before the report's own draws,
            // so a skipped quarter uses up fewer random numbers.
            if (publish > endDate || publish < listDate - 20000)
                continue;
            SReport r;
            r.periodDate = period;
            r.publishDate = publish;
            auto pct = [](double now, double before) {
                // Dividing by the absolute value keeps the sign meaningful after a loss: from -0.2
                // to 0.1 gives +150, not -150.
                return before != 0 ? (now - before) / std::fabs(before) * 100 : 0.0;
            };
            const double receivables = revenue * rnd.Range(0.05, 0.3);
            // The position in this list is the indicator's index, so the order must not change.
            // Braced initializers are evaluated left to right, which also fixes the order of the
            // draws inside.
            const double values[kIndicatorCount] = {
                eps / bookValue * 100,                         // 净资产收益率
                debt + rnd.Normal(),                           // 资产负债率
                eps * in.totalShares / revenue * 100,        // 净利润率
                receivables,                                   // 应收帐款
                revenue,                                       // 主营业务收入
                eps * 4 / q,                                   // annual EPS for 市盈率
                bookValue,                                     // NAV for 市净率
                bookValue,                                     // 每股净值
                eps,                                           // 每股收益
                reserve,                                       // 每股资本公积金
                rnd.Range(0.8, 3.0),                           // 流动比率
                rnd.Range(0.5, 2.2),                           // 速动比率
                revenue / receivables,                         // 应收帐款周转率
                rnd.Range(1.0, 10.0),                          // 存货周转率
                revenuePerShare * q / 4 / assets,              // 总资产周转率
                pct(assets, lastAssets),                       // 总资产增长率
                pct(bookValue, lastNav),                       // 净资产增长率
                pct(eps, lastEps[std::size_t(q - 1)]),         // 净利润增长率
                pct(revenue, lastRevenue[std::size_t(q - 1)]), // 主营业务增长率
                gross + rnd.Normal(),                          // 毛利润率
                in.totalShares,                              // 总股本
                in.floatShares,                              // 流通股本
            };
            for (int k = 0; k < kIndicatorCount; ++k)
                r.values[std::size_t(k)] = float(values[k]);
            lastEps[std::size_t(q - 1)] = eps;
            lastRevenue[std::size_t(q - 1)] = revenue;
            reports.push_back(r);
        }
        // Moves the base only after all four quarters have used the opening value. Sixty percent
        // of annual earnings stays in the company: 5.0 with earnings of 1.0 becomes 5.6.
        lastNav = nav + annualEps * 0.6;
        lastAssets = lastNav * 100 / (100 - debt);
        nav = lastNav;
    }
    // An annual report can appear after the next first-quarter report, so period order is not
    // publication order. The stable sort keeps reports of the same day in period order.
    std::stable_sort(reports.begin(), reports.end(),
                     [](const SReport& a, const SReport& b) { return a.publishDate < b.publishDate; });
    return reports;
}

} // namespace terminal
