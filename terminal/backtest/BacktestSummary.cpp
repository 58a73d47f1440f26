// Summary statistics of a back-test's index series (the analytics' figures)
// and their text.
#include "terminal/backtest/BacktestSummary.h"

#include "analytics/RunMetrics.h"
#include "analytics/RunReader.h"
#include "common/Text.h"

#include <cmath>
#include <cstdio>

namespace terminal::backtest {

SBacktestSummary ComputeSummary(const std::vector<SYieldItem>& series, double feesPaid)
{
    analytics::SRunData run;
    run.days = analytics::IndexDaysFrom(series);
    const analytics::SRunMetrics m = analytics::ComputeMetrics(run, {});
    SBacktestSummary s;
    s.feesPaid = feesPaid;
    s.days = m.days;
    if (m.days == 0)
        return s;
    s.firstDate = m.firstDate;
    s.lastDate = m.lastDate;
    s.finalIndex = m.finalIndex;
    s.totalReturn = m.totalReturn;
    s.annualReturn = m.annualReturn;
    s.annualVolatility = std::isfinite(m.annualVolatility) ? m.annualVolatility : 0.0;
    s.maxDrawdown = m.maxDrawdown.depth;
    s.drawdownPeakDate = m.maxDrawdown.peakDate;
    s.drawdownTroughDate = m.maxDrawdown.troughDate;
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
    // Two decimals with a point whatever the process locale.
    const auto fixed = [](double value) { return common::FixedText(value, 2); };
    char buffer[512];
    std::string text;
    if (s.days == 0) {
        std::snprintf(buffer, sizeof(buffer),
                      "days simulated:        0\nfees paid:             %s yuan\n",
                      fixed(s.feesPaid).c_str());
        return buffer;
    }
    std::snprintf(buffer, sizeof(buffer),
                  "days simulated:        %d (%s .. %s)\n"
                  "final index value:     %s\n"
                  "total return:          %s %%\n"
                  "annualised return:     %s %%\n"
                  "annualised volatility: %s %%\n",
                  s.days, FormatDate(s.firstDate).c_str(), FormatDate(s.lastDate).c_str(),
                  fixed(s.finalIndex).c_str(), fixed(s.totalReturn * 100.0).c_str(),
                  fixed(s.annualReturn * 100.0).c_str(), fixed(s.annualVolatility * 100.0).c_str());
    text += buffer;
    if (s.maxDrawdown > 0.0)
        std::snprintf(buffer, sizeof(buffer), "max drawdown:          %s %% (%s .. %s)\n",
                      fixed(s.maxDrawdown * 100.0).c_str(), FormatDate(s.drawdownPeakDate).c_str(),
                      FormatDate(s.drawdownTroughDate).c_str());
    else
        std::snprintf(buffer, sizeof(buffer), "max drawdown:          0.00 %%\n");
    text += buffer;
    std::snprintf(buffer, sizeof(buffer), "fees paid:             %s yuan\n", fixed(s.feesPaid).c_str());
    text += buffer;
    if (s.nothingSelected)
        text += "selection:             no stock passed the selection conditions on any day; "
                "the index holds no equity\n";
    if (s.startsOnMarketFirstDay)
        text += "first day:             the market's first trading day has no close before it; "
                "nothing is bought before the next switch day\n";
    return text;
}

} // namespace terminal::backtest
