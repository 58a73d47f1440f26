// Summary statistics of a back-test's index series and their text.
#include "terminal/backtest/BacktestSummary.h"


#include <cmath>
#include <cstdio>

namespace terminal::backtest {

SBacktestSummary ComputeSummary(const std::vector<SYieldItem>& series, double feesPaid)
{
    SBacktestSummary s;
    s.feesPaid = feesPaid;
    s.days = static_cast<int32_t>(series.size());
    if (series.empty())
        return s;
    s.firstDate = series.front().nDate;
    s.lastDate = series.back().nDate;
    s.finalIndex = series.back().fClose;
    s.totalReturn = s.finalIndex / kIndexBase - 1.0;
    if (s.finalIndex > 0.0)
        s.annualReturn =
            std::pow(s.finalIndex / kIndexBase, kTradingDaysPerYear / s.days) - 1.0;
    else
        s.annualReturn = -1.0;

    // Daily returns: mean and sample deviation in one pass (Welford), so long
    // series do not lose precision.
    double previous = kIndexBase;
    double mean = 0.0;
    double m2 = 0.0;
    int64_t n = 0;
    double peak = kIndexBase;
    int32_t peakDate = s.firstDate;
    for (const SYieldItem& item : series) {
        const double value = item.fClose;
        if (previous > 0.0) {
            const double r = value / previous - 1.0;
            ++n;
            const double delta = r - mean;
            mean += delta / static_cast<double>(n);
            m2 += delta * (r - mean);
        }
        previous = value;
        if (value >= peak) {
            peak = value;
            peakDate = item.nDate;
        } else if (peak > 0.0) {
            const double drawdown = (peak - value) / peak;
            if (drawdown > s.maxDrawdown) {
                s.maxDrawdown = drawdown;
                s.drawdownPeakDate = peakDate;
                s.drawdownTroughDate = item.nDate;
            }
        }
    }
    if (n > 1)
        s.annualVolatility =
            std::sqrt(m2 / static_cast<double>(n - 1)) * std::sqrt(kTradingDaysPerYear);
    return s;
}

std::string FormatDate(int32_t yyyymmdd)
{
    char buffer[16];
    std::snprintf(buffer, sizeof(buffer), "%04d-%02d-%02d", yyyymmdd / 10000,
                  yyyymmdd / 100 % 100, yyyymmdd % 100);
    return buffer;
}

std::string FormatSummary(const SBacktestSummary& s)
{
    char buffer[512];
    std::string text;
    if (s.days == 0) {
        std::snprintf(buffer, sizeof(buffer),
                      "days simulated:        0\nfees paid:             %.2f yuan\n", s.feesPaid);
        return buffer;
    }
    std::snprintf(buffer, sizeof(buffer),
                  "days simulated:        %d (%s .. %s)\n"
                  "final index value:     %.2f\n"
                  "total return:          %.2f %%\n"
                  "annualised return:     %.2f %%\n"
                  "annualised volatility: %.2f %%\n",
                  s.days, FormatDate(s.firstDate).c_str(), FormatDate(s.lastDate).c_str(), s.finalIndex,
                  s.totalReturn * 100.0, s.annualReturn * 100.0, s.annualVolatility * 100.0);
    text += buffer;
    if (s.maxDrawdown > 0.0)
        std::snprintf(buffer, sizeof(buffer), "max drawdown:          %.2f %% (%s .. %s)\n",
                      s.maxDrawdown * 100.0, FormatDate(s.drawdownPeakDate).c_str(),
                      FormatDate(s.drawdownTroughDate).c_str());
    else
        std::snprintf(buffer, sizeof(buffer), "max drawdown:          0.00 %%\n");
    text += buffer;
    std::snprintf(buffer, sizeof(buffer), "fees paid:             %.2f yuan\n", s.feesPaid);
    text += buffer;
    if (s.nothingSelected)
        text += "selection:             no stock passed the selection conditions on any day; "
                "the index holds no equity\n";
    return text;
}

} // namespace terminal::backtest
